// A native event that arises while the host is calling its backend reaches the host only
// after that call has returned: a handler never sees the host change under it half-way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/frame_commands.h"
#include "frame/host.h"
#include "platform/sim/sim_backend.h"

namespace musicbox {
namespace {

using enum ControlId;
using enum PropertyId;

std::vector<std::string> trace;

std::string Size(const Host& host) {
    return std::to_string(host.GetInteger(MainWindow, Width)) + "x" +
           std::to_string(host.GetInteger(MainWindow, Height));
}

// The grip's press starts the window manager's sizing, which reports the user's size.
void PressGrip(Host& host) {
    trace.push_back("press at " + Size(host));
    StartSizingFrom(host, GripBottomRight);
    trace.push_back("press returns at " + Size(host));
}

void SizeChanged(Host& host) { trace.push_back("size changed to " + Size(host)); }

TEST(PostedReportsTest, AReportDuringABackendCallReachesTheHostAfterTheCallReturns) {
    const Binding bindings[] = {
        {GripBottomRight, EventId::OnLeftButtonDown, PressGrip},
        {MainWindow, EventId::OnSizeChanged, SizeChanged},
    };
    trace.clear();
    SimBackend sim;
    Host host(sim, "vendor.test", bindings);
    host.LoadWindow(MainWindow);
    host.SetProperty(MainWindow, Visible, true);
    trace.clear();  // what loading raised
    sim.QueueUserDrag({{100, 100, 500, 400}});
    sim.At(10, [&] { sim.Press(GripBottomRight); });
    sim.At(20, [&] {
        trace.push_back("next action");
        sim.RequestClose();
    });
    host.RunMessageLoop();

    const std::vector<std::string> expected = {
        "press at 684x480",
        "press returns at 684x480",  // the window manager's report has waited
        "size changed to 500x400",   // and comes first of all once the press has returned
        "next action",
    };
    EXPECT_EQ(trace, expected);
    EXPECT_EQ(sim.PendingActions(), 0u);
}

// Where the window manager places the window (a Wayland compositor), it may maximise it by
// itself (a tile, its own shortcut): the caption shows the button that undoes what it did.
// Where the program places the window (X11) the buttons are the program's alone.
TEST(PostedReportsTest, TheCaptionButtonsFollowAWindowManagerThatMaximisesTheWindow) {
    for (const bool placesWindow : {false, true}) {
        SCOPED_TRACE(placesWindow ? "the program places its window" : "the desktop places it");
        SimBackend sim;
        sim.SetPlacesWindow(placesWindow);
        Host host(sim, "vendor.test", {});
        host.LoadWindow(MainWindow);
        host.SetProperty(MainWindow, Visible, true);
        std::vector<std::string> seen;
        const auto look = [&] {
            seen.push_back(std::string(host.GetBoolean(MaximizeButton, Visible) ? "maximise" : "-") +
                           (host.GetBoolean(RestoreButton, Visible) ? " restore" : " -"));
        };
        sim.At(10, [&] { sim.ReportWindowState(false, true); });
        sim.At(20, look);
        sim.At(30, [&] { sim.ReportWindowState(true, true); });  // minimised while maximised
        sim.At(40, look);
        sim.At(50, [&] { sim.ReportWindowState(false, false); });
        sim.At(60, look);
        sim.At(70, [&] { sim.RequestClose(); });
        host.RunMessageLoop();

        const std::vector<std::string> followed = {"- restore", "- restore", "maximise -"};
        const std::vector<std::string> kept = {"maximise -", "maximise -", "maximise -"};
        EXPECT_EQ(seen, placesWindow ? kept : followed);
    }
}

}  // namespace
}  // namespace musicbox
