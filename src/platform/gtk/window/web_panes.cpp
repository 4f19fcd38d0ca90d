// The web-browser panes on the window: made in the panes' one session, the welcome page
// first on the screen, switched without an empty frame (pane_switch.h), and put over the
// whole window while a film shows on the whole screen. What happens inside a pane is its own
// (web_pane.cpp).
#include "frame/host_input.h"
#include "platform/gtk/window/gtk_backend.h"

namespace musicbox::gtk {
namespace {

// The main page waits for the welcome page, which shows first: its first load starts when
// the welcome page's has ended (loaded or failed), when the welcome pane goes, or at the
// latest 2 s after it was made. Loading both at once, the main page's web process started
// beside the welcome page's and made the welcome page later on a machine of two cores; the
// main page shows only after the welcome page's seconds.
constexpr ControlId WaitingPane = ControlId::MainBrowser;
constexpr ControlId AwaitedPane = ControlId::WelcomeBrowser;
constexpr guint LongestPaneWait = 2000;  // ms

// The window shows with the welcome page in its first frame: while the pane on its stage has
// not drawn its page, showing the window waits for it, 1 s at the most (a server that is
// slow to answer).
constexpr guint LongestShowHold = 1000;  // ms

}  // namespace

WebSession& GtkBackend::Session() {
    if (session_ == nullptr) {
        session_ = std::make_unique<WebSession>(
            [this] { return window_ != nullptr ? GTK_WINDOW(window_) : nullptr; },
            [this](const std::string& url) { OpenUri(url); });
    }
    return *session_;
}

// A pane that the engine draws by the processor, made while the window is hidden, is drawn
// off the window (in a GtkOffscreenWindow) until it is first shown: its page is then in the
// window's first frame, where a view first mapped at that moment showed black until its web
// process had drawn for it (a quarter of a second, more on a busy machine).
void GtkBackend::CreateWebPane(const FormControl& row, const std::string& address) {
    const ControlId id = row.id;
    Control& c = control(id);
    const bool waits = id == WaitingPane;
    c.pane = std::make_unique<WebPane>(
        Session(), id, address,
        WebPane::Reports{[this, id] { input_->InputBeforeNavigate(id); },
                         [this, id](bool entered) { PaneFullscreen(id, entered); }},
        waits ? WebPane::FirstLoad::WhenAsked : WebPane::FirstLoad::AtOnce);
    if (waits) paneWaitSource_ = g_timeout_add(LongestPaneWait, OnPaneWaitOver, this);
    if (id == AwaitedPane) c.pane->WhenFirstLoadEnded([this] { LoadWaitingPane(); });
    c.widget = c.pane->Widget();
    gtk_widget_set_size_request(c.widget, row.width, row.height);
    if (DrawnByProcessor(id) && !gtk_widget_get_visible(window_)) {
        c.stage = gtk_offscreen_window_new();
        // Not a window of the program's for assistive technology: the pane is found in the
        // window, once there.
        atk_object_set_role(gtk_widget_get_accessible(c.stage), ATK_ROLE_REDUNDANT_OBJECT);
        gtk_container_add(GTK_CONTAINER(c.stage), c.widget);
        gtk_widget_show(c.widget);
        gtk_widget_show(c.stage);
        return;
    }
    gtk_layout_put(GTK_LAYOUT(layout_), c.widget, row.left, row.top);
}

// The wait's source, also when it is the one running: a source may be removed as it runs.
void GtkBackend::LoadWaitingPane() {
    if (paneWaitSource_ != 0) g_source_remove(paneWaitSource_);
    paneWaitSource_ = 0;
    if (WebPane* pane = control(WaitingPane).pane.get()) pane->Load();
}

// The panes the program shows come onto the window from their stage as it shows.
void GtkBackend::BringPanesOnWindow() {
    for (const FormControl& row : FormControls()) {
        if (control(row.id).stage != nullptr && input_->Shown(row.id)) ShowOnWindow(row.id);
    }
}

// The pane leaves its stage for its place on the window, with the picture it has drawn.
void GtkBackend::ShowOnWindow(ControlId id) {
    Control& c = control(id);
    g_object_ref(c.widget);
    Unstage(c);
    const Rect place = input_->Placement(id);
    gtk_layout_put(GTK_LAYOUT(layout_), c.widget, place.left, place.top);
    g_object_unref(c.widget);
}

// Whether the window's show waits for a pane's first picture: true while it does.
// The hold lasts as long as its longest-wait source stands.
bool GtkBackend::HoldShow() {
    if (ShowHeld()) return true;
    for (const FormControl& row : FormControls()) {
        Control& c = control(row.id);
        if (c.stage == nullptr || c.pane->FirstPictureDrawn()) continue;
        showHoldSource_ = g_timeout_add(LongestShowHold, OnShowHoldOver, this);
        // Drawn in the view's own draw: the pane moves onto the window from the loop.
        c.pane->WhenFirstPictureDrawn([this] {
            if (showHoldEnd_ == 0)
                showHoldEnd_ = g_idle_add_full(G_PRIORITY_HIGH_IDLE, OnShowHoldOver, this, nullptr);
        });
        return true;
    }
    return false;
}

gboolean GtkBackend::OnPaneWaitOver(gpointer self) {
    static_cast<GtkBackend*>(self)->LoadWaitingPane();
    return G_SOURCE_REMOVE;
}

gboolean GtkBackend::OnShowHoldOver(gpointer self) {
    static_cast<GtkBackend*>(self)->EndShowHold();
    return G_SOURCE_REMOVE;
}

// The show held goes on now.
void GtkBackend::EndShowHold() {
    if (DropShowHold() && window_ != nullptr) {
        PresentWindow();
        Restack();
    }
}

// Whether a show was held; it is not any more (the window is hidden again, or goes). Its
// sources go, also the one running.
bool GtkBackend::DropShowHold() {
    const bool held = ShowHeld();
    for (guint* source : {&showHoldSource_, &showHoldEnd_}) {
        if (*source != 0) g_source_remove(*source);
        *source = 0;
    }
    for (Control& c : controls_) {
        if (c.stage != nullptr) c.pane->WhenFirstPictureDrawn({});
    }
    return held;
}

// The pane's stage goes; the pane (which holds its view) stays.
void GtkBackend::Unstage(Control& c) {
    if (c.stage == nullptr) return;
    gtk_container_remove(GTK_CONTAINER(c.stage), c.widget);
    gtk_widget_destroy(c.stage);
    c.stage = nullptr;
}

// The pane is gone for the program at once; on the screen it goes once the pane shown in its
// place has drawn its page (pane_switch.h). A pane that never reached the window goes at once.
void GtkBackend::RetireWebPane(Control& c) {
    Unstage(c);
    std::unique_ptr<WebPane> pane = std::move(c.pane);
    c.widget = nullptr;
    if (c.row->id == AwaitedPane) LoadWaitingPane();
    panes_.Retire(std::move(pane), PaneOnScreen());
    EndShowHold();  // a show that waited for it
}

// The topmost pane on the screen.
WebPane* GtkBackend::PaneOnScreen() {
    for (const FormControl& row : FormControls()) {
        Control& c = control(row.id);
        if (c.pane != nullptr && c.stage == nullptr && gtk_widget_get_mapped(c.widget))
            return c.pane.get();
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
