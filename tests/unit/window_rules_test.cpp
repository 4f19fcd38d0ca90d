#include "platform/gtk/window/window_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

namespace musicbox::gtk {
namespace {

TEST(WindowRulesTest, AConfigureReportOfTheSizeBeforeAWriteKeepsTheWrittenSize) {
    using Size = WindowSize;
    constexpr std::optional<Size> Kept;  // stale: the frame keeps the size it wrote
    ConfigureSizeFilter filter;
    filter.Created({684, 480});
    EXPECT_EQ(filter.Reported({684, 480}), (Size{684, 480}));
    EXPECT_EQ(filter.Written({800, 600}), (Size{800, 600}));
    EXPECT_EQ(filter.Reported({684, 480}), Kept);
    EXPECT_EQ(filter.Reported({684, 480}), Kept);              // as often as it comes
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

    // Writing back the size the window has is no write at all: a report of it is taken.
    filter.Written({700, 500});
    EXPECT_EQ(filter.Reported({700, 500}), (Size{700, 500}));

    // A window made at a size has that size until it is told otherwise, whatever was
    // reported before it was made: a report of that size after a write is the window
    // manager's echo, and writing that size is no write.
    filter.Created({684, 480});  // the last report was 700 x 500
    filter.Written({800, 600});
    EXPECT_EQ(filter.Reported({684, 480}), Kept);
    filter.Created({684, 480});
    filter.Written({684, 480});
    EXPECT_EQ(filter.Reported({684, 480}), (Size{684, 480}));
    ConfigureSizeFilter made;  // and one that has had no report at all
    made.Created({684, 480});
    made.Written({800, 600});
    EXPECT_EQ(made.Reported({684, 480}), Kept);

    // A size of 0 is written as 1.
    EXPECT_EQ(filter.Written({0, -5}), (Size{1, 1}));
}

// A Wayland compositor's report is its decision: one that keeps the size from before the
// write has refused the write (a tiled window), and the frame takes it, however often it
// comes; the written size is still written as the echoes' filter writes it.
TEST(WindowRulesTest, ACompositorsReportIsTakenEvenWhenItRefusesTheWrittenSize) {
    using Size = WindowSize;
    ConfigureSizeFilter filter(ConfigureSizeFilter::Reports::Decisions);
    filter.Created({684, 480});
    EXPECT_EQ(filter.Reported({1280, 770}), (Size{1280, 770}));  // tiled
    EXPECT_EQ(filter.Written({684, 480}), (Size{684, 480}));
    EXPECT_EQ(filter.Reported({1280, 770}), (Size{1280, 770}));  // refused
    EXPECT_EQ(filter.Reported({1280, 770}), (Size{1280, 770}));
    EXPECT_EQ(filter.Written({800, 600}), (Size{800, 600}));
    EXPECT_EQ(filter.Reported({800, 600}), (Size{800, 600}));  // granted
    EXPECT_EQ(filter.Written({0, -5}), (Size{1, 1}));
}

}  // namespace
}  // namespace musicbox::gtk
