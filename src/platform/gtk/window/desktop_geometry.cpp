#include "platform/gtk/window/desktop_geometry.h"

#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace musicbox::gtk {
namespace {

GdkMonitor* PrimaryMonitor() {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) return nullptr;
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    return monitor != nullptr ? monitor : gdk_display_get_monitor(display, 0);
}

}  // namespace

Rect PrimaryScreenRect() {
    GdkMonitor* monitor = PrimaryMonitor();
    if (monitor == nullptr) return {};
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    return {area.x, area.y, area.width, area.height};
}

// The window manager publishes the area its docks and panels leave free (X11); a Wayland
// compositor tells no client, and the area is the whole screen.
Rect PrimaryWorkArea() {
    GdkMonitor* monitor = PrimaryMonitor();
    if (monitor == nullptr) return {};
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    return {area.x, area.y, area.width, area.height};
}

bool ProgramPlacesWindow() {
#ifdef GDK_WINDOWING_X11
    GdkDisplay* display = gdk_display_get_default();
    return display == nullptr || GDK_IS_X11_DISPLAY(display);
#else
    return false;
#endif
}

}  // namespace musicbox::gtk
