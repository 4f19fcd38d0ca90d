/*
 * Both rectangles are read from the one monitor that PrimaryMonitor picks, and a default Rect is
 * returned when there is none.
 */
#include "platform/gtk/x11_desktop.h"

#include <gdk/gdk.h>

namespace musicbox::gtk {
namespace {

GdkMonitor* PrimaryMonitor() {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) return nullptr;
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    // A display may name no primary monitor, as Wayland ones do; the first monitor then stands in,
    // and with no monitors the result is null.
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

// The window manager publishes the area its docks and panels leave free.
Rect PrimaryWorkArea() {
    GdkMonitor* monitor = PrimaryMonitor();
    if (monitor == nullptr) return {};
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    return {area.x, area.y, area.width, area.height};
}

}  // namespace musicbox::gtk
