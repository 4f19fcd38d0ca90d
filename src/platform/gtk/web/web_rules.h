// What a page may hand to the desktop: the addresses of its new windows, and the names of
// the files it sends. Pure rules, apart from the panes so that they can be tested alone.
#pragma once

#include <string>

namespace musicbox::gtk {

// What a page's new window may be handed to the desktop as: web pages (http and https with a
// host) and mail addresses. Anything else (file:, data:, javascript:, a scheme that some
// program registered) would let a page start programs or open local files on the user's
// behalf, and is refused.
enum class NewWindowAddress { Refused, Web, Mail };
NewWindowAddress KindOfNewWindowAddress(const char* address);

// Whether a new window's address names no page: the engine's empty page, or nothing (a
// window that a page opens empty, to send it somewhere afterwards).
bool IsBlankAddress(const char* address);

// The server's suggested name for a download as a plain file name: its last part after
// either kind of slash, without leading dots or control characters, "download" when nothing
// is left. A name such as "../../.bashrc" or "/etc/passwd" can then only ever name a file in
// the folder that the user chose.
std::string PlainFileName(const char* suggested);

}  // namespace musicbox::gtk
