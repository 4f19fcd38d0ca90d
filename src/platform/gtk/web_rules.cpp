#include "platform/gtk/web_rules.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace musicbox::gtk {
namespace {

// Web pages go to the default browser, mail addresses to the mail program.
constexpr std::array<std::string_view, 3> NewWindowSchemes = {"http", "https", "mailto"};
constexpr std::array<std::string_view, 2> WebSchemes = {"http", "https"};
constexpr char UnnamedDownload[] = "download";

}  // namespace

bool IsNewWindowAddress(const char* address) {
    // The engine hands addresses over encoded; one with spaces or control characters in it
    // did not come from it as an address and is not passed on.
    if (address == nullptr || std::ranges::any_of(std::string_view(address), [](char c) {
            return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F;
        })) {
        return false;
    }
    GUri* uri = g_uri_parse(address, G_URI_FLAGS_ENCODED, nullptr);
    if (uri == nullptr) return false;
    const std::string_view scheme = g_uri_get_scheme(uri);
    const char* host = g_uri_get_host(uri);
    const bool web = std::ranges::find(WebSchemes, scheme) != WebSchemes.end();
    const bool allowed = std::ranges::find(NewWindowSchemes, scheme) != NewWindowSchemes.end() &&
                         (!web || (host != nullptr && *host != '\0'));
    g_uri_unref(uri);
    return allowed;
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
