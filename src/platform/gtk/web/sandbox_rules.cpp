/*
 * Takes the socket's folder out of a session bus address, and runs a command whose exit status is
 * collected once, by the first question or else by the destructor.
 */
#include "platform/gtk/web/sandbox_rules.h"

#include <sys/wait.h>

#include <cerrno>
#include <cstring>

namespace musicbox::gtk {

std::optional<std::string> SessionBusFolder(const char* address) {
    constexpr char Unix[] = "unix:";
    constexpr char Path[] = "path=";
    if (address == nullptr || std::strncmp(address, Unix, sizeof(Unix) - 1) != 0) return {};
    // The first of the addresses (';' between them) is the one the bus is reached by.
    const std::string first(address, std::strcspn(address, ";"));
    const std::size_t at = first.find(Path);
    if (at == std::string::npos) return {};
    // From "unix:path=/run/user/1000/bus,guid=1f" the cut at the comma leaves
    // "/run/user/1000/bus", and the last slash, at 14, gives "/run/user/1000".
    const std::string socket = first.substr(at + sizeof(Path) - 1);
    const std::string socketPath = socket.substr(0, socket.find(','));
    const std::size_t slash = socketPath.find_last_of('/');
    if (slash == std::string::npos) return ".";  // a socket named from the working folder
    if (slash == 0) return "/";
    return socketPath.substr(0, slash);
}

TrialRun::TrialRun(const char* const* command) {
    // Without DO_NOT_REAP_CHILD GLib would collect the child itself, leaving waitpid no status to
    // read.
    const auto flags = static_cast<GSpawnFlags>(
        G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL);
    if (!g_spawn_async(nullptr, const_cast<gchar**>(command), nullptr, flags, nullptr, nullptr,
                       &process_, nullptr))
        process_ = 0;
}

TrialRun::~TrialRun() { (void)Succeeded(); }

bool TrialRun::Succeeded() {
    if (process_ == 0) return succeeded_;
    int status = 0;
    pid_t ended = -1;
    do {
        ended = waitpid(process_, &status, 0);
    } while (ended < 0 && errno == EINTR);
    // A command ended by a signal, or a failed wait (-1), counts as not succeeded.
    succeeded_ = ended == process_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    // Once collected, the process number may be reused, so later calls must not wait on it.
    process_ = 0;
    return succeeded_;
}

}  // namespace musicbox::gtk
