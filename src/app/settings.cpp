#include "app/settings.h"

#include <algorithm>
#include <charconv>

namespace musicbox {

namespace {

constexpr std::size_t MaximumNameLength = 253;
constexpr std::size_t MaximumLabelLength = 63;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsLetterOrDigit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c);
}

// Whether every part of a name between its dots (an empty one included) passes.
template <typename PartTest>
bool EveryPart(std::string_view name, PartTest passes) {
    for (std::size_t start = 0;;) {
        const std::size_t dot = std::min(name.find('.', start), name.size());
        if (!passes(name.substr(start, dot - start))) return false;
        if (dot == name.size()) return true;
        start = dot + 1;
    }
}

// A number of 1 to `digits` digits, from `low` to `high`.
bool IsNumber(std::string_view text, std::size_t digits, unsigned low, unsigned high) {
    if (text.empty() || text.size() > digits || !std::all_of(text.begin(), text.end(), IsDigit))
        return false;
    unsigned value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value >= low && value <= high;
}

// A label of a host name: 1 to 63 letters, digits and hyphens, a hyphen never first or last.
bool IsLabel(std::string_view label) {
    if (label.empty() || label.size() > MaximumLabelLength) return false;
    if (label.front() == '-' || label.back() == '-') return false;
    return std::all_of(label.begin(), label.end(),
                       [](char c) { return IsLetterOrDigit(c) || c == '-'; });
}

// Four numbers of 0 to 255 (without leading zeros, which some readers take as octal).
bool IsDottedQuad(std::string_view name) {
    return std::count(name.begin(), name.end(), '.') == 3 &&
           EveryPart(name, [](std::string_view part) {
               return IsNumber(part, 3, 0, 255) && (part.size() == 1 || part.front() != '0');
           });
}

// A name made only of digits and dots is an address, and must be a whole one.
bool IsHostName(std::string_view name) {
    if (name.empty() || name.size() > MaximumNameLength) return false;
    if (std::all_of(name.begin(), name.end(), [](char c) { return IsDigit(c) || c == '.'; }))
        return IsDottedQuad(name);
    return EveryPart(name, IsLabel);
}

bool IsPort(std::string_view port) { return IsNumber(port, 5, 1, 65535); }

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
