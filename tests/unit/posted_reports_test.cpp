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

}  // namespace
}  // namespace musicbox
