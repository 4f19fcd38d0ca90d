/*
 * Lays out the window's frame, title buttons, labels and web panes from the window's current size.
 * The order of the steps matters: the minimum size is settled first, the edges are measured from
 * the grips, and the buttons take their places from the title strip and the close button, which
 * must already have moved.
 */
#include "frame/layout.h"

#include "frame/host.h"

namespace musicbox {
namespace {

using enum ControlId;
using enum PropertyId;

// Each step reads the window's size afresh: a clamp write re-runs the layout inside it.
int W(const Host& host) { return host.GetInteger(MainWindow, Width); }
int H(const Host& host) { return host.GetInteger(MainWindow, Height); }
int Get(const Host& host, ControlId control, PropertyId property) {
    return host.GetInteger(control, property);
}

}  // namespace

void LayoutFrame(Host& host) {
    // The nested run finds the width already at its minimum and does not write it again, which
    // ends the recursion.
    if (W(host) < MinimumWindowWidth) host.SetProperty(MainWindow, Width, MinimumWindowWidth);
    if (H(host) < MinimumWindowHeight) host.SetProperty(MainWindow, Height, MinimumWindowHeight);

    host.MoveControl(GripTopLeft, 0, 0);
    host.MoveControl(GripTopRight, W(host) - Get(host, GripTopRight, Width), 0);
    host.MoveControl(GripBottomLeft, 0, H(host) - Get(host, GripBottomLeft, Height));
    host.MoveControl(GripBottomRight, W(host) - Get(host, GripBottomRight, Width),
                     H(host) - Get(host, GripBottomRight, Height));
    host.MoveControl(EdgeTop, 0, 0, W(host));
    // The bottom edge fills only the gap between the two lower grips, while the top edge runs the
    // full width beneath its grips.
    host.MoveControl(
        EdgeBottom, Get(host, GripBottomLeft, Width), H(host) - Get(host, EdgeBottom, Height),
        W(host) - Get(host, GripBottomLeft, Width) - Get(host, GripBottomRight, Width));
    // The omitted width keeps the edge's own thickness; only its height follows the window.
    host.MoveControl(
        EdgeRight, W(host) - Get(host, EdgeRight, Width), Get(host, GripTopRight, Height),
        std::nullopt,
        H(host) - Get(host, GripTopRight, Height) - Get(host, GripBottomRight, Height));
    host.MoveControl(EdgeLeft, 0, Get(host, GripTopLeft, Height), std::nullopt,
                     H(host) - Get(host, GripTopLeft, Height) - Get(host, GripBottomLeft, Height));
    host.MoveControl(TitleStrip, 0, Get(host, EdgeTop, Height), W(host));
    host.MoveControl(TitleStripAlt, 0, Get(host, EdgeTop, Height), W(host));

    host.MoveControl(CloseButton, W(host) - Get(host, CloseButton, Width) - 3,
                     Get(host, TitleStrip, Top));
    // Its right side meets the left of the maximise button. In a window 800 wide with buttons 20
    // wide, close stands at 777, minimise at 734 and maximise at 754.
    host.MoveControl(MinimizeButton,
                     Get(host, CloseButton, Left) - Get(host, MinimizeButton, Width) - 23,
                     Get(host, CloseButton, Top));
    host.MoveControl(MaximizeButton, W(host) - Get(host, CloseButton, Width) - 26,
                     Get(host, TitleStrip, Top));
    // Takes the same place as the maximise button, so the two overlap exactly.
    host.MoveControl(RestoreButton, W(host) - Get(host, CloseButton, Width) - 26,
                     Get(host, TitleStrip, Top));

    // The full width is only a passing state: the writes below leave the label 40 x 16 at (90, 5),
    // whatever the window's size.
    host.MoveControl(CurrentVersionLabel, 0, 0, W(host));
    host.SetProperty(CurrentVersionLabel, Width, 40);
    host.SetProperty(CurrentVersionLabel, Top, 5);
    host.SetProperty(CurrentVersionLabel, Left, 90);
    host.SetProperty(CurrentVersionLabel, Height, 16);

    // Ends as 66 x 16 at (20, 5), so its right side at 86 stops 4 short of the current version
    // label.
    host.MoveControl(PlayerVersionLabel, 0, 0, W(host));
    host.SetProperty(PlayerVersionLabel, Width, 66);
    host.SetProperty(PlayerVersionLabel, Top, 5);
    host.SetProperty(PlayerVersionLabel, Left, 20);
    host.SetProperty(PlayerVersionLabel, Height, 16);

    host.SetProperty(CoverPanel, Left, 0);
    host.SetProperty(CoverPanel, Top, 0);
    host.SetProperty(CoverPanel, Width, W(host));

    host.SetProperty(HeaderRule, Left, 0);
    host.SetProperty(HeaderRule, Top, 25);
    host.SetProperty(HeaderRule, Width, W(host));

    // The panes reach past the right and bottom edges; the window clips them.
    for (ControlId pane : {MainBrowser, WelcomeBrowser}) {
        // For a window of 800 x 600 a pane runs from -2 to 819 across and from 25 to 602 down.
        host.SetProperty(pane, Left, -2);
        host.SetProperty(pane, Top, 25);
        host.SetProperty(pane, Height, H(host) - 23);
        host.SetProperty(pane, Width, W(host) + 21);
    }
}

}  // namespace musicbox
