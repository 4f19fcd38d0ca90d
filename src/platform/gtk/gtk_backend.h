// The real desktop: GTK 3 and WebKitGTK on X11 (XWayland under Wayland).
//
// One class, its members defined by concern, as a platform is split into files:
//   gtk_backend.cpp   construction, the screen, the network
//   gtk_window.cpp    the window, the message loop, timers, the Yes/No box
//   gtk_controls.cpp  the drawn controls, the strips and the window manager's drags
//   gtk_web_pane.cpp  the web-browser panes and the engine's settings
//   gtk_shell.cpp     the tray icon and its menu, opening URLs
//   gtk_skin.cpp      the pictures and how each kind of control paints itself
//   gtk_accessible.cpp what the drawn controls are to assistive technology (AT-SPI)
//
// Backend interface, what it implements:
//   [x] screen and work area of the primary monitor (x11_desktop.cpp)
//   [x] window: frameless, created hidden; place, show, title, restore, minimise
//   [x] controls in the form's stacking order: drawn controls (buttons, labels, hyperlink
//       boxes, picture boxes), strips as input-only X windows above the web panes, panes
//   [x] timers on the GLib main loop, the loop, queued destruction
//   [x] interactive move and sizing by the window manager, from the strip's real press
//   [x] Yes/No box, modal for the main window only (the tray goes on working)
//   [x] tray icon (StatusNotifierItem, XEmbed where no watcher runs) and its menu
//   [x] opening URLs through GIO, HTTP through the libcurl client
//   [x] assistive technology: buttons, links and labels with their names, texts, addresses
//       and default actions (gtk_accessible.cpp); strips and picture boxes left out
// What it leaves out:
//   [ ] the label message 0x8075: X11 has no counterpart (nothing sends it)
//   [ ] the window-menu style bit: it lives only in the host's style word (the window
//       manager's own window menu serves)
//   [ ] the hand cursor is the platform's pointer, not the form's picture
// It keeps only native state (widgets, X windows, the held button, timer sources); every
// value of the model it reads from the host when it draws. Every signal it connects to an
// object is disconnected before that object goes.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frame/backend.h"
#include "platform/gtk/gtk_skin.h"
#include "platform/gtk/tray_icon.h"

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
    void ShowWindow(bool visible) override;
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
    void PopupTrayMenu() override;
    bool OpenUri(const std::string& url) override;
    bool OpenWithHtmlHandler(const std::string& url) override;
    Bytes HttpReadFile(const std::string& url) override;

    // For measuring: the toplevel window and a control's widget (null when it has none).
    GtkWidget* WindowWidget() const { return window_; }
    GtkWidget* ControlWidget(ControlId id) { return control(id).widget; }

private:
    // The native side of one control; its model values (place, caption, visibility,
    // hover) are the host's.
    struct Control {
        const FormControl* row = nullptr;
        GtkWidget* widget = nullptr;       // drawn controls and web panes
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
    struct Size {
        int width = 0, height = 0;
        friend bool operator==(const Size&, const Size&) = default;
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

    // gtk_window.cpp
    void ConnectWindowSignals();
    static gboolean OnConfigure(GtkWidget*, GdkEventConfigure*, gpointer);
    static gboolean OnWindowState(GtkWidget*, GdkEventWindowState*, gpointer);
    static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer);

    // gtk_controls.cpp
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

    // gtk_accessible.cpp
    struct Accessibility;  // the accessibles' types and what they answer
    GtkWidget* NewDrawnArea(ControlId id);
    GtkWidget* NewFrameLayout();
    bool InTree(GtkWidget* child) const;
    void AnnounceName(ControlId id);
    bool PressReaches(ControlId id);
    bool QueueDefaultAction(ControlId id);

    // gtk_web_pane.cpp
    GtkWidget* CreateWebPane(ControlId id, const std::string& address);
    WebKitWebContext* WebContext();
    void ReleaseWebContext();
    static void EndWebProcess(GtkWidget* pane);
    // A new window's web address on its way to the desktop: followed through its server's
    // redirects in a view of its own, never shown, in the panes' session, and handed over
    // unless the way leads somewhere refused. Its signals are connected with the NewWindow
    // as their data.
    struct NewWindow {
        GtkBackend* backend = nullptr;
        WebKitWebView* view = nullptr;
        std::string address;  // as the page gave it
        guint timeout = 0;
    };
    void OpenNewWindow(const char* address);
    static gboolean OnNewWindowPolicy(WebKitWebView*, WebKitPolicyDecision*,
                                      WebKitPolicyDecisionType, gpointer);
    void EndNewWindow(NewWindow* window, const std::string& handed);
    static gboolean OnPanePolicy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType,
                                 gpointer);
    static GtkWidget* OnPaneCreate(WebKitWebView*, WebKitNavigationAction*, gpointer);
    void RetireWebPane(Control& c);
    static gboolean OnPaneFullscreen(WebKitWebView*, gpointer);
    static gboolean OnPaneLeaveFullscreen(WebKitWebView*, gpointer);
    void ShowFrameOverFullscreen(ControlId pane, bool shown);
    void FinishRetiring();
    static void OnPaneLoad(WebKitWebView*, WebKitLoadEvent, gpointer);
    static void OnWebProcessEnded(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer);
    void RecoverPane(ControlId id, WebKitWebView* view);
    static gboolean OnPaneKey(GtkWidget*, GdkEventKey*, gpointer);
    static gboolean OnPaneButton(GtkWidget*, GdkEventButton*, gpointer);
    static gboolean OnPaneScroll(GtkWidget*, GdkEventScroll*, gpointer);
    static gboolean OnPaneContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                      WebKitHitTestResult*, gpointer);

    // A download: the engine's object, the save dialog, then the small window that shows
    // its progress. Its signals are connected with the Download as their data.
    struct Download {
        GtkBackend* backend = nullptr;
        WebKitDownload* download = nullptr;
        GtkFileChooserNative* chooser = nullptr;
        GtkWidget* window = nullptr;  // name, progress and Cancel
        GtkWidget* progress = nullptr;
        GtkWidget* cancel = nullptr;
        std::string file;        // where it is written, once the user has chosen
        bool failed = false;     // failed or cancelled
        bool cancelled = false;  // by the user
    };
    static void OnDownloadStarted(WebKitWebContext*, WebKitDownload*, gpointer);
    static gboolean OnDecideDestination(WebKitDownload*, gchar*, gpointer);
    static void OnSaveChosen(GtkNativeDialog*, gint, gpointer);
    static void OnDownloadProgress(WebKitDownload*, guint64, gpointer);
    static void OnDownloadFailed(WebKitDownload*, GError*, gpointer);
    static void OnDownloadFinished(WebKitDownload*, gpointer);
    void ShowDownloadProgress(Download& d);
    static void CancelDownload(Download* d);
    void EndDownload(Download* d);
    void Tell(GtkMessageType type, const std::string& text, const std::string& detail);

    // A page's alert, confirm or prompt, or the server's question for a name and password,
    // asked in a dialog of the window while the page waits for the answer.
    struct PageQuestion {
        GtkBackend* backend = nullptr;
        GtkWidget* dialog = nullptr;
        GtkWidget* name = nullptr;      // a prompt's text, or the user name
        GtkWidget* password = nullptr;  // HTTP authentication only
        WebKitScriptDialog* script = nullptr;
        WebKitAuthenticationRequest* authentication = nullptr;
    };
    static gboolean OnScriptDialog(WebKitWebView*, WebKitScriptDialog*, gpointer);
    static gboolean OnAuthenticate(WebKitWebView*, WebKitAuthenticationRequest*, gpointer);
    static void OnQuestionAnswered(GtkDialog*, gint, gpointer);
    PageQuestion& Ask(GtkMessageType type, GtkButtonsType buttons, const std::string& text);
    void EndQuestion(PageQuestion* question, bool accepted);

    // gtk_shell.cpp
    TrayIcon& Tray();
    void BuildTrayMenu();
    void DestroyTrayMenu();

    HostInput* input_ = nullptr;
    Skin skin_;
    GtkWidget* window_ = nullptr;
    GtkWidget* layout_ = nullptr;
    std::array<Control, ControlCount> controls_{};
    std::array<CallbackData, ControlCount> callbackData_{};
    std::optional<PendingDrag> pendingDrag_;
    std::optional<Press> lastPress_;
    std::unique_ptr<TrayIcon> trayIcon_;
    GtkWidget* trayMenu_ = nullptr;
    std::array<GtkWidget*, TrayMenuItemCount>
        trayMenuEntries_{};  // in the order of TrayMenuItems()
    // The engine's session (cookies, storage, cache, web processes), shared by both panes.
    WebKitWebContext* webContext_ = nullptr;
    // When each pane's web process ended without being asked to, oldest first.
    std::array<std::vector<gint64>, ControlCount> webProcessCrashes_{};
    std::vector<std::unique_ptr<Download>> downloads_;
    std::vector<std::unique_ptr<PageQuestion>> questions_;
    std::vector<std::unique_ptr<NewWindow>> newWindows_;
    // The pane whose page shows an element on the whole screen, if any.
    std::optional<ControlId> fullscreenPane_;
    // A destroyed pane whose picture stays a moment under the pane shown in its place.
    GtkWidget* retiringPane_ = nullptr;
    guint retiringSource_ = 0;
    guint destructionSource_ = 0;
    bool loopRunning_ = false;
    // The window's size as the X server last reported it; while a written size is on its
    // way (the window manager has not confirmed it yet), the size from before the write
    // (see PlaceWindow).
    Size reportedSize_;
    std::optional<Size> staleSize_;
    Size writtenSize_;
    // Minimised by the host's request and not restored since, confirmed or not.
    bool iconified_ = false;
    Question* question_ = nullptr;  // while the Yes/No box is open
    // SIGTERM, SIGINT and SIGHUP, each a close request.
    std::array<guint, 3> signalSources_{};
};

}  // namespace musicbox::gtk
