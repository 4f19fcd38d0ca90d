// The web-browser panes on the window: made in the panes' one session, switched without an
// empty frame, and put over the whole window while a film shows on the whole screen. What
// happens inside a pane is its own (web_pane.cpp).
#include "frame/host_input.h"
#include "platform/gtk/gtk_backend.h"

namespace musicbox::gtk {
namespace {

// How long a destroyed pane's picture stays at most under the pane shown in its place, while
// that one has not drawn its page: the main pane, compositing in the engine's sandbox, draws
// its first frame 0.5 to 2 s after it is shown on a busy machine (measured with
// bench/startup_report.py). A pane destroyed while the window is hidden goes at once.
constexpr guint RetiringLimitMilliseconds = 2000;

}  // namespace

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

// For the program the pane is gone at once: no signal of its page reaches it and nothing
// addresses it. On screen its last picture stays below the pane shown in its place (the
// form stacks the main pane above the welcome pane) until that one has drawn its page, so
// that the switch never shows a frame with neither; then its web process ends and the
// view goes.
void GtkBackend::RetireWebPane(Control& c) {
    FinishRetiring();
    c.pane->Retire();
    retiringPane_ = std::move(c.pane);
    c.widget = nullptr;
    WebPane* cover = PaneOnScreen();
    RetireIn(cover != nullptr ? RetiringLimitMilliseconds : 0);
    // Not from inside the cover's draw: the view goes from the loop.
    if (cover != nullptr) cover->WhenPageDrawn([this] { RetireIn(0); });
}

// The topmost pane on the screen.
WebPane* GtkBackend::PaneOnScreen() {
    for (const FormControl& row : FormControls()) {
        Control& c = control(row.id);
        if (c.pane != nullptr && gtk_widget_get_mapped(c.widget)) return c.pane.get();
    }
    return nullptr;
}

void GtkBackend::RetireIn(guint milliseconds) {
    if (retiringSource_ != 0) g_source_remove(retiringSource_);
    retiringSource_ = g_timeout_add(
        milliseconds,
        +[](gpointer user) -> gboolean {
            auto* self = static_cast<GtkBackend*>(user);
            self->retiringSource_ = 0;
            self->FinishRetiring();
            return G_SOURCE_REMOVE;
        },
        this);
}

void GtkBackend::FinishRetiring() {
    if (retiringSource_ != 0) g_source_remove(retiringSource_);
    retiringSource_ = 0;
    if (retiringPane_ == nullptr) return;
    for (Control& c : controls_) {
        if (c.pane != nullptr) c.pane->WhenPageDrawn(nullptr);
    }
    retiringPane_.reset();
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
