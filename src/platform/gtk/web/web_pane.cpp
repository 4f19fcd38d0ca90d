// What a page asks of its host, and where it goes:
//   [x] a new window (a link's own target, window.open after a click, the engine's "open in
//       new window"): the session's (see WebSession::OpenNewWindow); one opened empty and
//       sent somewhere afterwards, the same once it is sent (see BlankWindow)
//   [x] pop-ups without a click: blocked by the engine, as its default is
//   [x] a web process that crashes or is killed (the session's memory limit among them): the
//       page is loaded again, at most three times a minute, then a page of the program's own
//       says so, with a link to try again
//   [x] a page whose server cannot be reached (no network, a name that does not resolve, the
//       server down or refusing), at start or later: a page of the program's own in the
//       frame's dark colours says so, with a link to try again, in place of the engine's white
//       one; the page is asked for again by itself as soon as the desktop says the network is
//       back, else after 5 s, then after waits doubling to a minute, one attempt at a time
//   [x] a server that accepts the connection and never answers: the engine would wait for
//       ever; the load is given up when its server has not begun to answer 30 s after it
//       started, and goes as one whose server cannot be reached (the frame answers as ever
//       meanwhile)
//   [x] a browser's keys: reload, back and forward (and the mouse's side buttons), zoom (and
//       Ctrl with the wheel); the engine's context menu without its inspector item
//   [x] a response the pane does not show (an attachment, a type it cannot display): a
//       download (the session's)
//   [x] no white flash: a pane is black, as the window is, until its page has loaded
//   [x] an element on the whole screen (a film's fullscreen button): the frame is told, and
//       the engine makes the window fullscreen
//   [x] the engine's dialogs as dialogs of the window: alert, confirm, prompt and HTTP
//       authentication here; an upload field's file chooser and printing are the engine's
//       own, which it already gives the window as their parent
#include "platform/gtk/web/web_pane.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <optional>
#include <utility>

#include "frame/form.h"
#include "frame/texts.h"
#include "platform/gtk/gbk.h"
#include "platform/gtk/web/page_dialog.h"
#include "platform/gtk/web/navigation_address.h"
#include "platform/gtk/web/object_lifetimes.h"
#include "platform/gtk/web/web_rules.h"
#include "platform/gtk/web/web_session.h"

namespace musicbox::gtk {
namespace {

// The old browser's five text sizes, smallest to largest, in CSS pixels.
constexpr std::array<int, 5> TextSizes = {12, 14, 16, 20, 24};

struct EngineSetting {
    const char* property;  // a WebKitSettings property
    int value;             // an integer, an enumeration value or a boolean
};

// The engine's settings that matter to the program, one row each.
constexpr std::array<EngineSetting, 3> EngineSettings = {{
    // Drawn by the processor: no GPU on many of the desktops it runs on, and none needed
    // except for films (below).
    {"hardware-acceleration-policy", WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER},
    {"default-font-size", TextSizes[BrowserFontSize]},
    // The engine's own default, stated because the program relies on it: a page opens a
    // window only in answer to the user's click, so a page that opens fifty on load opens none.
    {"javascript-can-open-windows-automatically", FALSE},
}};

// The panes that composite from the start. The engine shows a film on the whole screen
// only when compositing, and a pane switched to it at that moment got the film's picture
// only with the next frame decoded, so a paused or stalled film stayed black. The main pane
// shows the portal's films and composites, about 70 MiB more than drawing by the processor
// (PSS, as bench/startup_report.py measures it); without a GPU the engine composites by the
// processor too (Mesa's software GL). The welcome page, a splash of a few seconds, shows no
// film and keeps the quicker first paint of drawing by the processor.
constexpr std::array<ControlId, 1> CompositingPanes = {ControlId::MainBrowser};

void ApplyEngineSettings(WebKitSettings* settings, ControlId pane) {
    for (const EngineSetting& setting : EngineSettings) {
        assert(g_object_class_find_property(G_OBJECT_GET_CLASS(settings), setting.property) &&
               "a setting the engine knows");
        g_object_set(settings, setting.property, setting.value, nullptr);
    }
    if (!DrawnByProcessor(pane))
        webkit_settings_set_hardware_acceleration_policy(
            settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
}

// A pane's background before its page has loaded, and after.
constexpr GdkRGBA Black = {0, 0, 0, 1};
constexpr GdkRGBA White = {1, 1, 1, 1};

// Windows opened empty that may wait at once for their address; a page that opens more is
// refused them (the engine lets a page open windows only in answer to a click).
constexpr std::size_t MaximumBlankWindows = 4;

// Three reloads a minute for a page whose web process ends on its own.
constexpr std::size_t MaximumReloads = 3;
constexpr gint64 ReloadPeriod = 60 * G_USEC_PER_SEC;

// The program's own page in a pane, for a page that stopped or whose server cannot be
// reached: a line of text and, in row 1 of the page, the link that loads the page again.
constexpr char OwnPage[] =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%s</title></head>"
    "<body style=\"margin:0;background:#101820;color:#e8e8e8;font-family:sans-serif\">"
    "<p style=\"position:absolute;left:20px;top:20px;margin:0;line-height:40px\">%s</p>"
    "<a href=\"%s\" style=\"position:absolute;left:20px;top:70px;width:400px;height:40px;"
    "line-height:40px;background:#3a6ea5;color:#fff;text-decoration:none\">%s</a>"
    "</body></html>";

// The engine draws a view's page only once the view is on the screen, and its draw as the
// view is mapped comes before the page's picture: it leaves what was there (the window's
// black, or a pane below). The picture comes with the next draw, 20 ms to well over a
// second later (a compositing pane's first frame; measured with bench/startup_report.py).
constexpr int DrawsToFirstPicture = 2;

void RunPaneCommand(WebKitWebView* view, PaneCommand command) {
    const double zoom = webkit_web_view_get_zoom_level(view);
    switch (command) {
        case PaneCommand::Reload:
            return webkit_web_view_reload(view);
        case PaneCommand::Back:
            return webkit_web_view_go_back(view);
        case PaneCommand::Forward:
            return webkit_web_view_go_forward(view);
        case PaneCommand::ZoomIn:
            return webkit_web_view_set_zoom_level(view, NextZoom(zoom, true));
        case PaneCommand::ZoomOut:
            return webkit_web_view_set_zoom_level(view, NextZoom(zoom, false));
        case PaneCommand::ZoomReset:
            return webkit_web_view_set_zoom_level(view, 1.0);
    }
}

}  // namespace

bool DrawnByProcessor(ControlId pane) {
    return std::ranges::find(CompositingPanes, pane) == CompositingPanes.end();
}

WebPane::WebPane(WebSession& session, ControlId id, const std::string& address, Reports reports,
                 FirstLoad first)
    : session_(session),
      reports_(std::move(reports)),
      reloads_(MaximumReloads, ReloadPeriod),
      address_(address) {
    // The portal's pages start their music themselves, as they did in the old browser.
    WebKitWebsitePolicies* policies =
        webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
    view_ = WEBKIT_WEB_VIEW(
        g_object_ref_sink(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", session_.Context(),
                                       "website-policies", policies, nullptr)));
    g_object_unref(policies);
    ApplyEngineSettings(webkit_web_view_get_settings(view_), id);
    session_.Watch(view_);
    Connect();
    // Black, as the window around it, until the page has loaded: what shows before the page
    // paints is then the window's own black, not a white flash. A page that sets no
    // background of its own gets the engine's white once it has loaded.
    webkit_web_view_set_background_color(view_, &Black);
    if (first == FirstLoad::AtOnce) Load();
}

void WebPane::Load() {
    if (address_.empty()) return;
    webkit_web_view_load_uri(view_, std::exchange(address_, {}).c_str());
}

void WebPane::WhenFirstLoadEnded(std::function<void()> ended) {
    whenFirstLoadEnded_ = std::move(ended);
    if (whenFirstLoadEnded_ && firstLoadEnded_) std::exchange(whenFirstLoadEnded_, {})();
}

void WebPane::Connect() {
    g_signal_connect(view_, "decide-policy", G_CALLBACK(OnPolicy), this);
    g_signal_connect(view_, "load-failed", G_CALLBACK(OnLoadFailed), this);
    g_signal_connect(view_, "create", G_CALLBACK(OnCreate), this);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(OnProcessEnded), this);
    g_signal_connect(view_, "key-press-event", G_CALLBACK(OnKey), this);
    g_signal_connect(view_, "button-press-event", G_CALLBACK(OnButton), this);
    g_signal_connect(view_, "scroll-event", G_CALLBACK(OnScroll), this);
    g_signal_connect(view_, "context-menu", G_CALLBACK(OnContextMenu), this);
    g_signal_connect(view_, "script-dialog", G_CALLBACK(OnScriptDialog), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(OnLoad), this);
    g_signal_connect(view_, "map", G_CALLBACK(OnMap), this);
    g_signal_connect_after(view_, "draw", G_CALLBACK(OnDraw), this);
    g_signal_connect(view_, "enter-fullscreen", G_CALLBACK(OnFullscreen), this);
    g_signal_connect(view_, "leave-fullscreen", G_CALLBACK(OnLeaveFullscreen), this);
    g_signal_connect(view_, "authenticate", G_CALLBACK(OnAuthenticate), this);
}

void WebPane::Disconnect() {
    g_signal_handlers_disconnect_by_data(view_, this);
    WatchNetwork(false);
    if (retrySource_ != 0) g_source_remove(retrySource_);
    retrySource_ = 0;
    if (deadlineSource_ != 0) g_source_remove(deadlineSource_);
    deadlineSource_ = 0;
    dialogs_.clear();
    blankWindows_.clear();
    pageDrawn_ = nullptr;
    whenFirstLoadEnded_ = nullptr;
    whenPictured_ = nullptr;
}

WebPane::~WebPane() {
    Disconnect();
    session_.Unwatch(view_);
    // A web process busy in a page's endless script would not notice that its view has gone.
    webkit_web_view_terminate_web_process(view_);
    gtk_widget_destroy(GTK_WIDGET(view_));
    g_object_unref(view_);
}

void WebPane::Retire() { Disconnect(); }

GtkWindow* WebPane::Parent() const {
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view_));
    // A pane still drawn off the window (web_panes.cpp) belongs to the window all the same.
    if (GTK_IS_OFFSCREEN_WINDOW(top)) return session_.Window();
    return gtk_widget_is_toplevel(top) ? GTK_WINDOW(top) : nullptr;
}

gboolean WebPane::OnPolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                           WebKitPolicyDecisionType type, gpointer self) {
    auto* pane = static_cast<WebPane*>(self);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        pane->reports_.navigates();
        return FALSE;  // the engine's own decision goes on
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        // A link with a target of its own: the page stays, the address goes to the desktop.
        // An empty one is made (see OnCreate) and waits for its address.
        const char* address = NavigationAddress(decision);
        if (IsBlankAddress(address)) return FALSE;
        pane->session_.OpenNewWindow(address);
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        // A page the pane cannot show is saved instead of being dropped; attachments the
        // engine already sends to the download on its own.
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        if (webkit_response_policy_decision_is_main_frame_main_resource(response) &&
            !webkit_response_policy_decision_is_mime_type_supported(response)) {
            webkit_policy_decision_download(decision);
            return TRUE;
        }
    }
    return FALSE;
}

// window.open after a click, and the engine's "open in new window": no view is made, the
// address goes to the desktop instead. A window opened empty gets a view that is never
// shown, and its address goes to the desktop once the page sends it somewhere.
GtkWidget* WebPane::OnCreate(WebKitWebView* view, WebKitNavigationAction* action, gpointer self) {
    auto* pane = static_cast<WebPane*>(self);
    const char* address = NavigationAddress(action);
    if (!IsBlankAddress(address)) {
        pane->session_.OpenNewWindow(address);
        return nullptr;
    }
    if (pane->blankWindows_.size() >= MaximumBlankWindows) return nullptr;
    pane->blankWindows_.push_back(
        std::make_unique<BlankWindow>(view, [pane](BlankWindow& window, const std::string& sent) {
            Erase(pane->blankWindows_, window);
            if (!sent.empty()) pane->session_.OpenNewWindow(sent.c_str());
        }));
    return pane->blankWindows_.back()->Widget();
}

// The browser's keys come before the page's: a page cannot keep the user from reloading it.
gboolean WebPane::OnKey(GtkWidget* view, GdkEventKey* event, gpointer) {
    const std::optional<PaneCommand> command = PaneCommandForKey(event->state, event->keyval);
    if (command) RunPaneCommand(WEBKIT_WEB_VIEW(view), *command);
    return command.has_value();
}

gboolean WebPane::OnButton(GtkWidget* view, GdkEventButton* event, gpointer) {
    if (event->type != GDK_BUTTON_PRESS) return FALSE;
    const std::optional<PaneCommand> command = PaneCommandForButton(event->button);
    if (command) RunPaneCommand(WEBKIT_WEB_VIEW(view), *command);
    return command.has_value();
}

// Ctrl with the wheel zooms, one step a notch; without Ctrl the page scrolls.
gboolean WebPane::OnScroll(GtkWidget* view, GdkEventScroll* event, gpointer) {
    if (!WheelZooms(event->state)) return FALSE;
    double dy = 0;
    if (event->direction == GDK_SCROLL_UP) dy = -1;
    if (event->direction == GDK_SCROLL_DOWN) dy = 1;
    if (event->direction == GDK_SCROLL_SMOOTH)
        gdk_event_get_scroll_deltas(reinterpret_cast<GdkEvent*>(event), nullptr, &dy);
    if (dy != 0)
        RunPaneCommand(WEBKIT_WEB_VIEW(view), dy < 0 ? PaneCommand::ZoomIn : PaneCommand::ZoomOut);
    return TRUE;
}

// The engine's menu keeps its items (back, forward, reload, the link's items), less the
// inspector, which is for the portal's developers, not for its users.
gboolean WebPane::OnContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                WebKitHitTestResult*, gpointer) {
    for (GList* item = webkit_context_menu_get_items(menu); item != nullptr;) {
        auto* entry = static_cast<WebKitContextMenuItem*>(item->data);
        item = item->next;
        if (webkit_context_menu_item_get_stock_action(entry) ==
            WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT) {
            webkit_context_menu_remove(menu, entry);
        }
    }
    return FALSE;
}

// A load is committed once its server has begun to answer: it has no deadline any more.
void WebPane::OnLoad(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    auto* pane = static_cast<WebPane*>(self);
    if (event == WEBKIT_LOAD_STARTED) pane->LoadStarted();
    if (event == WEBKIT_LOAD_COMMITTED) pane->committed_ = true;
    if (event == WEBKIT_LOAD_COMMITTED && !pane->ownPage_) {
        pane->retries_.Answered();
        pane->Reschedule();
    }
    if (event == WEBKIT_LOAD_FINISHED) pane->LoadFinished();
}

// The windows that a page opened empty go with it. A load of a page, the user's or the
// program's, is an attempt to reach its server, with a deadline; a page of the program's own
// is not.
void WebPane::LoadStarted() {
    blankWindows_.clear();
    failure_ = LoadFailure::None;
    givingUp_ = false;
    ownPage_ = std::exchange(ownPageNext_, false);
    if (ownPage_) return;
    retries_.Started(g_get_monotonic_time());
    Reschedule();
}

// The engine reports a failed load before its end, and a page that loaded by its end alone.
// A page that loaded ends the wait for the network.
void WebPane::LoadFinished() {
    if (!ownPage_) {
        const gint64 now = g_get_monotonic_time();
        switch (failure_) {
            case LoadFailure::Unreachable:
                retries_.Failed(now);
                WatchNetwork(true);
                break;
            case LoadFailure::Other:
                retries_.Ended(now);
                break;
            case LoadFailure::None:
                retries_.Loaded();
                WatchNetwork(false);
                break;
        }
    }
    // The program's own page follows an unreachable one at once, in colours of its own: the
    // black stays until it has drawn.
    if (failure_ != LoadFailure::Unreachable) webkit_web_view_set_background_color(view_, &White);
    Reschedule();
    firstLoadEnded_ = true;
    if (whenFirstLoadEnded_) std::exchange(whenFirstLoadEnded_, {})();
}

// The engine's own page for a failed load is white and has no way back; a page whose server
// cannot be reached (or was given up at its deadline) gets the program's instead, at its
// address, so that a reload, the history and the link lead back to it. Any other failure is
// the engine's to show (a cancelled load or one that became a download shows nothing).
gboolean WebPane::OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* address, GError* error,
                               gpointer self) {
    auto* pane = static_cast<WebPane*>(self);
    if (!ServerUnreachable(error->domain, error->code) && !std::exchange(pane->givingUp_, false)) {
        pane->failure_ = LoadFailure::Other;
        return FALSE;
    }
    pane->failure_ = LoadFailure::Unreachable;
    pane->retryAddress_ = address;
    pane->ShowOwnPage(UnreachablePageTitle, UnreachablePageText, RetryNowText, address);
    return TRUE;
}

// The next attempt, when one waits and no load is in flight; the deadline of the load in
// flight, while its server has not begun to answer.
void WebPane::Reschedule() {
    const auto set = [this](guint& source, std::optional<std::int64_t> at, GSourceFunc call) {
        if (source != 0) g_source_remove(source);
        source = 0;
        if (!at) return;
        const gint64 wait = std::max<gint64>(*at - g_get_monotonic_time(), 0);
        source = g_timeout_add(static_cast<guint>((wait + 999) / 1000), call, this);
    };
    set(retrySource_, retries_.NextAttempt(), OnRetry);
    set(deadlineSource_, retries_.GiveUpAt(), OnDeadline);
}

// A load still in flight goes first (the engine starts a load's successor before it reports
// the end of the one it cancelled); its end sets the next attempt.
gboolean WebPane::OnRetry(gpointer self) {
    auto* pane = static_cast<WebPane*>(self);
    pane->retrySource_ = 0;
    if (webkit_web_view_is_loading(pane->view_)) return G_SOURCE_REMOVE;
    pane->retries_.Started(g_get_monotonic_time());
    webkit_web_view_load_uri(pane->view_, pane->retryAddress_.c_str());
    return G_SOURCE_REMOVE;
}

// The load is stopped; its failure then goes as one whose server cannot be reached.
gboolean WebPane::OnDeadline(gpointer self) {
    auto* pane = static_cast<WebPane*>(self);
    pane->deadlineSource_ = 0;
    pane->givingUp_ = true;
    webkit_web_view_stop_loading(pane->view_);
    return G_SOURCE_REMOVE;
}

// The desktop's word on the network counts only while an attempt waits; the monitor is the
// process's own and outlives the pane. Its property is the word: every monitor notifies it
// when it changes, where "network-changed" is not the same signal from one to the next
// (NetworkManager's monitor sends it only for the kernel's routes, with their availability,
// not for NetworkManager's own word).
void WebPane::WatchNetwork(bool watch) {
    if (watch == (network_ != nullptr)) return;
    if (watch) {
        network_ = g_network_monitor_get_default();
        g_signal_connect(network_, "notify::network-available", G_CALLBACK(OnNetworkAvailable),
                         this);
    } else {
        g_signal_handlers_disconnect_by_data(network_, this);
        network_ = nullptr;
    }
}

void WebPane::OnNetworkAvailable(GObject* monitor, GParamSpec*, gpointer self) {
    if (!g_network_monitor_get_network_available(G_NETWORK_MONITOR(monitor))) return;
    auto* pane = static_cast<WebPane*>(self);
    pane->retries_.NetworkBack(g_get_monotonic_time());
    pane->Reschedule();
}

void WebPane::WhenPageDrawn(std::function<void()> drawn) {
    pageDrawn_ = std::move(drawn);
    if (pageDrawn_ && drawsSinceMapped_ >= DrawsToFirstPicture) std::exchange(pageDrawn_, {})();
}

void WebPane::WhenFirstPictureDrawn(std::function<void()> drawn) {
    whenPictured_ = std::move(drawn);
    if (whenPictured_ && pictured_) std::exchange(whenPictured_, {})();
}

void WebPane::OnMap(GtkWidget*, gpointer self) {
    static_cast<WebPane*>(self)->drawsSinceMapped_ = 0;
}

gboolean WebPane::OnDraw(GtkWidget*, cairo_t*, gpointer self) {
    auto* pane = static_cast<WebPane*>(self);
    if (++pane->drawsSinceMapped_ >= DrawsToFirstPicture && pane->pageDrawn_)
        std::exchange(pane->pageDrawn_, {})();
    pane->pictured_ = pane->pictured_ || pane->committed_;
    if (pane->pictured_ && pane->whenPictured_) std::exchange(pane->whenPictured_, {})();
    return FALSE;
}

// The engine makes the window fullscreen itself; the frame puts the pane over all of it.
gboolean WebPane::OnFullscreen(WebKitWebView*, gpointer self) {
    auto* pane = static_cast<WebPane*>(self);
    pane->fullscreen_ = true;
    pane->reports_.fullscreen(true);
    return FALSE;  // the engine's own: the window goes fullscreen
}

gboolean WebPane::OnLeaveFullscreen(WebKitWebView*, gpointer self) {
    auto* pane = static_cast<WebPane*>(self);
    pane->fullscreen_ = false;
    pane->reports_.fullscreen(false);
    return FALSE;
}

// Ended by the program (the welcome pane going, the window closing) is not a crash; any
// other end is: a crash, the memory limit (the engine's or the program's, memory_watch.h),
// the system's out-of-memory killer.
void WebPane::OnProcessEnded(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                             gpointer self) {
    if (reason != WEBKIT_WEB_PROCESS_TERMINATED_BY_API) static_cast<WebPane*>(self)->Recover();
}

void WebPane::Recover() {
    if (reloads_.Spend(g_get_monotonic_time())) return webkit_web_view_reload(view_);
    ShowOwnPage(StoppedPageTitle, StoppedPageText, ReloadLinkText, webkit_web_view_get_uri(view_));
}

// The link leads back to the page; its address is the page's, so it is escaped before it
// goes into the markup.
void WebPane::ShowOwnPage(const char* title, const char* text, const char* link,
                          const char* address) {
    gchar* escaped = g_markup_escape_text(address != nullptr ? address : "", -1);
    gchar* page = g_strdup_printf(OwnPage, ToUtf8(title).c_str(), ToUtf8(text).c_str(), escaped,
                                  ToUtf8(link).c_str());
    ownPageNext_ = true;
    webkit_web_view_load_alternate_html(view_, page, address, nullptr);
    g_free(page);
    g_free(escaped);
}

// --- The engine's dialogs ------------------------------------------------------------------

PageDialog::Ended WebPane::WhenAnswered() {
    return [this](PageDialog& dialog) { Erase(dialogs_, dialog); };
}

gboolean WebPane::OnScriptDialog(WebKitWebView*, WebKitScriptDialog* script, gpointer self) {
    auto* pane = static_cast<WebPane*>(self);
    pane->dialogs_.push_back(
        std::make_unique<PageDialog>(pane->Parent(), script, pane->WhenAnswered()));
    return TRUE;
}

gboolean WebPane::OnAuthenticate(WebKitWebView*, WebKitAuthenticationRequest* request,
                                 gpointer self) {
    auto* pane = static_cast<WebPane*>(self);
    pane->dialogs_.push_back(
        std::make_unique<PageDialog>(pane->Parent(), request, pane->WhenAnswered()));
    return TRUE;
}

}  // namespace musicbox::gtk
