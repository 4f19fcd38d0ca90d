/*
 * Two stateless answers: one compares the name heading a list entry with a connection's name, the
 * other clamps a point into each monitor and keeps the closest result.
 */
#include "platform/gtk/tray/tray_rules.h"

#include <algorithm>
#include <limits>

namespace musicbox::gtk {

bool ListsItem(std::string_view entry, std::string_view uniqueName) {
    const std::string_view name = entry.substr(0, entry.find_first_of("/@"));
    return !name.empty() && name == uniqueName;
}

ScreenPoint OnNearestMonitor(ScreenPoint point, std::span<const MonitorArea> monitors) {
    ScreenPoint nearest = point;
    double best = std::numeric_limits<double>::infinity();
    for (const MonitorArea& m : monitors) {
        // A size of zero would put clamp's upper bound below its lower one, which is undefined.
        if (m.width <= 0 || m.height <= 0) continue;
        // The last pixel is one short of the width: with x 0 and width 1920, a point at 2000 lands
        // on 1919.
        const ScreenPoint inside{std::clamp(point.x, m.x, m.x + m.width - 1),
                                 std::clamp(point.y, m.y, m.y + m.height - 1)};
        // Any peer on the bus gives the point: the far ends of int, squared, fit only a double.
        const double dx = static_cast<double>(inside.x) - point.x;
        const double dy = static_cast<double>(inside.y) - point.y;
        const double distance = dx * dx + dy * dy;
        if (distance < best) {
            best = distance;
            nearest = inside;
        }
    }
    return nearest;
}

}  // namespace musicbox::gtk
