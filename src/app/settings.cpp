#include "app/settings.h"

#include <algorithm>
#include <charconv>

namespace musicbox {

bool IsValidVendorHost(std::string_view host) {
    const std::size_t colon = host.find(':');
    const std::string_view name = host.substr(0, colon);
    const bool nameOk = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '-';
    });
    if (!nameOk || name.front() == '-' || name.front() == '.') return false;
    if (colon == std::string_view::npos) return true;

    const std::string_view port = host.substr(colon + 1);
    if (port.empty() || port.size() > 5 ||
        !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    unsigned number = 0;
    std::from_chars(port.data(), port.data() + port.size(), number);
    return number >= 1 && number <= 65535;
}

std::optional<std::string> ChooseVendorHost(std::string_view buildDefault,
                                            const char* environment) {
    const std::string_view chosen =
        environment != nullptr ? std::string_view(environment) : buildDefault;
    if (!IsValidVendorHost(chosen)) return std::nullopt;
    return std::string(chosen);
}

}  // namespace musicbox
