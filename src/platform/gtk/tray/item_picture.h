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

// The program's icon in the icon theme (named by the application id) and the folder that holds a theme
// with it where the installed themes have none: `icons` beside the program, as the build
// tree has it (a copy run from there). Both empty where neither has it, so that panels take
// the picture instead.
struct ThemeIcon {
    std::string name;
    std::string themePath;
};
ThemeIcon ProgramThemeIcon();

// The picture at each of ItemIconSizes as the item protocol carries it (a(iiay), ARGB32 in
// network byte order). The program icon is drawn for each size (resources/tray); any other
// picture is scaled from its own size. An empty list for no picture.
GVariant* ItemPixmaps(GdkPixbuf* icon);

}  // namespace musicbox::gtk
