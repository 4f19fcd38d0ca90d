// The program exactly as marovi-musicbox runs it, with the moments that the start-up
// benchmark needs printed on stdout as CLOCK_MONOTONIC seconds:
//   main            main() has been entered (the process is loaded and linked)
//   desktop-open    registered on the session bus and the display open (StartOnDesktop)
//   window-created  the hidden window stands, its skin drawn (CreateWindow)
//   main-pane-made the main pane is made (the first pane the form makes: the engine's
//                  session with its sandbox trial, and the first view); its page loads
//                  once the welcome page's has
//   welcome-loading the welcome pane has started loading its page (its web process starts)
//   tray-start, tray-end   the tray icon is being set (SetTrayIcon)
//   fetch-start, fetch-end the start-up fetch of the maker's home page (HttpReadFile)
//   timers-armed   SetUpMainWindow has armed the splash timers
//   window-shown   the window is mapped on the screen
//   welcome-paint  the welcome pane's first paint of its page (drawn off the window, which
//                  shows once it has)
//   main-shown     the main pane is shown
// With MUSICBOX_BENCH_ENGINE_RENDERING=1 in the environment, the panes draw as the engine
// does by default (compositing as it chooses), for a comparison with other programs left at
// their defaults.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/program.h"
#include "frame/backend_relay.h"
#include "platform/gtk/start/desktop_start.h"
#include "platform/gtk/window/gtk_backend.h"

namespace musicbox {
namespace {

void Mark(const char* what) {
    std::printf("%s %.6f\n", what, static_cast<double>(g_get_monotonic_time()) / 1e6);
    std::fflush(stdout);
}

// The desktop backend with the moments marked. It holds the real backend and hands each
// call on to it; only the calls that mark a moment do more than that.
class TimedBackend final : public BackendRelay {
public:
    TimedBackend() : BackendRelay(desktop_) {}
    void StartTimer(ControlId timer, int period) override {
        if (!armed_) Mark("timers-armed");
        armed_ = true;
        desktop_.StartTimer(timer, period);
    }
    void CreateWindow(const Rect& placement) override {
        desktop_.CreateWindow(placement);
        Mark("window-created");
        g_signal_connect(desktop_.WindowWidget(), "map-event",
                         G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
                             static bool once = false;
                             if (!once) Mark("window-shown");
                             once = true;
                             return FALSE;
                         }),
                         nullptr);
    }
    void CreateControl(const FormControl& row, const std::string& address) override {
        desktop_.CreateControl(row, address);
        if (row.kind != ControlKind::WebBrowserPane) return;
        if (row.id == ControlId::MainBrowser) Mark("main-pane-made");
        GtkWidget* view = desktop_.ControlWidget(row.id);
        if (const char* engine = std::getenv("MUSICBOX_BENCH_ENGINE_RENDERING");
            engine != nullptr && std::strcmp(engine, "1") == 0) {
            WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
            GParamSpec* policy = g_object_class_find_property(G_OBJECT_GET_CLASS(settings),
                                                              "hardware-acceleration-policy");
            g_object_set(settings, "hardware-acceleration-policy",
                         g_value_get_enum(g_param_spec_get_default_value(policy)), nullptr);
        }
        if (row.id != ControlId::WelcomeBrowser) return;
        Mark("welcome-loading");
        g_signal_connect(view, "load-changed",
                         G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer) {
                             if (event == WEBKIT_LOAD_COMMITTED) committed = true;
                         }),
                         nullptr);
        g_signal_connect_after(view, "draw",
                               G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer) -> gboolean {
                                   static bool once = false;
                                   if (committed && !once) Mark("welcome-paint");
                                   once = once || committed;
                                   return FALSE;
                               }),
                               nullptr);
    }
    bool SetTrayIcon(const Bytes& iconFile, const Text& tip) override {
        Mark("tray-start");
        const bool set = desktop_.SetTrayIcon(iconFile, tip);
        Mark("tray-end");
        return set;
    }
    Bytes HttpReadFile(const std::string& url) override {
        Mark("fetch-start");
        Bytes page = desktop_.HttpReadFile(url);
        Mark("fetch-end");
        return page;
    }
    void ShowControl(ControlId id, bool visible) override {
        desktop_.ShowControl(id, visible);
        if (id == ControlId::MainBrowser && visible) Mark("main-shown");
    }

private:
    static inline bool committed = false;
    bool armed_ = false;
    gtk::GtkBackend desktop_;
};

}  // namespace
}  // namespace musicbox

int main() {
    musicbox::Mark("main");
    return musicbox::gtk::StartOnDesktop([](const std::string& vendorHost) {
        musicbox::Mark("desktop-open");
        musicbox::TimedBackend backend;
        return musicbox::RunProgram(backend, vendorHost);
    });
}
