// Invariants of the form, the bindings and the layout that hold for every row and every
// window size, checked over the tables instead of case by case.
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <variant>

#include "app/program.h"
#include "frame/frame_commands.h"
#include "frame/host_probe.h"
#include "frame/layout.h"
#include "platform/sim/sim_backend.h"

namespace musicbox {
namespace {

using enum ControlId;
using enum PropertyId;

// --- The bindings ------------------------------------------------------------------------

TEST(InvariantsTest, EveryBindingNamesAnEventThatItsControlsKindRaises) {
    std::set<std::pair<ControlId, EventId>> bound;
    for (const Binding& binding : FormBindings()) {
        const char* name = CodeName(binding.control);
        EXPECT_TRUE(KindRaises(KindOf(binding.control), binding.event))
            << name << " " << EventName(binding.event);
        // The host calls the first row it finds: a second row would never run.
        EXPECT_TRUE(bound.insert({binding.control, binding.event}).second)
            << name << " " << EventName(binding.event) << " is bound twice";
        // Every handler that takes a control is given the control it is bound to.
        if (std::holds_alternative<Binding::WithArgument>(binding.handler)) {
            EXPECT_EQ(binding.argument, binding.control) << name;
        }
    }
}

// --- The layout over a sweep of window sizes ---------------------------------------------

// Where each sizing strip must lie: on the edges it sizes the window by.
struct Edges {
    bool left, right, top, bottom;
};

Edges EdgesOf(ResizeEdge edge) {
    switch (edge) {
        case ResizeEdge::Left:
            return {true, false, false, false};
        case ResizeEdge::Right:
            return {false, true, false, false};
        case ResizeEdge::Top:
            return {false, false, true, false};
        case ResizeEdge::TopLeft:
            return {true, false, true, false};
        case ResizeEdge::TopRight:
            return {false, true, true, false};
        case ResizeEdge::Bottom:
            return {false, false, false, true};
        case ResizeEdge::BottomLeft:
            return {true, false, false, true};
        case ResizeEdge::BottomRight:
            return {false, true, false, true};
    }
    return {};
}

constexpr ControlId SizingStrips[] = {EdgeLeft,     EdgeRight,  EdgeTop,        GripTopLeft,
                                      GripTopRight, EdgeBottom, GripBottomLeft, GripBottomRight};

TEST(InvariantsTest, OverEverySizeEachStripStaysOnItsEdgeAndInsideTheWindow) {
    SimBackend sim;
    sim.SetScreen(2560, 1600);
    const Binding layoutOnly[] = {{MainWindow, EventId::OnSizeChanged, LayoutFrame}};
    Host host(sim, "vendor.test", layoutOnly);
    host.LoadWindow(MainWindow);
    const HostProbe inspect(host);

    for (int width = 0; width <= 2000; width += 37) {
        for (int height = 0; height <= 1300; height += 41) {
            host.MoveControl(MainWindow, 10, 10, width, height);
            const int w = host.GetInteger(MainWindow, Width);
            const int h = host.GetInteger(MainWindow, Height);
            ASSERT_EQ(w, std::max(width, MinimumWindowWidth));
            ASSERT_EQ(h, std::max(height, MinimumWindowHeight));
            const std::string size = std::to_string(w) + "x" + std::to_string(h);

            for (ControlId strip : SizingStrips) {
                const Rect r = inspect.Placement(strip);
                const StripMessage& message = StripMessageFor(strip);
                const Edges on = EdgesOf(static_cast<ResizeEdge>(message.wParam & 0xF));
                const char* name = CodeName(strip);
                EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.left + r.width <= w &&
                            r.top + r.height <= h)
                    << name << " leaves the window at " << size;
                EXPECT_GT(r.width * r.height, 0) << name << " at " << size;
                if (on.left) {
                    EXPECT_EQ(r.left, 0) << name << " at " << size;
                }
                if (on.right) {
                    EXPECT_EQ(r.left + r.width, w) << name << " at " << size;
                }
                if (on.top) {
                    EXPECT_EQ(r.top, 0) << name << " at " << size;
                }
                if (on.bottom) {
                    EXPECT_EQ(r.top + r.height, h) << name << " at " << size;
                }
            }
            // The title strips span the window below the top edge.
            for (ControlId title : {TitleStrip, TitleStripAlt}) {
                const Rect r = inspect.Placement(title);
                EXPECT_EQ(r.left, 0) << size;
                EXPECT_EQ(r.width, w) << size;
                EXPECT_EQ(r.top, inspect.Placement(EdgeTop).height) << size;
            }
        }
    }
}

// Presses near an edge must reach the strip, not the page below it.
TEST(InvariantsTest, EveryStripLiesAboveEveryWebPane) {
    int lowestStrip = -1, highestPane = FormControlCount;
    for (int position = 0; position < FormControlCount; ++position) {
        const FormControl& row = FormControls()[static_cast<std::size_t>(position)];
        if (row.kind == ControlKind::TransparentLabel) lowestStrip = position;
        if (row.kind == ControlKind::WebBrowserPane && highestPane == FormControlCount)
            highestPane = position;
    }
    EXPECT_LT(lowestStrip, highestPane);
}

}  // namespace
}  // namespace musicbox
