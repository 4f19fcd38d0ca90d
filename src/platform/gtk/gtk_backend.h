// The real desktop: GTK 3 and WebKitGTK on X11 (XWayland under Wayland).
//
// Implements every native effect of the backend interface: the frameless window and its
// controls in the form's stacking order, web-browser panes, timers on the GLib main loop,
// the window manager's interactive move and sizing, the Yes/No box, the tray icon
// (StatusNotifierItem, or XEmbed where no watcher runs) and its menu, and opening URLs
// through GIO.
//
// Transparent labels are input-only X windows of our own, stacked above the web panes, so
// a press near an edge reaches the strip while the page stays visible below it.
//
// Not here: the label message 0x8075 has no counterpart on X11 (nothing sends it); the
// window-menu style bit lives only in the host's style word (the window manager's own
// window menu serves); the hand cursor is the platform's pointer.
#pragma once

#include <gtk/gtk.h>

#include <array>
#include <memory>
#include <optional>

#include "frame/backend.h"
#include "platform/gtk/tray_icon.h"

namespace musicbox::gtk {

class GtkBackend : public Backend {
public:
    GtkBackend();
    ~GtkBackend() override;
    GtkBackend(const GtkBackend&) = delete;
    GtkBackend& operator=(const GtkBackend&) = delete;

    void Attach(Host& host) override { host_ = &host; }
    ScreenSize PrimaryScreen() override;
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
    struct Control {
        const FormControl* row = nullptr;
        GtkWidget* widget = nullptr;       // drawn controls and web panes
        GdkWindow* inputWindow = nullptr;  // transparent labels
        Rect placement;
        bool visible = false;
        Text caption;
        bool hovering = false;
        bool pressed = false;
        int shapeRole = -1;  // the image whose shape the button has taken
        guint timerSource = 0;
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

    struct CallbackData {
        GtkBackend* backend;
        ControlId id;
    };

    Control& control(ControlId id) { return controls_[static_cast<std::size_t>(Index(id))]; }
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
    static gboolean OnConfigure(GtkWidget*, GdkEventConfigure*, gpointer);
    static gboolean OnWindowState(GtkWidget*, GdkEventWindowState*, gpointer);
    static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer);
    static void OnLayoutRealize(GtkWidget*, gpointer);

    Host* host_ = nullptr;
    GtkWidget* window_ = nullptr;
    GtkWidget* layout_ = nullptr;
    std::array<Control, ControlCount> controls_{};
    std::array<CallbackData, ControlCount> callbackData_{};
    std::optional<PendingDrag> pendingDrag_;
    std::optional<Press> lastPress_;
    std::unique_ptr<TrayIcon> trayIcon_;
    GtkWidget* trayMenu_ = nullptr;
    GdkPixbuf* programIcon_ = nullptr;
    bool loopRunning_ = false;
};

}  // namespace musicbox::gtk
