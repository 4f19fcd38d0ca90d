// What the tray decides by rule, apart from the bus and the toolkit so that each rule can be
// tested alone: whether the watcher's list names the program's item, and where a menu asked
// for at a point off every monitor goes.
#pragma once

#include <span>
#include <string_view>

namespace musicbox::gtk {

// Whether one entry of a watcher's RegisteredStatusNotifierItems is the item published under
// `busName` by the connection whose unique name is `uniqueName`. Watchers list an item as
// the name it registered ("org.kde.StatusNotifierItem-1-1"), as that name or the unique
// name followed by the object's path (":1.7/StatusNotifierItem").
bool ListsItem(std::string_view entry, std::string_view busName, std::string_view uniqueName);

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
