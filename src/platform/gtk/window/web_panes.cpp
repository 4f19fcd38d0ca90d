// The web-browser panes on the window: made in the panes' one session, switched without an
// empty frame (pane_switch.h), and put over the whole window while a film shows on the whole
// screen. What happens inside a pane is its own (web_pane.cpp).
#include "frame/host_input.h"
#include "platform/gtk/window/gtk_backend.h"

namespace musicbox::gtk {

WebSession& GtkBackend::Session() {
    if (session_ == nullptr) {
        session_ = std::make_unique<WebSession>(
            [this] { return window_ != nullptr ? GTK_WINDOW(window_) : nullptr; },
            [this](const std::string& url) { OpenUri(url); });
    }
    return *session_;
}

GtkWidget* GtkBackend::CreateWebPane(ControlId id, const std::string& address) {
    Control& c = control(id);
    c.pane = std::make_unique<WebPane>(
        Session(), id, address,
        WebPane::Reports{[this, id] { input_->InputBeforeNavigate(id); },
                         [this, id](bool entered) { PaneFullscreen(id, entered); }});
    return c.pane->Widget();
}

// The pane is gone for the program at once; on the screen it goes once the pane shown in its
// place has drawn its page (pane_switch.h).
void GtkBackend::RetireWebPane(Control& c) {
    std::unique_ptr<WebPane> pane = std::move(c.pane);
    c.widget = nullptr;
    panes_.Retire(std::move(pane), PaneOnScreen());
}

// The topmost pane on the screen.
WebPane* GtkBackend::PaneOnScreen() {
    for (const FormControl& row : FormControls()) {
        Control& c = control(row.id);
        if (c.pane != nullptr && gtk_widget_get_mapped(c.widget)) return c.pane.get();
    }
    return nullptr;
}

// A pane showing a film on the whole screen keeps its place until the film leaves it.
bool GtkBackend::KeepsPlace(ControlId id) const {
    const Control& c = controls_[static_cast<std::size_t>(Index(id))];
    return c.pane != nullptr && c.pane->Fullscreen();
}

// The engine makes the window fullscreen itself; the pane, which the frame's strips and
// buttons lie over, is put over the whole window and above them. The layout's writes while
// the window is fullscreen are kept by the host and applied when the film leaves.
void GtkBackend::PaneFullscreen(ControlId pane, bool entered) {
    GtkWidget* view = control(pane).widget;
    if (entered) {
        GdkRectangle screen{};
        gdk_monitor_get_geometry(gdk_display_get_monitor_at_window(gtk_widget_get_display(window_),
                                                                   gtk_widget_get_window(window_)),
                                 &screen);
        gtk_layout_move(GTK_LAYOUT(layout_), view, 0, 0);
        gtk_widget_set_size_request(view, screen.width, screen.height);
        ShowFrameOverFullscreen(pane, false);
        return;
    }
    ShowFrameOverFullscreen(pane, true);
    PlaceControl(pane, input_->Placement(pane));
    Restack();
}

// The frame's controls and strips leave the screen to the pane and come back as they were.
void GtkBackend::ShowFrameOverFullscreen(ControlId pane, bool shown) {
    for (const FormControl& row : FormControls()) {
        Control& c = control(row.id);
        if (row.id == pane) continue;
        if (c.widget != nullptr) gtk_widget_set_child_visible(c.widget, shown);
        if (c.inputWindow != nullptr)
            shown && input_->Shown(row.id) ? gdk_window_show(c.inputWindow)
                                           : gdk_window_hide(c.inputWindow);
    }
}

}  // namespace musicbox::gtk
