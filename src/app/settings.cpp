#include "app/settings.h"

#include <algorithm>
#include <charconv>

namespace musicbox {

namespace {

constexpr std::size_t MaximumNameLength = 253;
constexpr std::size_t MaximumLabelLength = 63;

bool IsLetterOrDigit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A label of a host name: 1 to 63 letters, digits and hyphens, a hyphen never first or last.
bool IsLabel(std::string_view label) {
    if (label.empty() || label.size() > MaximumLabelLength) return false;
    if (label.front() == '-' || label.back() == '-') return false;
    return std::all_of(label.begin(), label.end(),
                       [](char c) { return IsLetterOrDigit(c) || c == '-'; });
}

// Four numbers of 0 to 255 (without leading zeros, which some readers take as octal).
bool IsDottedQuad(std::string_view name) {
    int parts = 0;
    for (std::size_t start = 0; start <= name.size(); ++parts) {
        const std::size_t dot = std::min(name.find('.', start), name.size());
        const std::string_view part = name.substr(start, dot - start);
        if (part.empty() || part.size() > 3 || !std::all_of(part.begin(), part.end(), IsDigit) ||
            (part.size() > 1 && part.front() == '0')) {
            return false;
        }
        unsigned value = 0;
        std::from_chars(part.data(), part.data() + part.size(), value);
        if (value > 255) return false;
        start = dot + 1;
    }
    return parts == 4;
}

// A name made only of digits and dots is an address, and must be a whole one.
bool IsHostName(std::string_view name) {
    if (name.empty() || name.size() > MaximumNameLength) return false;
    if (std::all_of(name.begin(), name.end(), [](char c) { return IsDigit(c) || c == '.'; }))
        return IsDottedQuad(name);
    for (std::size_t start = 0; start <= name.size();) {
        const std::size_t dot = std::min(name.find('.', start), name.size());
        if (!IsLabel(name.substr(start, dot - start))) return false;
        start = dot + 1;
    }
    return true;
}

bool IsPort(std::string_view port) {
    if (port.empty() || port.size() > 5 || !std::all_of(port.begin(), port.end(), IsDigit))
        return false;
    unsigned number = 0;
    std::from_chars(port.data(), port.data() + port.size(), number);
    return number >= 1 && number <= 65535;
}

}  // namespace

bool IsValidVendorHost(std::string_view host) {
    const std::size_t colon = host.find(':');
    if (!IsHostName(host.substr(0, colon))) return false;
    return colon == std::string_view::npos || IsPort(host.substr(colon + 1));
}

std::optional<std::string> ChooseVendorHost(std::string_view buildDefault,
                                            const char* environment) {
    const std::string_view chosen =
        environment != nullptr ? std::string_view(environment) : buildDefault;
    if (!IsValidVendorHost(chosen)) return std::nullopt;
    return std::string(chosen);
}

}  // namespace musicbox
