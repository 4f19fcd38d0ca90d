#include "platform/gtk/web/memory_watch.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/gtk/web/web_rules.h"

namespace musicbox::gtk {
namespace {

// The start of one of a process's files under /proc: its stat and statm lines are short, and
// what is read of them comes in their first few fields. Nothing when the process has gone.
std::optional<std::string> ReadProcessFile(int pid, const char* name) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/%s", pid, name);
    const int file = open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0) return std::nullopt;
    char text[512];
    const ssize_t length = read(file, text, sizeof text);
    close(file);
    if (length <= 0) return std::nullopt;
    return std::string(text, static_cast<std::size_t>(length));
}

// A handle on a process, and a signal sent through it: a process ended and reaped meanwhile
// is not reached through an id given again. (Called directly: Debian 12's C library
// declares its wrappers without C linkage.)
int OpenProcess(int pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }
void KillProcess(int handle) { syscall(SYS_pidfd_send_signal, handle, SIGKILL, nullptr, 0); }

std::vector<ProcessEntry> MachineProcesses() {
    std::vector<ProcessEntry> processes;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return processes;
    while (const dirent* entry = readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (*end != '\0' || pid <= 0) continue;
        const std::optional<std::string> stat = ReadProcessFile(static_cast<int>(pid), "stat");
        if (!stat) continue;
        if (std::optional<ProcessEntry> process = ProcessFromStat(*stat))
            processes.push_back(std::move(*process));
    }
    closedir(proc);
    return processes;
}

}  // namespace

MemoryWatch::MemoryWatch(std::uint32_t limitMebibytes)
    : limitMebibytes_(limitMebibytes),
      pageBytes_(static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE))) {}

MemoryWatch::~MemoryWatch() {
    for (WebKitWebView* view : views_) g_signal_handlers_disconnect_by_data(view, this);
    if (source_ != 0) g_source_remove(source_);
}

void MemoryWatch::Watch(WebKitWebView* view) {
    views_.push_back(view);
    g_signal_connect_after(view, "map", G_CALLBACK(OnMapped), this);
    g_signal_connect_after(view, "unmap", G_CALLBACK(OnMapped), this);
    g_signal_connect(view, "notify::is-playing-audio", G_CALLBACK(OnPlaying), this);
    g_signal_connect(view, "load-changed", G_CALLBACK(OnLoad), this);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(OnProcessEnded), this);
    stale_ = true;
    Reschedule();
}

void MemoryWatch::Unwatch(WebKitWebView* view) {
    g_signal_handlers_disconnect_by_data(view, this);
    std::erase(views_, view);
    stale_ = true;
    Reschedule();
}

// Checks run while any pane is on the screen (the window shown) or plays sound.
void MemoryWatch::Reschedule() {
    const bool onScreen = std::ranges::any_of(
        views_, [](WebKitWebView* view) { return gtk_widget_get_mapped(GTK_WIDGET(view)); });
    const bool playing = std::ranges::any_of(views_, webkit_web_view_is_playing_audio);
    const std::optional<unsigned> seconds = MemoryCheckSeconds(onScreen, playing);
    if (seconds == seconds_) return;
    seconds_ = seconds;
    if (source_ != 0) g_source_remove(source_);
    source_ = seconds ? g_timeout_add_seconds(*seconds, OnCheck, this) : 0;
}

void MemoryWatch::Check() {
    if (stale_) FindProcesses();
    for (const int pid : std::vector<int>(processes_)) {
        const std::optional<std::string> statm = ReadProcessFile(pid, "statm");
        if (!statm) {
            stale_ = true;  // it has ended; its successor, if any, is found next time
            continue;
        }
        const std::optional<std::uint64_t> pages = AnonymousPages(*statm);
        if (pages && OverMemoryLimit(*pages, pageBytes_, limitMebibytes_)) Stop(pid);
    }
}

void MemoryWatch::FindProcesses() {
    processes_ = WebProcessesBelow(getpid(), MachineProcesses());
    stale_ = false;
}

// The process is held by a handle of its own first, and its id found again among the
// program's web processes, still over its limit: an id that was given to another process
// since the process was last seen is never signalled. It ends at once (a page that grows
// without end runs no handler), as the engine ends one over its limit.
void MemoryWatch::Stop(int pid) {
    const int process = OpenProcess(pid);
    if (process < 0) return;
    FindProcesses();
    const std::optional<std::string> statm = ReadProcessFile(pid, "statm");
    const std::optional<std::uint64_t> pages = statm ? AnonymousPages(*statm) : std::nullopt;
    pollfd ended = {process, POLLIN, 0};
    if (std::ranges::find(processes_, pid) != processes_.end() && pages &&
        OverMemoryLimit(*pages, pageBytes_, limitMebibytes_) && poll(&ended, 1, 0) == 0)
        KillProcess(process);
    close(process);
    stale_ = true;
}

void MemoryWatch::OnMapped(GtkWidget*, gpointer self) {
    static_cast<MemoryWatch*>(self)->Reschedule();
}

void MemoryWatch::OnPlaying(GObject*, GParamSpec*, gpointer self) {
    static_cast<MemoryWatch*>(self)->Reschedule();
}

// A page committed may have come in a new web process (the engine gives a page from
// another site a process of its own).
void MemoryWatch::OnLoad(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    if (event == WEBKIT_LOAD_COMMITTED) static_cast<MemoryWatch*>(self)->stale_ = true;
}

void MemoryWatch::OnProcessEnded(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self) {
    static_cast<MemoryWatch*>(self)->stale_ = true;
}

gboolean MemoryWatch::OnCheck(gpointer self) {
    static_cast<MemoryWatch*>(self)->Check();
    return G_SOURCE_CONTINUE;
}

}  // namespace musicbox::gtk
