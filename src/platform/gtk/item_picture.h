// The icon as the StatusNotifierItem offers it: the name of the installed theme icon, and the
// picture itself at the sizes panels draw a tray icon at, so that each panel takes a size it
// shows without scaling.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>

#include <array>
#include <string>

namespace musicbox::gtk {

// The sizes the item offers its picture at (square, in pixels).
inline constexpr std::array<int, 5> ItemIconSizes = {16, 22, 24, 32, 48};

// The program's icon in the icon theme ("marovi-musicbox"), as the package installs it;
// empty where the theme has no such icon (a copy run from the build tree), so that panels
// take the picture instead. On the user-interface thread.
std::string ThemeIconName();

// The picture at each of ItemIconSizes as the item protocol carries it (a(iiay), ARGB32 in
// network byte order). The program icon is drawn for each size (resources/tray); any other
// picture is scaled from its own size. An empty list for no picture.
GVariant* ItemPixmaps(GdkPixbuf* icon);

}  // namespace musicbox::gtk
