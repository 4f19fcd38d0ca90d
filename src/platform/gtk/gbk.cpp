/*
 * Converts GBK text to UTF-8 through GLib and returns its own copy.
 */
#include "platform/gtk/gbk.h"

#include <glib.h>

namespace musicbox::gtk {

std::string ToUtf8(const Text& text) {
    if (text.empty()) return {};
    gsize written = 0;
    gchar* converted = g_convert_with_fallback(text.c_str(), static_cast<gssize>(text.size()),
                                               "UTF-8", "GBK", "?", nullptr, &written, nullptr);
    // One invalid sequence fails the whole conversion, valid characters included: five bytes in,
    // five question marks out.
    if (converted == nullptr) return std::string(text.size(), '?');
    std::string result(converted, written);
    g_free(converted);
    return result;
}

}  // namespace musicbox::gtk
