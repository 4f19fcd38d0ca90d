// The program's own look at its web processes' memory (web_rules.h says how often and how
// much): a process that has passed its limit is ended, and each pane whose page it held
// sees it end as any crash, and loads the page again within its budget of reloads
// (web_pane.cpp). The engine's own check, at its own pace, stays behind it.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace musicbox::gtk {

class MemoryWatch {
public:
    explicit MemoryWatch(std::uint32_t limitMebibytes);
    ~MemoryWatch();
    MemoryWatch(const MemoryWatch&) = delete;
    MemoryWatch& operator=(const MemoryWatch&) = delete;

    // A pane's view, from when it is made until it goes: whether it is on the screen and
    // whether it plays sound set how often the web processes are looked at.
    void Watch(WebKitWebView* view);
    void Unwatch(WebKitWebView* view);
    // The limit of each web process's memory, which the engine is given too.
    std::uint32_t LimitMebibytes() const { return limitMebibytes_; }

private:
    void Reschedule();
    void Check();
    void FindProcesses();
    void Stop(int pid);
    static void OnMapped(GtkWidget*, gpointer self);
    static void OnPlaying(GObject*, GParamSpec*, gpointer self);
    static void OnLoad(WebKitWebView*, WebKitLoadEvent, gpointer self);
    static void OnProcessEnded(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);
    static gboolean OnCheck(gpointer self);

    std::uint32_t limitMebibytes_;
    std::uint64_t pageBytes_;
    std::vector<WebKitWebView*> views_;
    std::optional<unsigned> seconds_;  // how often the processes are looked at now
    guint source_ = 0;
    // The web processes as last found; looked for again before the next check once they may
    // have changed (a pane made, a page committed in a process of its own, a process ended).
    std::vector<int> processes_;
    bool stale_ = true;
};

}  // namespace musicbox::gtk
