// The real desktop: GTK 3 and WebKitGTK on X11 or Wayland (GDK's choice). On Wayland the
// program cannot place its window: the frame's placements go to the compositor as requests
// (maximise, normal state, a size), and the frame takes the size the compositor gives.
//
// The backend owns the window: the window itself, its controls and the message loop. Its
// members are defined by concern, as a platform is split into files:
//   gtk_backend.cpp          construction, the screen, the network
//   window.cpp               the window, the message loop, timers, posted reports
//   yes_no_box.cpp           the Yes/No box
//   drawn_controls.cpp       the drawn controls, the strips and the window manager's drags
//   accessible_controls.cpp  what the drawn controls are to assistive technology (AT-SPI)
//   web_panes.cpp            the web-browser panes on the window: made (one drawn off the
//                            window until it shows), switched, fullscreen
//   desktop_shell.cpp        the tray icon and opening URLs
// What it uses has a file and an object of its own: the skin (skin.h), the switch between
// panes (pane_switch.h), the window manager's sizes (window_rules.h), the screen
// (desktop_geometry.h); the web panes and their session (web/), the tray icon with its menu
// (tray/).
//
// Backend interface, what it implements:
//   [x] screen and work area of the primary monitor (desktop_geometry.cpp)
//   [x] window: frameless (client-side decorations on Wayland), created hidden; place
//       (X11; on Wayland maximise, normal state and size), show, title, restore, minimise
//   [x] controls in the form's stacking order: drawn controls (buttons, labels, hyperlink
//       boxes, picture boxes), strips as input-only X windows above the web panes, panes
//   [x] timers on the GLib main loop, the loop, queued destruction
//   [x] interactive move and sizing by the window manager, from the strip's real press
//   [x] Yes/No box, modal for the main window only (the tray goes on working)
//   [x] tray icon (StatusNotifierItem, XEmbed where no watcher runs) and its menu
//   [x] opening URLs through GIO, HTTP through the libcurl client
//   [x] assistive technology: buttons, links and labels with their names, texts, addresses
//       and default actions (accessible_controls.cpp); strips and picture boxes left out
//   [x] another start of the program asks for the window (Activate): reported up, with the
//       launcher's token put on the window first
// What it leaves out:
//   [ ] the label message 0x8075: X11 has no counterpart (nothing sends it)
//   [ ] the window-menu style bit: it lives only in the host's style word (the window
//       manager's own window menu serves)
//   [ ] the hand cursor is the platform's pointer, not the form's picture
// It keeps only native state (widgets, X windows, the held button, timer sources); every
// value of the model it reads from the host when it draws. Every signal it connects to an
// object is disconnected before that object goes.
//
// The web objects have files and lifetimes of their own, each connecting its own signals
// and disconnecting them when it goes: the session (web_session.h) with its downloads
// (download_job.h), and a WebPane (web_pane.h) for each pane with its page's dialogs
// (page_dialog.h) and the windows its page opened empty (blank_window.h).
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frame/backend.h"
#include "frame/report_queue.h"
#include "platform/gtk/tray/tray_icon.h"
#include "platform/gtk/web/web_pane.h"
#include "platform/gtk/web/web_session.h"
#include "platform/gtk/window/pane_switch.h"
#include "platform/gtk/window/skin.h"
#include "platform/gtk/window/window_rules.h"

namespace musicbox::gtk {

class GtkBackend : public Backend {
public:
    GtkBackend();
    ~GtkBackend() override;
    GtkBackend(const GtkBackend&) = delete;
    GtkBackend& operator=(const GtkBackend&) = delete;

    void Attach(HostInput& input) override { input_ = &input; }
    Rect PrimaryScreen() override;
    Rect WorkArea() override;
    void CreateWindow(const Rect& placement) override;
    void DestroyWindow() override;
    void PlaceWindow(const Rect& placement) override;
    void ShowWindow(bool visible, bool minimized) override;
    void SetWindowTitle(const Text& title) override;
    void RestoreWindow() override;
    void MinimizeWindow() override;
    void CreateControl(const FormControl& row, const std::string& address) override;
    void DestroyControl(ControlId id) override;
    void PlaceControl(ControlId id, const Rect& placement) override;
    void ShowControl(ControlId id, bool visible) override;
    void SetControlCaption(ControlId id, const Text& caption) override;
    void RepaintControl(ControlId id) override;
    void StartTimer(ControlId timer, int periodMilliseconds) override;
    void StopTimer(ControlId timer) override;
    void RunLoop() override;
    void QuitLoop() override;
    void QueueWindowDestruction() override;
    void BeginInteractiveMove() override;
    void BeginInteractiveResize(ResizeEdge edge) override;
    int ShowYesNoBox(const Text& text, const Text& title) override;
    bool SetTrayIcon(const Bytes& iconFile, const Text& tip) override;
    void RemoveTrayIcon() override;
    bool TrayHostPresent() override;
    bool PlacesWindow() override { return placesWindow_; }
    void PopupTrayMenu() override;
    bool OpenUri(const std::string& url) override;
    bool OpenWithHtmlHandler(const std::string& url) override;
    Bytes HttpReadFile(const std::string& url) override;

    // Another start of the program asks for the window, with the token its launcher gave it
    // (empty: none).
    void Activate(const std::string& activationToken);

    // For measuring: the toplevel window and a control's widget (null when it has none).
    GtkWidget* WindowWidget() const { return window_; }
    GtkWidget* ControlWidget(ControlId id) { return control(id).widget; }

private:
    // The native side of one control; its model values (place, caption, visibility,
    // hover) are the host's.
    struct Control {
        const FormControl* row = nullptr;
        GtkWidget* widget = nullptr;       // drawn controls and web panes
        std::unique_ptr<WebPane> pane;     // web panes
        GtkWidget* stage = nullptr;        // a pane drawn off the window until first shown
        GdkWindow* inputWindow = nullptr;  // transparent labels
        bool pressed = false;              // the left button went down on it
        GdkPixbuf* shapeImage = nullptr;   // the image whose shape the button has taken
        guint timerSource = 0;
        guint actionSource = 0;  // a default action asked for, waiting for the loop
    };
    struct Press {
        ControlId strip;
        guint button;
        double rootX, rootY;
        guint32 time;
    };
    struct PendingDrag {
        Press press;
        std::optional<GdkWindowEdge> edge;  // none: a move
    };
    // The Yes/No box's own loop and its answer.
    struct Question {
        GMainLoop* loop;
        int response;
    };
    // What a signal of a control's object is connected with.
    struct CallbackData {
        GtkBackend* backend;
        ControlId id;
    };

    Control& control(ControlId id) { return controls_[static_cast<std::size_t>(Index(id))]; }
    CallbackData* CallbackFor(ControlId id) {
        return &callbackData_[static_cast<std::size_t>(Index(id))];
    }

    // window.cpp
    void WakeForReports();
    void ConnectWindowSignals();
    void AskCompositor(const Rect& placement, WindowSize size);
    // A launcher's or a panel's token for the window to come forward with, used by the
    // window's next presentation.
    void UseActivationToken(const std::string& token);
    static gboolean OnConfigure(GtkWidget*, GdkEventConfigure*, gpointer);
    static gboolean OnWindowState(GtkWidget*, GdkEventWindowState*, gpointer);
    static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer);

    // drawn_controls.cpp
    GtkWidget* CreateDrawnControl(ControlId id);
    void ReleaseControl(Control& c);
    void Restack();
    void RealizeStrip(ControlId id);
    GdkWindow* TopWindowOf(ControlId id);
    void Draw(ControlId id, cairo_t* cr);
    ControlId StripAt(GdkWindow* window) const;
    static gboolean OnDraw(GtkWidget*, cairo_t*, gpointer);
    static gboolean OnControlButton(GtkWidget*, GdkEventButton*, gpointer);
    static gboolean OnControlCrossing(GtkWidget*, GdkEventCrossing*, gpointer);
    static gboolean OnStripButton(GtkWidget*, GdkEventButton*, gpointer);
    static gboolean OnStripMotion(GtkWidget*, GdkEventMotion*, gpointer);
    static void OnLayoutRealize(GtkWidget*, gpointer);

    // accessible_controls.cpp
    struct Accessibility;  // the accessibles' types and what they answer
    GtkWidget* NewDrawnArea(ControlId id);
    GtkWidget* NewFrameLayout();
    bool InTree(GtkWidget* child) const;
    void AnnounceName(ControlId id);
    bool PressReaches(ControlId id);
    bool QueueDefaultAction(ControlId id);

    // web_panes.cpp
    WebSession& Session();
    void CreateWebPane(const FormControl& row, const std::string& address);
    void LoadWaitingPane();
    void BringPanesOnWindow();
    void ShowOnWindow(ControlId id);
    void Unstage(Control& c);
    bool HoldShow();
    void EndShowHold();
    bool DropShowHold();
    bool ShowHeld() const { return showHoldSource_ != 0; }
    static gboolean OnPaneWaitOver(gpointer self);
    static gboolean OnShowHoldOver(gpointer self);
    void PresentWindow();
    void RetireWebPane(Control& c);
    WebPane* PaneOnScreen();
    void PaneFullscreen(ControlId pane, bool entered);
    void ShowFrameOverFullscreen(ControlId pane, bool shown);
    bool KeepsPlace(ControlId id) const;

    // desktop_shell.cpp
    TrayIcon& Tray();

    HostInput* input_ = nullptr;
    Skin skin_;
    GtkWidget* window_ = nullptr;
    // Whether the window goes where the program puts it (X11), or where the compositor does.
    bool placesWindow_ = true;
    GtkWidget* layout_ = nullptr;
    // The engine's session, shared by both panes; made with the first and gone after them.
    std::unique_ptr<WebSession> session_;
    std::array<Control, ControlCount> controls_{};
    std::array<CallbackData, ControlCount> callbackData_{};
    std::optional<PendingDrag> pendingDrag_;
    std::optional<Press> lastPress_;
    // The icon with its menu, made when the program first puts it up.
    std::unique_ptr<TrayIcon> trayIcon_;
    PaneSwitch panes_;
    guint paneWaitSource_ = 0;  // while the main pane waits for the welcome page
    // While the window's show waits for a pane's first picture: until it has waited long
    // enough, and once the picture has come, until the show goes on from the loop.
    guint showHoldSource_ = 0;
    guint showHoldEnd_ = 0;
    // Reports that arise while the host calls the backend (and the queued destruction),
    // delivered by the loop once the call has returned, before timers and input.
    ReportQueue reports_{[this] { WakeForReports(); }};
    guint reportsSource_ = 0;  // while the loop is to deliver them
    // Which of the window manager's reported sizes the host is given.
    ConfigureSizeFilter sizes_;
    Question* question_ = nullptr;  // while the Yes/No box is open
    // SIGTERM, SIGINT and SIGHUP, each a close request.
    std::array<guint, 3> signalSources_{};
};

}  // namespace musicbox::gtk
