// The switch from a web pane that the program has destroyed to the pane shown in its place.
// For the program the destroyed pane is gone at once: no signal of its page reaches it and
// nothing addresses it. On the screen its last picture stays below the pane shown in its
// place (the form stacks the main pane above the welcome pane) until that one has drawn its
// page, so that the switch never shows a frame with neither; then its web process ends and
// its view goes.
#pragma once

#include <glib.h>

#include <memory>

#include "platform/gtk/web/web_pane.h"

namespace musicbox::gtk {

class PaneSwitch {
public:
    PaneSwitch() = default;
    ~PaneSwitch() { Finish(); }
    PaneSwitch(const PaneSwitch&) = delete;
    PaneSwitch& operator=(const PaneSwitch&) = delete;

    // Takes a destroyed pane. `cover` is the pane on the screen in its place, null when there
    // is none (the window is hidden): then the destroyed pane goes at once, from the loop.
    void Retire(std::unique_ptr<WebPane> pane, WebPane* cover);
    // The destroyed pane, if one is still retiring, goes now.
    void Finish();

private:
    void FinishIn(guint milliseconds);

    std::unique_ptr<WebPane> retiring_;
    WebPane* cover_ = nullptr;  // told to report its page drawn while the other retires
    guint source_ = 0;
};

}  // namespace musicbox::gtk
