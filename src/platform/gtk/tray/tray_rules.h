// What the tray decides by rule, apart from the bus and the toolkit so that each rule can be
// tested alone: whether the watcher's list names the program's item, and where a menu asked
// for at a point off every monitor goes.
#pragma once

#include <span>
#include <string_view>

namespace musicbox::gtk {

// Whether one entry of a watcher's RegisteredStatusNotifierItems is the item that the
// connection whose unique name is `uniqueName` registered by its object's path. Watchers list
// such an item as that name alone (":1.7"), followed by the path (":1.7/StatusNotifierItem",
// KDE's, XFCE's and waybar's) or joined to it with an at sign (":1.7@/StatusNotifierItem",
// GNOME's AppIndicator extension). Neither sign can be part of a bus name.
bool ListsItem(std::string_view entry, std::string_view uniqueName);

struct MonitorArea {
    int x, y, width, height;
};
struct ScreenPoint {
    int x, y;
    bool operator==(const ScreenPoint&) const = default;
};

// The point itself when a monitor holds it, else the nearest point of the nearest monitor;
// the point itself when there is no monitor at all.
ScreenPoint OnNearestMonitor(ScreenPoint point, std::span<const MonitorArea> monitors);

}  // namespace musicbox::gtk
