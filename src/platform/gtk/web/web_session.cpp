#include "platform/gtk/web/web_session.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "frame/texts.h"
#include "platform/gtk/web/download_job.h"
#include "platform/gtk/web/object_lifetimes.h"
#include "platform/gtk/web/sandbox_rules.h"
#include "platform/gtk/web/web_rules.h"

namespace musicbox::gtk {
namespace {

constexpr char CookieFile[] = "cookies.sqlite";

// The engine starts giving a web process's memory back at half and three quarters of its
// limit (web_rules.h), and ends it at the limit. It checks at its own pace, every 30 s: each
// check reads the process's whole memory map. The program's own check (memory_watch.h) is
// the one that stops a fast-growing page in time.
struct MemoryPressure {
    double conservative, strict, kill;  // fractions of the limit
};
constexpr MemoryPressure WebProcessPressure = {0.5, 0.75, 1.0};

std::uint32_t WebProcessLimit() {
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    return WebProcessLimitMebibytes(
        pages > 0 && pageSize > 0 ? static_cast<guint64>(pages) * pageSize / (1024 * 1024) : 0);
}

// The engine's sandbox: bubblewrap gives each web process a mount namespace of its own, with
// only what a page needs, and a system-call filter; xdg-dbus-proxy lets it onto the session
// bus only to own its media player's name there. Both are run from the engine's own paths.
// Where the sandbox cannot start, the engine ends the program at its first page.
constexpr char Bubblewrap[] = "/usr/bin/bwrap";
constexpr char DbusProxy[] = "/usr/bin/xdg-dbus-proxy";

// The namespaces and the mounts without which no sandbox of the engine's starts, around a
// program that does nothing. Such a run takes 10 to 30 ms, half of it for the network
// namespace.
// clang-format off
constexpr const char* SandboxTrial[] = {
    Bubblewrap, "--die-with-parent",
    "--unshare-pid", "--unshare-uts", "--unshare-net", "--unshare-ipc",
    "--ro-bind", "/", "/", "--dev", "/dev", "--proc", "/proc", "--tmpfs", "/tmp",
    "--ro-bind", "/sys/block", "/sys/block", "--ro-bind", "/sys/bus", "/sys/bus",
    "--ro-bind", "/sys/class", "/sys/class", "--ro-bind", "/sys/dev", "/sys/dev",
    "--ro-bind", "/sys/devices", "/sys/devices",
    "true", nullptr};
// clang-format on

// Whether the sandbox can start here, found out while the engine's context is being made.
// Bubblewrap is tried once: that is what fails in a chroot, without user namespaces for this
// user, or where a security module refuses them. The engine's bus filter runs in a sandbox
// of its own, into which the folder of the session bus's socket is mounted: a folder that
// does not exist (an address left from a session that has ended) stops it.
class SandboxCheck {
public:
    // Starts the trial; it runs beside the caller.
    SandboxCheck() {
        for (const char* tool : {Bubblewrap, DbusProxy}) {
            if (!g_file_test(tool, G_FILE_TEST_IS_EXECUTABLE)) {
                why_ = std::string(tool) + " is missing";
                return;
            }
        }
        const std::optional<std::string> bus =
            SessionBusFolder(g_getenv("DBUS_SESSION_BUS_ADDRESS"));
        if (bus && !g_file_test(bus->c_str(), G_FILE_TEST_IS_DIR)) {
            why_ = "the session bus's folder " + *bus + " does not exist";
            return;
        }
        trial_.emplace(SandboxTrial);
    }

    // Why the sandbox cannot start here, once the trial has ended; empty when it can.
    std::string Why() {
        if (trial_ && !trial_->Succeeded()) return "bubblewrap cannot make its namespaces here";
        return why_;
    }

private:
    std::string why_;
    std::optional<TrialRun> trial_;
};

}  // namespace

WebSession::WebSession(Parent parent, Open open)
    : parent_(std::move(parent)), open_(std::move(open)), memory_(WebProcessLimit()) {}

WebSession::~WebSession() {
    downloads_.clear();
    if (context_ == nullptr) return;
    g_signal_handlers_disconnect_by_data(context_, this);
    g_object_unref(context_);
}

WebKitWebContext* WebSession::Context() {
    if (context_ != nullptr) return context_;
    gchar* data = g_build_filename(g_get_user_data_dir(), ProgramId, nullptr);
    gchar* cache = g_build_filename(g_get_user_cache_dir(), ProgramId, nullptr);
    gchar* cookies = g_build_filename(data, CookieFile, nullptr);
    // The trial of the sandbox runs while the engine sets itself up (most of that is its
    // graphics), so that it costs the start nothing.
    SandboxCheck sandbox;
    WebKitWebsiteDataManager* manager = WEBKIT_WEBSITE_DATA_MANAGER(
        g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", data,
                     "base-cache-directory", cache, nullptr));
    // SQLite, so that two copies of the program running at once each add their own rows to
    // the store instead of the last one to end writing the whole file over the other's.
    webkit_cookie_manager_set_persistent_storage(
        webkit_website_data_manager_get_cookie_manager(manager), cookies,
        WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);

    WebKitMemoryPressureSettings* memory = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(memory, memory_.LimitMebibytes());
    // The strict threshold first: the conservative one must stay below it.
    webkit_memory_pressure_settings_set_strict_threshold(memory, WebProcessPressure.strict);
    webkit_memory_pressure_settings_set_conservative_threshold(memory,
                                                               WebProcessPressure.conservative);
    webkit_memory_pressure_settings_set_kill_threshold(memory, WebProcessPressure.kill);

    context_ =
        WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager,
                                        "memory-pressure-settings", memory, nullptr));
    // The pages come over plain http, which anyone on the way can rewrite: their web
    // processes run in the engine's sandbox, from the first one on. Downloads, cookies and
    // local storage are written by the engine's network process, outside it, so no folder
    // is added to it for them. (The engine itself opens the user's cache folder to the
    // pages, for GStreamer's registry.)
    const std::string why = sandbox.Why();
    if (why.empty()) {
        webkit_web_context_set_sandbox_enabled(context_, TRUE);
    } else {
        std::fprintf(stderr, "%s: web pages run without the engine's sandbox: %s\n", ProgramId,
                     why.c_str());
    }
    g_signal_connect(context_, "download-started", G_CALLBACK(OnDownloadStarted), this);
    webkit_memory_pressure_settings_free(memory);
    g_object_unref(manager);
    g_free(cookies);
    g_free(cache);
    g_free(data);
    return context_;
}

void WebSession::OnDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer self) {
    auto* session = static_cast<WebSession*>(self);
    session->downloads_.push_back(std::make_unique<DownloadJob>(
        download, session->parent_,
        [session](DownloadJob& job) { Erase(session->downloads_, job); }));
}

void WebSession::OpenNewWindow(const char* address) {
    if (KindOfNewWindowAddress(address) != NewWindowAddress::Refused) open_(address);
}

}  // namespace musicbox::gtk
