#include "platform/gtk/tray/tray_rules.h"

#include <gtest/gtest.h>

#include <climits>
#include <string_view>
#include <vector>

namespace musicbox::gtk {
namespace {

TEST(TrayRulesTest, TheWatchersListNamesTheItemByItsConnection) {
    constexpr std::string_view Unique = ":1.7";
    struct Case {
        std::string_view entry;
        bool listed;
    };
    const Case cases[] = {
        {":1.7/StatusNotifierItem", true},   // KDE, XFCE, waybar
        {":1.7@/StatusNotifierItem", true},  // GNOME's AppIndicator extension
        {":1.7", true},
        {":1.70/StatusNotifierItem", false},  // another copy's item
        {":1.70@/StatusNotifierItem", false},
        {":1", false},
        {"org.kde.StatusNotifierItem-42-1", false},  // another program's, by its name
        {"/StatusNotifierItem", false},
        {"@/StatusNotifierItem", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(ListsItem(c.entry, Unique), c.listed) << c.entry;
    EXPECT_FALSE(ListsItem("/StatusNotifierItem", "")) << "no unique name known";
    EXPECT_FALSE(ListsItem("", "")) << "no unique name known";
}

TEST(TrayRulesTest, AMenuAskedForOffEveryMonitorGoesOnTheNearest) {
    // Two monitors side by side, the right one lower and smaller.
    const std::vector<MonitorArea> monitors = {{0, 0, 1920, 1080}, {1920, 200, 1280, 720}};
    struct Case {
        ScreenPoint asked, placed;
    };
    const Case cases[] = {
        {{400, 300}, {400, 300}},      // on the left monitor: where asked
        {{2000, 500}, {2000, 500}},    // on the right one
        {{-50, -80}, {0, 0}},          // above and left of everything
        {{3500, 100}, {3199, 200}},    // right of the right monitor, above its top
        {{2500, 1000}, {2500, 919}},   // below the right monitor: nearer than the left's edge
        {{1000, 1500}, {1000, 1079}},  // below the left one
        {{1920, 100}, {1919, 100}},    // the gap above the right monitor: the left one's edge
        // The ends of what a panel can send.
        {{INT_MIN, INT_MIN}, {0, 0}},
        {{INT_MAX, INT_MAX}, {3199, 919}},
        {{INT_MAX, INT_MIN}, {3199, 200}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OnNearestMonitor(c.asked, monitors), c.placed) << c.asked.x << "," << c.asked.y;
    }
    EXPECT_EQ(OnNearestMonitor({-5, 7}, {}), (ScreenPoint{-5, 7})) << "no monitor: as asked";
}

}  // namespace
}  // namespace musicbox::gtk
