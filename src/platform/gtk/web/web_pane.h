// One web-browser pane: a WebKitGTK view with the old browser's settings, loading its
// address as soon as it is made (or when asked, for a pane that waits for another), hidden or
// not, and behaving as a browser's host should:
// its keys and zoom, the page's dialogs, a film on the whole screen, and a web process that
// ends on its own replaced (at most three times a minute, then a page of the program's own
// says so, with a link to try again), and a page whose server cannot be reached (or does not
// answer in time) shown as a page of the program's own until it is asked for again, by itself.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frame/ids.h"
#include "platform/gtk/web/blank_window.h"
#include "platform/gtk/web/page_dialog.h"
#include "platform/gtk/web/pane_rules.h"

namespace musicbox::gtk {

class WebSession;

// Whether the engine draws the pane by the processor (the welcome pane) rather than
// compositing (the main pane, for its films).
bool DrawnByProcessor(ControlId pane);

class WebPane {
public:
    // When the pane's page is first loaded: as it is made, or when it is asked to (Load).
    enum class FirstLoad { AtOnce, WhenAsked };

    // What the pane tells the frame around it.
    struct Reports {
        std::function<void()> navigates;  // before each navigation of its page
        // A page element took the whole screen (true) or left it (false).
        std::function<void(bool)> fullscreen;
    };

    WebPane(WebSession& session, ControlId id, const std::string& address, Reports reports,
            FirstLoad first = FirstLoad::AtOnce);
    // The page's dialogs are refused, its web process ends (its memory is given back at
    // once) and the view goes.
    ~WebPane();
    WebPane(const WebPane&) = delete;
    WebPane& operator=(const WebPane&) = delete;

    GtkWidget* Widget() const { return GTK_WIDGET(view_); }
    // The first load of a pane made to wait for it; nothing once it has started.
    void Load();
    // Calls `ended` once the pane's first load has ended, loaded or failed; at once if it has.
    void WhenFirstLoadEnded(std::function<void()> ended);
    // Whether an element of its page shows on the whole screen.
    bool Fullscreen() const { return fullscreen_; }
    // For the program the pane is gone: nothing of its page reaches the frame any more, its
    // dialogs are refused. Its picture stays on screen until the pane is destroyed.
    void Retire();
    // Calls `drawn` once the view has drawn its page on the screen since it was last
    // mapped, at once if it has already; an empty function cancels a call still waiting.
    void WhenPageDrawn(std::function<void()> drawn);
    // Calls `drawn` once the view has drawn after its first page was committed, wherever it
    // was drawn; at once if it has.
    void WhenFirstPictureDrawn(std::function<void()> drawn);
    bool FirstPictureDrawn() const { return pictured_; }

private:
    // How the load in flight failed, once the engine has said so.
    enum class LoadFailure { None, Unreachable, Other };

    void Connect();
    void Disconnect();
    void Recover();
    void ShowOwnPage(const char* title, const char* text, const char* link, const char* address);
    void LoadStarted();
    void LoadFinished();
    void Reschedule();
    void WatchNetwork(bool watch);
    GtkWindow* Parent() const;
    PageDialog::Ended WhenAnswered();
    static gboolean OnPolicy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType,
                             gpointer self);
    static GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction*, gpointer self);
    static gboolean OnKey(GtkWidget*, GdkEventKey*, gpointer);
    static gboolean OnButton(GtkWidget*, GdkEventButton*, gpointer);
    static gboolean OnScroll(GtkWidget*, GdkEventScroll*, gpointer);
    static gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                  WebKitHitTestResult*, gpointer);
    static void OnLoad(WebKitWebView*, WebKitLoadEvent, gpointer self);
    static gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* address, GError* error,
                                 gpointer self);
    static gboolean OnRetry(gpointer self);
    static gboolean OnDeadline(gpointer self);
    static void OnNetworkAvailable(GObject* monitor, GParamSpec*, gpointer self);
    static void OnProcessEnded(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);
    static void OnMap(GtkWidget*, gpointer self);
    static gboolean OnDraw(GtkWidget*, cairo_t*, gpointer self);
    static gboolean OnFullscreen(WebKitWebView*, gpointer self);
    static gboolean OnLeaveFullscreen(WebKitWebView*, gpointer self);
    static gboolean OnScriptDialog(WebKitWebView*, WebKitScriptDialog*, gpointer self);
    static gboolean OnAuthenticate(WebKitWebView*, WebKitAuthenticationRequest*, gpointer self);

    WebSession& session_;
    Reports reports_;
    WebKitWebView* view_;
    ReloadBudget reloads_;
    // A page whose server cannot be reached: when it is asked for again, and where.
    RetrySchedule retries_;
    std::string retryAddress_;
    guint retrySource_ = 0;
    guint deadlineSource_ = 0;            // while the load in flight waits for its server's answer
    bool givingUp_ = false;               // the load in flight is being stopped at its deadline
    GNetworkMonitor* network_ = nullptr;  // the desktop's, watched while an attempt waits
    bool ownPageNext_ = false;            // the next load to start is a page of the program's own
    bool ownPage_ = false;                // the load in flight is
    LoadFailure failure_ = LoadFailure::None;
    bool fullscreen_ = false;
    int drawsSinceMapped_ = 0;
    std::string address_;  // the pane's own, until its first load has started
    bool firstLoadEnded_ = false;
    bool committed_ = false;  // a page has been committed
    bool pictured_ = false;   // and drawn
    std::function<void()> whenPictured_;
    std::function<void()> whenFirstLoadEnded_;
    std::function<void()> pageDrawn_;  // waiting for the page's first picture (WhenPageDrawn)
    std::vector<std::unique_ptr<PageDialog>> dialogs_;
    std::vector<std::unique_ptr<BlankWindow>> blankWindows_;  // opened empty by the page
};

}  // namespace musicbox::gtk
