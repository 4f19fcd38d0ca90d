// The window, the message loop, the timers and the reports posted to the loop.
#include <algorithm>
#include <initializer_list>
#include <utility>

#include "frame/host_input.h"
#include "platform/gtk/gbk.h"
#include "platform/gtk/window/gtk_backend.h"
#include "platform/gtk/window/desktop_geometry.h"
#include "resources/program_icon.h"

// Last: Xlib's macros (None among them) would otherwise rewrite the program's own names.
#include <gdk/gdkx.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

namespace musicbox::gtk {

// --- The window --------------------------------------------------------------------------

namespace {

// The window and its layout are black where no control covers them; the desktop's other
// windows (the dialogs, the menu) keep the theme's colours.
void PaintBlack(std::initializer_list<GtkWidget*> widgets) {
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, "window, layout { background-color: #000000; }", -1,
                                    nullptr);
    for (GtkWidget* widget : widgets) {
        gtk_style_context_add_provider(gtk_widget_get_style_context(widget),
                                       GTK_STYLE_PROVIDER(css),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
    g_object_unref(css);
}

}  // namespace

void GtkBackend::CreateWindow(const Rect& placement) {
    placesWindow_ = ProgramPlacesWindow();
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // The skin is the whole frame. A Wayland compositor puts a title bar and border of its own
    // round a window that does not say that it draws its frame itself; a title bar of the
    // window's own, never shown, says so (client-side decorations), and none is drawn.
    if (!placesWindow_)
        gtk_window_set_titlebar(GTK_WINDOW(window_), gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0));
    gtk_window_set_decorated(GTK_WINDOW(window_), FALSE);
    gtk_window_set_default_size(GTK_WINDOW(window_), placement.width, placement.height);
    // The layout raises a smaller window to 200 x 150; telling the window manager lets its
    // interactive sizing stop there too, instead of fighting the layout's writes.
    GdkGeometry minimum{};
    minimum.min_width = MinimumWindowWidth;
    minimum.min_height = MinimumWindowHeight;
    gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &minimum, GDK_HINT_MIN_SIZE);
    gtk_window_move(GTK_WINDOW(window_), placement.left, placement.top);
    sizes_ = ConfigureSizeFilter(placesWindow_ ? ConfigureSizeFilter::Reports::Echoes
                                               : ConfigureSizeFilter::Reports::Decisions);
    sizes_.Created({placement.width, placement.height});
    if (GdkPixbuf* icon = PixbufFromBytes(ProgramIconFile())) {
        gtk_window_set_icon(GTK_WINDOW(window_), icon);  // the window keeps its own reference
        g_object_unref(icon);
    }

    // A layout clips its children and does not grow with them: the panes reach past the
    // window's right and bottom edges on purpose.
    layout_ = NewFrameLayout();
    PaintBlack({window_, layout_});
    gtk_widget_add_events(
        layout_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK);
    gtk_container_add(GTK_CONTAINER(window_), layout_);
    ConnectWindowSignals();
    gtk_widget_show(layout_);
    gtk_widget_realize(window_);
}

void GtkBackend::ConnectWindowSignals() {
    g_signal_connect(layout_, "realize", G_CALLBACK(OnLayoutRealize), this);
    g_signal_connect(layout_, "button-press-event", G_CALLBACK(OnStripButton), this);
    g_signal_connect(layout_, "button-release-event", G_CALLBACK(OnStripButton), this);
    g_signal_connect(layout_, "motion-notify-event", G_CALLBACK(OnStripMotion), this);
    g_signal_connect(window_, "configure-event", G_CALLBACK(OnConfigure), this);
    g_signal_connect(window_, "window-state-event", G_CALLBACK(OnWindowState), this);
    g_signal_connect(window_, "delete-event", G_CALLBACK(OnDelete), this);
}

// Everything the window held goes with it; no handler of ours runs while it goes.
void GtkBackend::DestroyWindow() {
    // A question still open (the window went by the tray menu or the system meanwhile) is
    // answered No: there is nothing left to close.
    if (question_ != nullptr) {
        question_->response = GTK_RESPONSE_NO;
        g_main_loop_quit(question_->loop);
    }
    panes_.Finish();
    DropShowHold();
    for (Control& c : controls_) ReleaseControl(c);
    if (trayIcon_ != nullptr) trayIcon_->DropMenu();
    pendingDrag_.reset();
    lastPress_.reset();
    if (window_ != nullptr) {
        g_signal_handlers_disconnect_by_data(layout_, this);
        g_signal_handlers_disconnect_by_data(window_, this);
        gtk_widget_destroy(window_);
    }
    window_ = nullptr;
    layout_ = nullptr;
}

namespace {

// Where a shown window is going: the last of the writes of one turn of the loop.
struct Destination {
    int left, top, width, height;
};
constexpr char DestinationKey[] = "musicbox-destination";

// The window goes by way of rectangles within the one it has and the one it is going to:
// it shrinks where it is, moves, then grows where it has gone. A window manager that keeps
// a window wholly on the screen (mutter) judges each request at the window's size then:
// moved first, a window as big as the work area would stay where it was (and the resize
// would shrink it there); and a request for the whole screen at once is taken for a
// full-screen window.
gboolean GoToDestination(gpointer data) {
    GtkWidget* window = GTK_WIDGET(data);
    auto* to = static_cast<Destination*>(g_object_get_data(G_OBJECT(window), DestinationKey));
    GdkWindow* shown = gtk_widget_get_mapped(window) ? gtk_widget_get_window(window) : nullptr;
    if (to != nullptr && shown != nullptr) {
        const int width = gdk_window_get_width(shown), height = gdk_window_get_height(shown);
        const int narrower = std::min(width, to->width), lower = std::min(height, to->height);
        if (narrower != width || lower != height) gdk_window_resize(shown, narrower, lower);
        gdk_window_move(shown, to->left, to->top);
        if (narrower != to->width || lower != to->height)
            gdk_window_resize(shown, to->width, to->height);
    } else if (to != nullptr) {
        gtk_window_move(GTK_WINDOW(window), to->left, to->top);
    }
    g_object_set_data(G_OBJECT(window), DestinationKey, nullptr);
    return G_SOURCE_REMOVE;
}

}  // namespace

// The host has taken the new size at once; the configure events that still carry the size
// from before the write must not take it back (see ConfigureSizeFilter). A shown window is
// placed once the writes of this turn of the loop are in (the frame writes a rectangle one
// side at a time), before the toolkit lays it out: the window manager is asked for the last
// rectangle only.
void GtkBackend::PlaceWindow(const Rect& placement) {
    if (window_ == nullptr) return;
    const WindowSize written = sizes_.Written({placement.width, placement.height});
    if (!placesWindow_) return AskCompositor(placement, written);
    gtk_window_resize(GTK_WINDOW(window_), written.width, written.height);
    if (!gtk_widget_get_mapped(window_)) {
        g_object_set_data(G_OBJECT(window_), DestinationKey, nullptr);  // this write is the last
        return gtk_window_move(GTK_WINDOW(window_), placement.left, placement.top);
    }
    const bool pending = g_object_get_data(G_OBJECT(window_), DestinationKey) != nullptr;
    g_object_set_data_full(
        G_OBJECT(window_), DestinationKey,
        new Destination{placement.left, placement.top, written.width, written.height},
        [](gpointer to) { delete static_cast<Destination*>(to); });
    if (!pending)
        g_idle_add_full(G_PRIORITY_HIGH_IDLE, GoToDestination, g_object_ref(window_),
                        g_object_unref);
}

// Where the program cannot place its window (Wayland), the compositor is asked instead. The
// frame's maximise writes the work area, which such a compositor tells no client (it is the
// whole screen here): the window is maximised instead, to the compositor's own work area.
// Any other write asks a maximised window back to its normal state, and for the written size;
// the place is the compositor's. What it gives comes back as configure events.
void GtkBackend::AskCompositor(const Rect& placement, WindowSize size) {
    GtkWindow* window = GTK_WINDOW(window_);
    if (placement == PrimaryWorkArea()) return gtk_window_maximize(window);
    if (gtk_window_is_maximized(window)) gtk_window_unmaximize(window);
    gtk_window_resize(window, size.width, size.height);
}

// A window shown while minimised stays minimised (it only gets its taskbar button back);
// any other is shown and activated.
void GtkBackend::ShowWindow(bool visible, bool minimized) {
    if (window_ == nullptr) return;
    if (!visible) {
        DropShowHold();
        return gtk_widget_hide(window_);
    }
    if (minimized) {
        // Mapped iconic: the window manager may not have confirmed the minimise before
        // the window was hidden, so it is asked for again.
        gtk_window_iconify(GTK_WINDOW(window_));
        BringPanesOnWindow();
        gtk_widget_show(window_);
    } else if (!HoldShow()) {
        PresentWindow();
    }
    Restack();
}

void GtkBackend::PresentWindow() {
    BringPanesOnWindow();
    gtk_widget_show(window_);
    gtk_window_present(GTK_WINDOW(window_));
}

void GtkBackend::SetWindowTitle(const Text& title) {
    if (window_ != nullptr) gtk_window_set_title(GTK_WINDOW(window_), ToUtf8(title).c_str());
}

void GtkBackend::RestoreWindow() {
    if (window_ == nullptr) return;
    gtk_window_deiconify(GTK_WINDOW(window_));
    gtk_window_unmaximize(GTK_WINDOW(window_));
    // A show still waiting for the welcome page's picture presents the window itself.
    if (!ShowHeld()) gtk_window_present(GTK_WINDOW(window_));
}

void GtkBackend::MinimizeWindow() {
    if (window_ == nullptr) return;
    gtk_window_iconify(GTK_WINDOW(window_));
}

// While a written size is on its way, an event that still reports the size from before
// the write gives its place only.
gboolean GtkBackend::OnConfigure(GtkWidget*, GdkEventConfigure* event, gpointer user) {
    auto* self = static_cast<GtkBackend*>(user);
    const std::optional<WindowSize> size = self->sizes_.Reported({event->width, event->height});
    const Rect kept = self->input_->Placement(ControlId::MainWindow);
    self->input_->InputWindowGeometry(
        {event->x, event->y, size ? size->width : kept.width, size ? size->height : kept.height});
    return FALSE;
}

// A hidden window keeps the state it had: hiding only withdraws it, and what the window
// manager says of a withdrawn window is no change the user made.
// A window tiled against all four sides fills the area it was given as a maximised one does,
// and is taken as maximised: the caption shows restore. A tiling compositor says one or the
// other of the same window by the protocol version the toolkit speaks (sway says maximised
// to a client of the first xdg-shell version, tiled to a later one).
gboolean GtkBackend::OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer user) {
    auto* self = static_cast<GtkBackend*>(user);
    const GdkWindowState state = event->new_window_state;
    if ((state & GDK_WINDOW_STATE_WITHDRAWN) != 0) return FALSE;
    constexpr GdkWindowState tiledAllRound = static_cast<GdkWindowState>(
        GDK_WINDOW_STATE_TOP_TILED | GDK_WINDOW_STATE_BOTTOM_TILED | GDK_WINDOW_STATE_LEFT_TILED |
        GDK_WINDOW_STATE_RIGHT_TILED);
    self->input_->InputWindowState(
        (state & GDK_WINDOW_STATE_ICONIFIED) != 0,
        (state & GDK_WINDOW_STATE_MAXIMIZED) != 0 || (state & tiledAllRound) == tiledAllRound);
    return FALSE;
}

// A close request from the window manager: the host destroys the window itself.
gboolean GtkBackend::OnDelete(GtkWidget*, GdkEvent*, gpointer user) {
    static_cast<GtkBackend*>(user)->input_->InputCloseRequest();
    return TRUE;
}

// Another start of the program asks for the window; the host then shows, restores and
// activates it, as a click on the tray icon does.
void GtkBackend::Activate(const std::string& activationToken) {
    UseActivationToken(activationToken);
    input_->InputActivate();
}

// The token that a launcher (another start) or a panel (a click on the icon) gave, so that
// the window manager lets the window come forward for what the user has just done. A
// Wayland compositor is given it when the window next asks for the focus (xdg-activation).
// On X11 the display takes it (the program's startup id, and the user's time that the
// window is presented with), and so does the window, which ends the launch's startup
// notification once it is shown.
void GtkBackend::UseActivationToken(const std::string& token) {
    GdkDisplay* display = gdk_display_get_default();
    if (token.empty() || display == nullptr) return;
#ifdef GDK_WINDOWING_WAYLAND
    if (GDK_IS_WAYLAND_DISPLAY(display))
        return gdk_wayland_display_set_startup_notification_id(display, token.c_str());
#endif
    if (!GDK_IS_X11_DISPLAY(display)) return;
    gdk_x11_display_set_startup_notification_id(display, token.c_str());
    if (window_ != nullptr) gtk_window_set_startup_id(GTK_WINDOW(window_), token.c_str());
}

// --- Timers and the loop -----------------------------------------------------------------

void GtkBackend::StartTimer(ControlId timer, int periodMilliseconds) {
    StopTimer(timer);
    control(timer).timerSource = g_timeout_add(
        static_cast<guint>(periodMilliseconds),
        +[](gpointer user) -> gboolean {
            auto* d = static_cast<CallbackData*>(user);
            d->backend->input_->InputTimer(d->id);
            return G_SOURCE_CONTINUE;
        },
        CallbackFor(timer));
}

void GtkBackend::StopTimer(ControlId timer) {
    Control& c = control(timer);
    if (c.timerSource != 0) g_source_remove(c.timerSource);
    c.timerSource = 0;
}

void GtkBackend::RunLoop() { gtk_main(); }

void GtkBackend::QuitLoop() {
    if (gtk_main_level() > 0) gtk_main_quit();
}

// The loop delivers the posted reports at a high priority, before timers and input.
void GtkBackend::WakeForReports() {
    if (reportsSource_ != 0) return;
    reportsSource_ = g_idle_add_full(
        G_PRIORITY_HIGH,
        +[](gpointer user) -> gboolean {
            auto* self = static_cast<GtkBackend*>(user);
            self->reportsSource_ = 0;
            self->reports_.DeliverWaiting();
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
}

// The queued destruction is posted as the reports are, before timers and input, which the
// loop dispatches at the default priority: a timer that is due when the handler returns
// does not run first.
void GtkBackend::QueueWindowDestruction() {
    reports_.Post([this] { input_->InputQueuedDestruction(); });
}

}  // namespace musicbox::gtk
