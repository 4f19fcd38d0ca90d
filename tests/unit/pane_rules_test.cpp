#include "platform/gtk/pane_rules.h"

#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

namespace musicbox::gtk {
namespace {

TEST(PaneRulesTest, TheBrowsersKeysAndOnlyThoseAreTheHosts) {
    constexpr unsigned Ctrl = GDK_CONTROL_MASK, Alt = GDK_MOD1_MASK, Shift = GDK_SHIFT_MASK;
    struct Case {
        unsigned modifiers, key;
        std::optional<PaneCommand> command;
    };
    const Case cases[] = {
        {0, GDK_KEY_F5, PaneCommand::Reload},
        {Shift, GDK_KEY_F5, PaneCommand::Reload},  // Shift does not count
        {Ctrl, GDK_KEY_r, PaneCommand::Reload},
        {Ctrl | Shift, GDK_KEY_R, PaneCommand::Reload},  // either case
        {Ctrl | GDK_MOD2_MASK, GDK_KEY_r, PaneCommand::Reload},  // Num Lock does not count
        {Alt, GDK_KEY_Left, PaneCommand::Back},
        {Alt, GDK_KEY_Right, PaneCommand::Forward},
        {Ctrl, GDK_KEY_plus, PaneCommand::ZoomIn},
        {Ctrl | Shift, GDK_KEY_plus, PaneCommand::ZoomIn},
        {Ctrl, GDK_KEY_equal, PaneCommand::ZoomIn},
        {Ctrl, GDK_KEY_KP_Add, PaneCommand::ZoomIn},
        {Ctrl, GDK_KEY_minus, PaneCommand::ZoomOut},
        {Ctrl, GDK_KEY_KP_Subtract, PaneCommand::ZoomOut},
        {Ctrl, GDK_KEY_0, PaneCommand::ZoomReset},
        {Ctrl, GDK_KEY_KP_0, PaneCommand::ZoomReset},
        // the page's own
        {0, GDK_KEY_r, std::nullopt},
        {Ctrl | Alt, GDK_KEY_r, std::nullopt},
        {Alt, GDK_KEY_F5, std::nullopt},
        {0, GDK_KEY_Left, std::nullopt},
        {Ctrl, GDK_KEY_Left, std::nullopt},
        {Ctrl | Alt, GDK_KEY_Left, std::nullopt},
        {0, GDK_KEY_plus, std::nullopt},
        {Ctrl, GDK_KEY_1, std::nullopt},
        {Ctrl, GDK_KEY_a, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PaneCommandForKey(c.modifiers, c.key), c.command)
            << "modifiers " << c.modifiers << " key " << c.key;
    }
    EXPECT_EQ(PaneCommandForButton(8), PaneCommand::Back);
    EXPECT_EQ(PaneCommandForButton(9), PaneCommand::Forward);
    for (unsigned button : {1u, 2u, 3u, 4u, 5u, 10u})
        EXPECT_EQ(PaneCommandForButton(button), std::nullopt) << button;
}

TEST(PaneRulesTest, ZoomWalksTheStepsAndStopsAtEitherEnd) {
    struct Case {
        double current;
        bool larger;
        double next;
    };
    const Case cases[] = {
        {1.0, true, 1.1},   {1.0, false, 0.9},   {1.1, false, 1.0},  {0.67, true, 0.8},
        {1.0999, true, 1.2},                     // a hair under a step is that step
        {1.1001, false, 1.0},                    // and over it too
        {1.05, true, 1.1},  {1.05, false, 1.0},  // between two steps: the next one that way
        {3.0, true, 3.0},   {5.0, true, 3.0},    {5.0, false, 3.0},  // the largest, and past it
        {0.3, false, 0.3},  {0.1, false, 0.3},   {0.1, true, 0.3},   // the smallest
        {2.0, true, 3.0},   {0.5, false, 0.3},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(NextZoom(c.current, c.larger), c.next)
            << c.current << (c.larger ? " larger" : " smaller");
    }
}

TEST(PaneRulesTest, ThreeReloadsAMinuteThenNoneUntilTheOldestHasLeftTheMinute) {
    constexpr std::int64_t Second = 1'000'000;
    ReloadBudget budget(3, 60 * Second);
    // Each crash counts, whether its page was loaded again or not; a crash leaves the
    // period exactly a minute later.
    struct Crash {
        std::int64_t second;
        bool reloaded;
        const char* within;  // the crashes within the minute, this one included
    };
    const Crash crashes[] = {
        {0, true, "0"},
        {10, true, "0 10"},
        {20, true, "0 10 20"},
        {30, false, "0 10 20 30"},
        {59, false, "0 10 20 30 59"},
        {60, false, "10 20 30 59 60"},
        {120, true, "120"},  // quiet for a minute: every earlier crash has left
        {121, true, "120 121"},
        {122, true, "120 121 122"},
        {180, true, "121 122 180"},  // the one at 120 left at exactly a minute
        {181, true, "122 180 181"},
        {182, true, "180 181 182"},
        {183, false, "180 181 182 183"},
    };
    for (const Crash& crash : crashes)
        EXPECT_EQ(budget.Spend(crash.second * Second), crash.reloaded) << crash.within;
}

TEST(PaneRulesTest, AConfigureReportOfTheSizeBeforeAWriteKeepsTheWrittenSize) {
    using Size = WindowSize;
    constexpr std::optional<Size> Kept;  // stale: the frame keeps the size it wrote
    ConfigureSizeFilter filter;
    filter.Created({684, 480});
    EXPECT_EQ(filter.Reported({684, 480}), (Size{684, 480}));
    EXPECT_EQ(filter.Written({800, 600}), (Size{800, 600}));
    EXPECT_EQ(filter.Reported({684, 480}), Kept);
    EXPECT_EQ(filter.Reported({684, 480}), Kept);  // as often as it comes
    EXPECT_EQ(filter.Reported({800, 600}), (Size{800, 600}));  // confirmed: the wait ends
    EXPECT_EQ(filter.Reported({684, 480}), (Size{684, 480}));  // now a size of its own

    // Another size than the one written (the window manager's own limit, or the user's
    // drag) ends the wait too, and is taken.
    filter.Written({1000, 700});
    EXPECT_EQ(filter.Reported({900, 700}), (Size{900, 700}));
    EXPECT_EQ(filter.Reported({684, 480}), (Size{684, 480}));

    // Two writes before the first is confirmed: the stale size is still the one before both.
    filter.Written({700, 500});
    filter.Written({720, 520});
    EXPECT_EQ(filter.Reported({684, 480}), Kept);
    EXPECT_EQ(filter.Reported({700, 500}), (Size{700, 500}));

    // Writing back the size the window has is no write at all.
    filter.Written({700, 500});
    EXPECT_EQ(filter.Reported({650, 450}), (Size{650, 450}));

    // A window made at a size has that size until it is told otherwise.
    filter.Created({684, 480});
    filter.Written({684, 480});
    EXPECT_EQ(filter.Reported({684, 480}), (Size{684, 480}));

    // A size of 0 is written as 1.
    EXPECT_EQ(filter.Written({0, -5}), (Size{1, 1}));
}

}  // namespace
}  // namespace musicbox::gtk
