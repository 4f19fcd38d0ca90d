// The program exactly as marovi-musicbox runs it, with the moments that the start-up
// benchmark needs printed on stdout as CLOCK_MONOTONIC seconds:
//   welcome-loading the welcome pane has started loading its page (its web process starts)
//   timers-armed   SetUpMainWindow has armed the splash timers
//   window-shown   the window is mapped on the screen
//   welcome-paint  the welcome pane's first paint of its page while shown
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
#include "platform/gtk/desktop_start.h"
#include "platform/gtk/gtk_backend.h"

namespace {

void Mark(const char* what) {
    std::printf("%s %.6f\n", what, static_cast<double>(g_get_monotonic_time()) / 1e6);
    std::fflush(stdout);
}

class TimedBackend final : public musicbox::gtk::GtkBackend {
public:
    void StartTimer(musicbox::ControlId timer, int period) override {
        if (!armed_) Mark("timers-armed");
        armed_ = true;
        GtkBackend::StartTimer(timer, period);
    }
    void CreateWindow(const musicbox::Rect& placement) override {
        GtkBackend::CreateWindow(placement);
        g_signal_connect(WindowWidget(), "map-event",
                         G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
                             static bool once = false;
                             if (!once) Mark("window-shown");
                             once = true;
                             return FALSE;
                         }),
                         nullptr);
    }
    void CreateControl(const musicbox::FormControl& row, const std::string& address) override {
        GtkBackend::CreateControl(row, address);
        if (row.kind != musicbox::ControlKind::WebBrowserPane) return;
        GtkWidget* view = ControlWidget(row.id);
        if (const char* engine = std::getenv("MUSICBOX_BENCH_ENGINE_RENDERING");
            engine != nullptr && std::strcmp(engine, "1") == 0) {
            WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
            GParamSpec* policy = g_object_class_find_property(G_OBJECT_GET_CLASS(settings),
                                                              "hardware-acceleration-policy");
            g_object_set(settings, "hardware-acceleration-policy",
                         g_value_get_enum(g_param_spec_get_default_value(policy)), nullptr);
        }
        if (row.id != musicbox::ControlId::WelcomeBrowser) return;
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
    void ShowControl(musicbox::ControlId id, bool visible) override {
        GtkBackend::ShowControl(id, visible);
        if (id == musicbox::ControlId::MainBrowser && visible) Mark("main-shown");
    }

private:
    static inline bool committed = false;
    bool armed_ = false;
};

}  // namespace

int main() {
    return musicbox::gtk::StartOnDesktop([](const std::string& vendorHost) {
        TimedBackend backend;
        return musicbox::RunProgram(backend, vendorHost);
    });
}
