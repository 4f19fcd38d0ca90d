// The web-browser panes: WebKitGTK views with the old browser's settings, each loading its
// address as soon as it is created, hidden or not, and behaving as a browser's host should.
//
// What a page asks of its host, and where it goes:
//   [x] a new window (a link's own target, window.open after a click, the engine's "open in
//       new window"): the desktop's handler for http, https and mailto; nothing else, not
//       even through a redirect of the server's
//   [x] pop-ups without a click: blocked by the engine, as its default is
//   [x] cookies (SQLite), local storage and cache: kept between runs in the program's own
//       XDG data and cache folders, one session for both panes
//   [x] a page that takes memory without end: its web process is stopped at a limit
//   [x] a web process that crashes or is killed: the page is loaded again, at most three
//       times a minute, then a page of the program's own says so, with a link to try again
//   [x] a browser's keys: reload, back and forward (and the mouse's side buttons), zoom (and
//       Ctrl with the wheel); the engine's context menu without its inspector item
//   [x] a response the pane does not show (an attachment, a type it cannot display): the
//       desktop's save dialog, then a small window with its progress and a Cancel button
//   [x] no white flash: a pane is black, as the window is, until its page has loaded
//   [x] no empty frame at the switch: a destroyed pane's picture stays under the pane shown
//       in its place until that one has had time to draw
//   [x] an element on the whole screen (a film's fullscreen button): the window goes
//       fullscreen and the pane covers all of it; Escape brings the frame back as it was
//   [x] the engine's dialogs as dialogs of the window: alert, confirm, prompt and HTTP
//       authentication here; an upload field's file chooser and printing are the engine's
//       own, which it already gives the window as their parent
#include <glib/gstdio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <memory>
#include <string>
#include <string_view>

#include "frame/host_input.h"
#include "platform/gtk/gbk.h"
#include "platform/gtk/gtk_backend.h"
#include "platform/gtk/web_rules.h"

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

// The program's folder under the XDG data and cache folders.
constexpr char ProgramFolder[] = "marovi-musicbox";
constexpr char CookieFile[] = "cookies.sqlite";

// A web process may use a quarter of the machine's memory, and never more than 2 GiB: the
// portal's heaviest page (a film) keeps well under 1 GiB, two panes run at once during the
// welcome page, and the rest belongs to the desktop. A page that grows beyond it (about
// 100 MB a second for a page that allocates without end) is stopped there and treated as a
// crash, instead of driving the machine into its out-of-memory killer. The engine checks
// every second, so it overshoots by about 100 MB at most; it starts giving memory back at
// half and three quarters of the limit.
constexpr guint MaximumWebProcessMebibytes = 2048;
constexpr guint MinimumWebProcessMebibytes = 512;
struct MemoryPressure {
    double conservative, strict, kill;  // fractions of the limit
    double pollSeconds;
};
constexpr MemoryPressure WebProcessMemory = {0.5, 0.75, 1.0, 1.0};

guint WebProcessMemoryLimit() {
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    const guint64 mebibytes =
        pages > 0 && pageSize > 0 ? static_cast<guint64>(pages) * pageSize / (1024 * 1024) : 0;
    return static_cast<guint>(
        std::clamp<guint64>(mebibytes / 4, MinimumWebProcessMebibytes, MaximumWebProcessMebibytes));
}

// A web process that ends on its own is replaced and its page loaded again; a page that
// brings its process down each time it loads would do so for ever, so after three times in
// a minute the pane shows the program's own page instead and waits for the user.
constexpr std::size_t MaximumReloads = 3;
constexpr gint64 ReloadPeriod = 60 * G_USEC_PER_SEC;

// How long a new window's address is followed before the browser is given it as it is.
constexpr guint NewWindowSeconds = 30;

// The program's page for a pane whose page stopped, in GBK as all of its texts. Row 1 of the
// page is the link that loads the page again.
constexpr char StoppedPageTitle[] = "\xD2\xB3\xC3\xE6\xCD\xA3\xD6\xB9\xC1\xCB";  // 页面停止了
constexpr char StoppedPageText[] =
    "\xB4\xCB\xD2\xB3\xC3\xE6\xD2\xD1\xB6\xE0\xB4\xCE\xCD\xA3\xD6\xB9\xD4\xCB\xD0\xD0"
    "\xA1\xA3";  // 此页面已多次停止运行。
constexpr char ReloadLinkText[] =
    "\xD6\xD8\xD0\xC2\xD4\xD8\xC8\xEB\xB4\xCB\xD2\xB3\xC3\xE6";  // 重新载入此页面
constexpr char StoppedPage[] =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%s</title></head>"
    "<body style=\"margin:0;background:#101820;color:#e8e8e8;font-family:sans-serif\">"
    "<p style=\"position:absolute;left:20px;top:20px;margin:0;line-height:40px\">%s</p>"
    "<a href=\"%s\" style=\"position:absolute;left:20px;top:70px;width:400px;height:40px;"
    "line-height:40px;background:#3a6ea5;color:#fff;text-decoration:none\">%s</a>"
    "</body></html>";

void ApplyEngineSettings(WebKitSettings* settings, ControlId pane) {
    for (const EngineSetting& setting : EngineSettings) {
        assert(g_object_class_find_property(G_OBJECT_GET_CLASS(settings), setting.property) &&
               "a setting the engine knows");
        g_object_set(settings, setting.property, setting.value, nullptr);
    }
    if (std::ranges::find(CompositingPanes, pane) != CompositingPanes.end())
        webkit_settings_set_hardware_acceleration_policy(
            settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
}

// A pane's background before its page has loaded, and after.
constexpr GdkRGBA Black = {0, 0, 0, 1};
constexpr GdkRGBA White = {1, 1, 1, 1};

// How long a destroyed pane's picture stays under the one shown in its place: a pane that
// has loaded while hidden draws its first frame within about 40 ms of being shown (measured
// with bench/startup_report.py), so this leaves it several frames to spare.
constexpr guint RetiringMilliseconds = 250;

// What a key or a mouse button does in a pane, as in a browser.
enum class PaneCommand { Reload, Back, Forward, ZoomIn, ZoomOut, ZoomReset };

struct PaneKey {
    guint modifiers;  // Ctrl and Alt as they must be held; Shift does not count
    guint key;        // lower case
    PaneCommand command;
};

constexpr guint ShortcutModifiers = GDK_CONTROL_MASK | GDK_MOD1_MASK;

constexpr std::array<PaneKey, 11> PaneKeys = {{
    {0, GDK_KEY_F5, PaneCommand::Reload},
    {GDK_CONTROL_MASK, GDK_KEY_r, PaneCommand::Reload},
    {GDK_MOD1_MASK, GDK_KEY_Left, PaneCommand::Back},
    {GDK_MOD1_MASK, GDK_KEY_Right, PaneCommand::Forward},
    {GDK_CONTROL_MASK, GDK_KEY_plus, PaneCommand::ZoomIn},
    {GDK_CONTROL_MASK, GDK_KEY_equal, PaneCommand::ZoomIn},  // plus without Shift
    {GDK_CONTROL_MASK, GDK_KEY_KP_Add, PaneCommand::ZoomIn},
    {GDK_CONTROL_MASK, GDK_KEY_minus, PaneCommand::ZoomOut},
    {GDK_CONTROL_MASK, GDK_KEY_KP_Subtract, PaneCommand::ZoomOut},
    {GDK_CONTROL_MASK, GDK_KEY_0, PaneCommand::ZoomReset},
    {GDK_CONTROL_MASK, GDK_KEY_KP_0, PaneCommand::ZoomReset},
}};

struct PaneButton {
    guint button;
    PaneCommand command;
};

// The mouse's side buttons, as X numbers them.
constexpr std::array<PaneButton, 2> PaneButtons = {{
    {8, PaneCommand::Back},
    {9, PaneCommand::Forward},
}};

// The zoom steps that Ctrl+plus and Ctrl+minus walk, as browsers offer them.
constexpr std::array<double, 13> ZoomLevels = {0.3, 0.5,  0.67, 0.8, 0.9, 1.0, 1.1,
                                               1.2, 1.33, 1.5,  1.7, 2.0, 3.0};

double NextZoom(double current, bool larger) {
    constexpr double Slack = 0.01;
    if (larger) {
        const auto next =
            std::ranges::find_if(ZoomLevels, [&](double z) { return z > current + Slack; });
        return next != ZoomLevels.end() ? *next : ZoomLevels.back();
    }
    const auto next = std::ranges::find_if(ZoomLevels.rbegin(), ZoomLevels.rend(),
                                           [&](double z) { return z < current - Slack; });
    return next != ZoomLevels.rend() ? *next : ZoomLevels.front();
}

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

// The texts of the download windows, in GBK as all of the program's texts.
constexpr char SaveAsTitle[] = "\xC1\xED\xB4\xE6\xCE\xAA";                  // 另存为
constexpr char SaveText[] = "\xB1\xA3\xB4\xE6";                             // 保存
constexpr char CancelText[] = "\xC8\xA1\xCF\xFB";                           // 取消
constexpr char DownloadingTitle[] = "\xD5\xFD\xD4\xDA\xCF\xC2\xD4\xD8";     // 正在下载
constexpr char DownloadedText[] = "\xCF\xC2\xD4\xD8\xCD\xEA\xB3\xC9";       // 下载完成
constexpr char SavedToText[] = "\xD2\xD1\xB1\xA3\xB4\xE6\xB5\xBD\xA3\xBA";  // 已保存到：
constexpr char DownloadFailedText[] = "\xCF\xC2\xD4\xD8\xCA\xA7\xB0\xDC";   // 下载失败
constexpr char UserNameText[] = "\xD3\xC3\xBB\xA7\xC3\xFB";                 // 用户名
constexpr char PasswordText[] = "\xC3\xDC\xC2\xEB";                         // 密码

// Drops our reference once the running signal has returned.
void ReleaseWhenIdle(gpointer object) {
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE, +[](gpointer) { return G_SOURCE_REMOVE; }, object, g_object_unref);
}

std::string FolderForDownloads() {
    const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    return folder != nullptr ? folder : g_get_home_dir();
}

}  // namespace

GtkWidget* GtkBackend::CreateWebPane(ControlId id, const std::string& address) {
    // The portal's pages start their music themselves, as they did in the old browser.
    WebKitWebsitePolicies* policies =
        webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
    WebKitWebView* view = WEBKIT_WEB_VIEW(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", WebContext(), "website-policies", policies, nullptr));
    g_object_unref(policies);
    ApplyEngineSettings(webkit_web_view_get_settings(view), id);

    gpointer data = CallbackFor(id);
    g_signal_connect(view, "decide-policy", G_CALLBACK(OnPanePolicy), data);
    g_signal_connect(view, "create", G_CALLBACK(OnPaneCreate), data);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(OnWebProcessEnded), data);
    g_signal_connect(view, "key-press-event", G_CALLBACK(OnPaneKey), data);
    g_signal_connect(view, "button-press-event", G_CALLBACK(OnPaneButton), data);
    g_signal_connect(view, "scroll-event", G_CALLBACK(OnPaneScroll), data);
    g_signal_connect(view, "context-menu", G_CALLBACK(OnPaneContextMenu), data);
    g_signal_connect(view, "script-dialog", G_CALLBACK(OnScriptDialog), data);
    g_signal_connect(view, "load-changed", G_CALLBACK(OnPaneLoad), data);
    g_signal_connect(view, "enter-fullscreen", G_CALLBACK(OnPaneFullscreen), data);
    g_signal_connect(view, "leave-fullscreen", G_CALLBACK(OnPaneLeaveFullscreen), data);
    g_signal_connect(view, "authenticate", G_CALLBACK(OnAuthenticate), data);
    // Black, as the window around it, until the page has loaded: what shows before the page
    // paints is then the window's own black, not a white flash. A page that sets no
    // background of its own gets the engine's white once it has loaded.
    webkit_web_view_set_background_color(view, &Black);
    webkit_web_view_load_uri(view, address.c_str());
    return GTK_WIDGET(view);
}

gboolean GtkBackend::OnPanePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                  WebKitPolicyDecisionType type, gpointer user) {
    auto* d = static_cast<CallbackData*>(user);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        d->backend->input_->InputBeforeNavigate(d->id);
        return FALSE;  // the engine's own decision goes on
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        // A link with a target of its own: the page stays, the address goes to the desktop.
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        d->backend->OpenNewWindow(
            webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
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
// address goes to the desktop instead.
GtkWidget* GtkBackend::OnPaneCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer user) {
    auto* d = static_cast<CallbackData*>(user);
    d->backend->OpenNewWindow(
        webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
    return nullptr;
}

// The browser's keys come before the page's: a page cannot keep the user from reloading it.
gboolean GtkBackend::OnPaneKey(GtkWidget* view, GdkEventKey* event, gpointer) {
    const guint modifiers = event->state & ShortcutModifiers;
    const guint key = gdk_keyval_to_lower(event->keyval);
    for (const PaneKey& binding : PaneKeys) {
        if (binding.key == key && binding.modifiers == modifiers) {
            RunPaneCommand(WEBKIT_WEB_VIEW(view), binding.command);
            return TRUE;
        }
    }
    return FALSE;
}

gboolean GtkBackend::OnPaneButton(GtkWidget* view, GdkEventButton* event, gpointer) {
    if (event->type != GDK_BUTTON_PRESS) return FALSE;
    for (const PaneButton& binding : PaneButtons) {
        if (binding.button == event->button) {
            RunPaneCommand(WEBKIT_WEB_VIEW(view), binding.command);
            return TRUE;
        }
    }
    return FALSE;
}

// Ctrl with the wheel zooms, one step a notch; without Ctrl the page scrolls.
gboolean GtkBackend::OnPaneScroll(GtkWidget* view, GdkEventScroll* event, gpointer) {
    if ((event->state & ShortcutModifiers) != GDK_CONTROL_MASK) return FALSE;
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
gboolean GtkBackend::OnPaneContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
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

// For the program the pane is gone at once: no signal of ours reaches it and nothing
// addresses it. On screen its last picture stays below the pane shown in its place (the
// form stacks the main pane above the welcome pane) until that one has drawn its page, so
// that the switch never shows a frame with neither; then its web process ends and the
// view goes.
void GtkBackend::RetireWebPane(Control& c) {
    FinishRetiring();
    g_signal_handlers_disconnect_by_data(c.widget, CallbackFor(c.row->id));
    retiringPane_ = GTK_WIDGET(g_object_ref(c.widget));
    c.widget = nullptr;
    retiringSource_ = g_timeout_add(
        RetiringMilliseconds,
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
    EndWebProcess(retiringPane_);
    gtk_widget_destroy(retiringPane_);
    g_object_unref(retiringPane_);
    retiringPane_ = nullptr;
}

// The engine makes the window fullscreen itself; the pane, which the frame's strips and
// buttons lie over, is put over the whole window and above them. The layout's writes while
// the window is fullscreen are kept by the host and applied when the film leaves.
gboolean GtkBackend::OnPaneFullscreen(WebKitWebView* view, gpointer user) {
    auto* d = static_cast<CallbackData*>(user);
    GtkBackend* self = d->backend;
    self->fullscreenPane_ = d->id;
    GdkRectangle screen{};
    gdk_monitor_get_geometry(
        gdk_display_get_monitor_at_window(gtk_widget_get_display(self->window_),
                                          gtk_widget_get_window(self->window_)),
        &screen);
    gtk_layout_move(GTK_LAYOUT(self->layout_), GTK_WIDGET(view), 0, 0);
    gtk_widget_set_size_request(GTK_WIDGET(view), screen.width, screen.height);
    self->ShowFrameOverFullscreen(d->id, false);
    return FALSE;  // the engine's own: the window goes fullscreen
}

gboolean GtkBackend::OnPaneLeaveFullscreen(WebKitWebView*, gpointer user) {
    auto* d = static_cast<CallbackData*>(user);
    GtkBackend* self = d->backend;
    self->fullscreenPane_.reset();
    self->ShowFrameOverFullscreen(d->id, true);
    self->PlaceControl(d->id, self->input_->Placement(d->id));
    self->Restack();
    return FALSE;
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

void GtkBackend::OnPaneLoad(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
    if (event == WEBKIT_LOAD_FINISHED) webkit_web_view_set_background_color(view, &White);
}

// Ended by the program (the welcome pane going, the window closing) is not a crash; any
// other end is: a crash, the engine's memory limit, the system's out-of-memory killer.
void GtkBackend::OnWebProcessEnded(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                   gpointer user) {
    auto* d = static_cast<CallbackData*>(user);
    if (reason != WEBKIT_WEB_PROCESS_TERMINATED_BY_API) d->backend->RecoverPane(d->id, view);
}

void GtkBackend::RecoverPane(ControlId id, WebKitWebView* view) {
    std::vector<gint64>& crashes = webProcessCrashes_[static_cast<std::size_t>(Index(id))];
    const gint64 now = g_get_monotonic_time();
    std::erase_if(crashes, [now](gint64 at) { return now - at >= ReloadPeriod; });
    crashes.push_back(now);
    if (crashes.size() <= MaximumReloads) return webkit_web_view_reload(view);

    // The link leads back to the page that stopped; its address is the page's, so it is
    // escaped before it goes into the markup.
    const char* uri = webkit_web_view_get_uri(view);
    gchar* link = g_markup_escape_text(uri != nullptr ? uri : "", -1);
    gchar* page =
        g_strdup_printf(StoppedPage, ToUtf8(StoppedPageTitle).c_str(),
                        ToUtf8(StoppedPageText).c_str(), link, ToUtf8(ReloadLinkText).c_str());
    webkit_web_view_load_alternate_html(view, page, uri, nullptr);
    g_free(page);
    g_free(link);
}

// Made with the first pane and kept until the backend goes: both panes share one session, as
// the tabs of a browser do, so that what the user did in one is known to the other.
WebKitWebContext* GtkBackend::WebContext() {
    if (webContext_ != nullptr) return webContext_;
    gchar* data = g_build_filename(g_get_user_data_dir(), ProgramFolder, nullptr);
    gchar* cache = g_build_filename(g_get_user_cache_dir(), ProgramFolder, nullptr);
    gchar* cookies = g_build_filename(data, CookieFile, nullptr);
    WebKitWebsiteDataManager* manager = WEBKIT_WEBSITE_DATA_MANAGER(
        g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", data,
                     "base-cache-directory", cache, nullptr));
    // SQLite, so that two copies of the program running at once each add their own rows to
    // the store instead of the last one to end writing the whole file over the other's.
    webkit_cookie_manager_set_persistent_storage(
        webkit_website_data_manager_get_cookie_manager(manager), cookies,
        WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);

    WebKitMemoryPressureSettings* memory = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(memory, WebProcessMemoryLimit());
    // The strict threshold first: the conservative one must stay below it.
    webkit_memory_pressure_settings_set_strict_threshold(memory, WebProcessMemory.strict);
    webkit_memory_pressure_settings_set_conservative_threshold(memory,
                                                               WebProcessMemory.conservative);
    webkit_memory_pressure_settings_set_kill_threshold(memory, WebProcessMemory.kill);
    webkit_memory_pressure_settings_set_poll_interval(memory, WebProcessMemory.pollSeconds);

    webContext_ =
        WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager,
                                        "memory-pressure-settings", memory, nullptr));
    g_signal_connect(webContext_, "download-started", G_CALLBACK(OnDownloadStarted), this);
    webkit_memory_pressure_settings_free(memory);
    g_object_unref(manager);
    g_free(cookies);
    g_free(cache);
    g_free(data);
    return webContext_;
}

void GtkBackend::ReleaseWebContext() {
    while (!questions_.empty()) EndQuestion(questions_.back().get(), false);
    while (!newWindows_.empty()) EndNewWindow(newWindows_.back().get(), std::string());
    // Downloads still running end with the program, their partial files removed.
    while (!downloads_.empty()) {
        Download* d = downloads_.back().get();
        g_signal_handlers_disconnect_by_data(d->download, d);
        webkit_download_cancel(d->download);
        d->failed = d->cancelled = true;
        EndDownload(d);
    }
    if (webContext_ == nullptr) return;
    g_signal_handlers_disconnect_by_data(webContext_, this);
    g_object_unref(webContext_);
    webContext_ = nullptr;
}

// --- Downloads ---------------------------------------------------------------------------

void GtkBackend::OnDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer user) {
    auto* self = static_cast<GtkBackend*>(user);
    auto d = std::make_unique<Download>();
    d->backend = self;
    d->download = WEBKIT_DOWNLOAD(g_object_ref(download));
    g_signal_connect(download, "decide-destination", G_CALLBACK(OnDecideDestination), d.get());
    g_signal_connect(download, "received-data", G_CALLBACK(OnDownloadProgress), d.get());
    g_signal_connect(download, "failed", G_CALLBACK(OnDownloadFailed), d.get());
    g_signal_connect(download, "finished", G_CALLBACK(OnDownloadFinished), d.get());
    self->downloads_.push_back(std::move(d));
}

// The engine holds the transfer until a place is chosen: nothing is written before.
gboolean GtkBackend::OnDecideDestination(WebKitDownload*, gchar* suggested, gpointer user) {
    auto* d = static_cast<Download*>(user);
    GtkBackend* self = d->backend;
    d->chooser = gtk_file_chooser_native_new(
        ToUtf8(SaveAsTitle).c_str(), self->window_ != nullptr ? GTK_WINDOW(self->window_) : nullptr,
        GTK_FILE_CHOOSER_ACTION_SAVE, ToUtf8(SaveText).c_str(), ToUtf8(CancelText).c_str());
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(d->chooser);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_file_chooser_set_current_folder(chooser, FolderForDownloads().c_str());
    gtk_file_chooser_set_current_name(chooser, PlainFileName(suggested).c_str());
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(d->chooser), TRUE);
    g_signal_connect(d->chooser, "response", G_CALLBACK(OnSaveChosen), d);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(d->chooser));
    return TRUE;
}

void GtkBackend::OnSaveChosen(GtkNativeDialog* dialog, gint response, gpointer user) {
    auto* d = static_cast<Download*>(user);
    gchar* file = response == GTK_RESPONSE_ACCEPT
                      ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))
                      : nullptr;
    if (file == nullptr) {
        d->cancelled = true;
        return webkit_download_cancel(d->download);
    }
    gchar* uri = g_filename_to_uri(file, nullptr, nullptr);
    d->file = file;
    // The dialog has asked before a file is overwritten.
    webkit_download_set_allow_overwrite(d->download, TRUE);
    webkit_download_set_destination(d->download, uri);
    g_free(uri);
    g_free(file);
    d->backend->ShowDownloadProgress(*d);
}

void GtkBackend::ShowDownloadProgress(Download& d) {
    // A dialog, not a bare window: it takes the desktop's dialog colours, not the main
    // window's black.
    d.window = gtk_dialog_new();
    GtkWindow* window = GTK_WINDOW(d.window);
    gtk_window_set_title(window, ToUtf8(DownloadingTitle).c_str());
    if (window_ != nullptr) gtk_window_set_transient_for(window, GTK_WINDOW(window_));
    gtk_window_set_resizable(window, FALSE);
    gtk_window_set_default_size(window, 360, -1);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    gtk_container_set_border_width(GTK_CONTAINER(box), 12);
    gchar* name = g_filename_display_basename(d.file.c_str());
    GtkWidget* label = gtk_label_new(name);
    g_free(name);
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_MIDDLE);
    d.progress = gtk_progress_bar_new();
    gtk_progress_bar_set_show_text(GTK_PROGRESS_BAR(d.progress), TRUE);
    d.cancel = gtk_button_new_with_label(ToUtf8(CancelText).c_str());
    // Closing the window is a Cancel too.
    g_signal_connect(d.cancel, "clicked", G_CALLBACK(+[](GtkButton*, gpointer user) {
                         CancelDownload(static_cast<Download*>(user));
                     }),
                     &d);
    g_signal_connect(d.window, "delete-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer user) -> gboolean {
                         CancelDownload(static_cast<Download*>(user));
                         return TRUE;
                     }),
                     &d);
    gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), d.progress, FALSE, FALSE, 0);
    gtk_box_pack_end(GTK_BOX(box), d.cancel, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(d.window))), box, TRUE, TRUE,
                       0);
    gtk_widget_show_all(d.window);
}

void GtkBackend::CancelDownload(Download* d) {
    d->cancelled = true;
    webkit_download_cancel(d->download);
}

void GtkBackend::OnDownloadProgress(WebKitDownload* download, guint64, gpointer user) {
    auto* d = static_cast<Download*>(user);
    if (d->progress == nullptr) return;
    gchar* size = g_format_size(webkit_download_get_received_data_length(download));
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(d->progress),
                                  webkit_download_get_estimated_progress(download));
    gtk_progress_bar_set_text(GTK_PROGRESS_BAR(d->progress), size);
    g_free(size);
}

void GtkBackend::OnDownloadFailed(WebKitDownload*, GError*, gpointer user) {
    static_cast<Download*>(user)->failed = true;
}

void GtkBackend::OnDownloadFinished(WebKitDownload*, gpointer user) {
    auto* d = static_cast<Download*>(user);
    d->backend->EndDownload(d);
}

// The user hears how it ended, except after their own Cancel; a download that did not end
// whole leaves nothing behind.
void GtkBackend::EndDownload(Download* d) {
    if (!d->failed && !d->file.empty()) {
        gchar* shown = g_filename_display_name(d->file.c_str());
        Tell(GTK_MESSAGE_INFO, ToUtf8(DownloadedText), ToUtf8(SavedToText) + shown);
        g_free(shown);
    } else if (d->failed && !d->cancelled) {
        Tell(GTK_MESSAGE_ERROR, ToUtf8(DownloadFailedText), std::string());
    }
    g_signal_handlers_disconnect_by_data(d->download, d);
    if (d->failed && !d->file.empty()) g_remove(d->file.c_str());
    if (d->window != nullptr) {
        g_signal_handlers_disconnect_by_data(d->cancel, d);
        g_signal_handlers_disconnect_by_data(d->window, d);
        gtk_widget_destroy(d->window);
    }
    // The engine, or the save dialog, may still be inside the signal that brought us here:
    // they are let go of once it has returned.
    if (d->chooser != nullptr) {
        g_signal_handlers_disconnect_by_data(d->chooser, d);
        gtk_native_dialog_hide(GTK_NATIVE_DIALOG(d->chooser));
        ReleaseWhenIdle(d->chooser);
    }
    ReleaseWhenIdle(d->download);
    std::erase_if(downloads_,
                  [d](const std::unique_ptr<Download>& each) { return each.get() == d; });
}

// --- The engine's dialogs ------------------------------------------------------------------

// The page waits for the answer while the program goes on: its timers, the other pane.
GtkBackend::PageQuestion& GtkBackend::Ask(GtkMessageType type, GtkButtonsType buttons,
                                          const std::string& text) {
    auto question = std::make_unique<PageQuestion>();
    question->backend = this;
    question->dialog = gtk_message_dialog_new(window_ != nullptr ? GTK_WINDOW(window_) : nullptr,
                                              GTK_DIALOG_MODAL, type, buttons, "%s", text.c_str());
    // Titled as the window is: the dialog speaks for the page in it.
    if (window_ != nullptr) {
        gtk_window_set_title(GTK_WINDOW(question->dialog),
                             gtk_window_get_title(GTK_WINDOW(window_)));
    }
    g_signal_connect(question->dialog, "response", G_CALLBACK(OnQuestionAnswered), question.get());
    questions_.push_back(std::move(question));
    return *questions_.back();
}

gboolean GtkBackend::OnScriptDialog(WebKitWebView*, WebKitScriptDialog* script, gpointer user) {
    GtkBackend* self = static_cast<CallbackData*>(user)->backend;
    const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(script);
    const bool alert = type == WEBKIT_SCRIPT_DIALOG_ALERT;
    PageQuestion& question = self->Ask(alert ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION,
                                       alert ? GTK_BUTTONS_OK : GTK_BUTTONS_OK_CANCEL,
                                       webkit_script_dialog_get_message(script));
    question.script = webkit_script_dialog_ref(script);
    if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
        question.name = gtk_entry_new();
        gtk_entry_set_text(GTK_ENTRY(question.name),
                           webkit_script_dialog_prompt_get_default_text(script));
        gtk_entry_set_activates_default(GTK_ENTRY(question.name), TRUE);
        gtk_box_pack_end(
            GTK_BOX(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(question.dialog))),
            question.name, FALSE, FALSE, 0);
    }
    gtk_dialog_set_default_response(GTK_DIALOG(question.dialog), GTK_RESPONSE_OK);
    gtk_widget_show_all(question.dialog);
    return TRUE;
}

gboolean GtkBackend::OnAuthenticate(WebKitWebView*, WebKitAuthenticationRequest* request,
                                    gpointer user) {
    GtkBackend* self = static_cast<CallbackData*>(user)->backend;
    const gchar* realm = webkit_authentication_request_get_realm(request);
    gchar* text = g_strdup_printf("%s:%u  %s", webkit_authentication_request_get_host(request),
                                  webkit_authentication_request_get_port(request),
                                  realm != nullptr ? realm : "");
    PageQuestion& question = self->Ask(GTK_MESSAGE_QUESTION, GTK_BUTTONS_OK_CANCEL, text);
    g_free(text);
    question.authentication = WEBKIT_AUTHENTICATION_REQUEST(g_object_ref(request));
    GtkWidget* grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), 6);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 6);
    question.name = gtk_entry_new();
    question.password = gtk_entry_new();
    gtk_entry_set_visibility(GTK_ENTRY(question.password), FALSE);
    gtk_entry_set_activates_default(GTK_ENTRY(question.password), TRUE);
    gtk_grid_attach(GTK_GRID(grid), gtk_label_new(ToUtf8(UserNameText).c_str()), 0, 0, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), question.name, 1, 0, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), gtk_label_new(ToUtf8(PasswordText).c_str()), 0, 1, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), question.password, 1, 1, 1, 1);
    gtk_box_pack_end(
        GTK_BOX(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(question.dialog))), grid,
        FALSE, FALSE, 0);
    // The engine gives up on the request when the page goes: so does the dialog.
    g_signal_connect(request, "cancelled",
                     G_CALLBACK(+[](WebKitAuthenticationRequest*, gpointer user) {
                         auto* question = static_cast<PageQuestion*>(user);
                         g_signal_handlers_disconnect_by_data(question->authentication, question);
                         ReleaseWhenIdle(question->authentication);
                         question->authentication = nullptr;  // answered already
                         question->backend->EndQuestion(question, false);
                     }),
                     &question);
    gtk_dialog_set_default_response(GTK_DIALOG(question.dialog), GTK_RESPONSE_OK);
    gtk_widget_show_all(question.dialog);
    return TRUE;
}

void GtkBackend::OnQuestionAnswered(GtkDialog*, gint response, gpointer user) {
    auto* question = static_cast<PageQuestion*>(user);
    question->backend->EndQuestion(question, response == GTK_RESPONSE_OK);
}

// The page gets its answer (a refusal when the program ends first), and the dialog goes.
void GtkBackend::EndQuestion(PageQuestion* question, bool accepted) {
    if (WebKitScriptDialog* script = question->script) {
        const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(script);
        if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM ||
            type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM)
            webkit_script_dialog_confirm_set_confirmed(script, accepted);
        if (type == WEBKIT_SCRIPT_DIALOG_PROMPT)
            webkit_script_dialog_prompt_set_text(
                script, accepted ? gtk_entry_get_text(GTK_ENTRY(question->name)) : nullptr);
        webkit_script_dialog_close(script);
        webkit_script_dialog_unref(script);
    }
    if (WebKitAuthenticationRequest* request = question->authentication) {
        g_signal_handlers_disconnect_by_data(request, question);
        if (accepted) {
            WebKitCredential* credential =
                webkit_credential_new(gtk_entry_get_text(GTK_ENTRY(question->name)),
                                      gtk_entry_get_text(GTK_ENTRY(question->password)),
                                      WEBKIT_CREDENTIAL_PERSISTENCE_FOR_SESSION);
            webkit_authentication_request_authenticate(request, credential);
            webkit_credential_free(credential);
        } else {
            webkit_authentication_request_cancel(request);
        }
        ReleaseWhenIdle(request);
    }
    g_signal_handlers_disconnect_by_data(question->dialog, question);
    gtk_widget_destroy(question->dialog);
    std::erase_if(questions_, [question](const std::unique_ptr<PageQuestion>& each) {
        return each.get() == question;
    });
}

// A message about something that has happened, above the window; it goes when answered.
void GtkBackend::Tell(GtkMessageType type, const std::string& text, const std::string& detail) {
    GtkWidget* dialog = gtk_message_dialog_new(window_ != nullptr ? GTK_WINDOW(window_) : nullptr,
                                               GTK_DIALOG_DESTROY_WITH_PARENT, type, GTK_BUTTONS_OK,
                                               "%s", text.c_str());
    if (!detail.empty())
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", detail.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), text.c_str());
    g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    gtk_widget_show(dialog);
}

// --- New windows ---------------------------------------------------------------------------

// A mail address goes to the mail program at once. A web address is asked for first, and
// followed through its server's redirects: a redirect to a local file or to a program's
// scheme must reach the desktop no more than such an address itself would. What the browser
// is given is the page's own address, with its fragment, and the browser follows the
// redirects again with its own session; the server therefore sees each address of the way
// twice, once from here and once from the browser.
void GtkBackend::OpenNewWindow(const char* address) {
    switch (KindOfNewWindowAddress(address)) {
        case NewWindowAddress::Refused:
            return;
        case NewWindowAddress::Mail:
            OpenUri(address);
            return;
        case NewWindowAddress::Web:
            break;
    }
    newWindows_.push_back(std::make_unique<NewWindow>());
    NewWindow* window = newWindows_.back().get();
    window->backend = this;
    window->address = address;
    window->view = WEBKIT_WEB_VIEW(g_object_ref_sink(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", WebContext(), nullptr)));
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(window->view),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    g_signal_connect(window->view, "decide-policy", G_CALLBACK(OnNewWindowPolicy), window);
    // A server that asks for a name and password answers all the same: the browser asks.
    g_signal_connect(
        window->view, "authenticate",
        G_CALLBACK(+[](WebKitWebView*, WebKitAuthenticationRequest* request, gpointer) -> gboolean {
            webkit_authentication_request_authenticate(request, nullptr);
            return TRUE;
        }),
        window);
    // The server could not be reached (no network, a name that does not resolve, a refused
    // connection): the browser is given the address and tells the user in its own words.
    g_signal_connect(window->view, "load-failed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, gchar* failing, GError*,
                                    gpointer user) -> gboolean {
                         auto* window = static_cast<NewWindow*>(user);
                         const bool web = KindOfNewWindowAddress(failing) == NewWindowAddress::Web;
                         window->backend->EndNewWindow(window,
                                                       web ? window->address : std::string());
                         return TRUE;
                     }),
                     window);
    // The engine ends the web process that is sent on to a local file: the way is refused.
    g_signal_connect(
        window->view, "web-process-terminated",
        G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer user) {
            auto* window = static_cast<NewWindow*>(user);
            window->backend->EndNewWindow(window, std::string());
        }),
        window);
    // A server this slow is left to the browser, which waits on it in the user's sight.
    window->timeout = g_timeout_add_seconds(
        NewWindowSeconds,
        +[](gpointer user) -> gboolean {
            auto* window = static_cast<NewWindow*>(user);
            window->timeout = 0;
            window->backend->EndNewWindow(window, window->address);
            return G_SOURCE_REMOVE;
        },
        window);
    webkit_web_view_load_uri(window->view, address);
}

// Every step of the way, the first request and each redirect, must be a web address; a
// step to a mail address is the server's answer and goes to the mail program. The first
// answer that is not a redirect ends the way, unread.
gboolean GtkBackend::OnNewWindowPolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                       WebKitPolicyDecisionType type, gpointer user) {
    auto* window = static_cast<NewWindow*>(user);
    // Ended first, so that nothing the decision sets off reaches a window that is gone.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* step = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        const NewWindowAddress kind = KindOfNewWindowAddress(step);
        if (kind == NewWindowAddress::Web) return FALSE;
        window->backend->EndNewWindow(
            window, kind == NewWindowAddress::Mail ? std::string(step) : std::string());
    } else if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        window->backend->EndNewWindow(window, window->address);
    }
    webkit_policy_decision_ignore(decision);  // and a new window of its own
    return TRUE;
}

// The address goes to the desktop (nothing, when refused), and the view goes once the
// engine's signal that brought us here has returned.
void GtkBackend::EndNewWindow(NewWindow* window, const std::string& handed) {
    g_signal_handlers_disconnect_by_data(window->view, window);
    if (window->timeout != 0) g_source_remove(window->timeout);
    webkit_web_view_stop_loading(window->view);
    if (!handed.empty()) OpenUri(handed);
    ReleaseWhenIdle(window->view);
    std::erase_if(newWindows_, [window](const std::unique_ptr<NewWindow>& each) {
        return each.get() == window;
    });
}

// The pane's web process ends with it, and its memory is given back at once.
void GtkBackend::EndWebProcess(GtkWidget* pane) {
    webkit_web_view_terminate_web_process(WEBKIT_WEB_VIEW(pane));
}

}  // namespace musicbox::gtk
