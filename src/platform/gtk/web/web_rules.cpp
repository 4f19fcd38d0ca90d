#include "platform/gtk/web/web_rules.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace musicbox::gtk {
namespace {

// Web pages go to the default browser, mail addresses to the mail program.
constexpr std::array<std::string_view, 2> WebSchemes = {"http", "https"};
constexpr std::string_view MailScheme = "mailto";
constexpr char UnnamedDownload[] = "download";

}  // namespace

NewWindowAddress KindOfNewWindowAddress(const char* address) {
    // The engine hands addresses over encoded; one with spaces or control characters in it
    // did not come from it as an address and is not passed on.
    if (address == nullptr || std::ranges::any_of(std::string_view(address), [](char c) {
            return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F;
        })) {
        return NewWindowAddress::Refused;
    }
    GUri* uri = g_uri_parse(address, G_URI_FLAGS_ENCODED, nullptr);
    if (uri == nullptr) return NewWindowAddress::Refused;
    const std::string_view scheme = g_uri_get_scheme(uri);
    const char* host = g_uri_get_host(uri);
    NewWindowAddress kind = NewWindowAddress::Refused;
    if (std::ranges::find(WebSchemes, scheme) != WebSchemes.end() && host != nullptr &&
        *host != '\0')
        kind = NewWindowAddress::Web;
    if (scheme == MailScheme) kind = NewWindowAddress::Mail;
    g_uri_unref(uri);
    return kind;
}

bool IsBlankAddress(const char* address) {
    return address == nullptr || *address == '\0' || std::string_view(address) == "about:blank";
}

std::string PlainFileName(const char* suggested) {
    std::string name = suggested != nullptr ? suggested : "";
    if (const auto slash = name.find_last_of("/\\"); slash != std::string::npos)
        name.erase(0, slash + 1);
    std::erase_if(name, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
    name.erase(0, name.find_first_not_of('.'));
    return name.empty() ? UnnamedDownload : name;
}

}  // namespace musicbox::gtk
