/*
 * Finds the folder of the session bus's socket from a D-Bus address, with no result unless it
 * starts with a unix transport that names a path.
 */
#include "platform/gtk/sandbox_rules.h"

#include <cstring>

namespace musicbox::gtk {

std::optional<std::string> SessionBusFolder(const char* address) {
    constexpr char Unix[] = "unix:";
    constexpr char Path[] = "path=";
    if (address == nullptr || std::strncmp(address, Unix, sizeof(Unix) - 1) != 0) return {};
    const char* start = std::strstr(address, Path);
    if (start == nullptr) return {};
    start += sizeof(Path) - 1;
    // Further keys follow a comma: "unix:path=/run/user/1000/bus,guid=1" gives "/run/user/1000".
    const std::string socket(start, std::strcspn(start, ","));
    const std::size_t slash = socket.find_last_of('/');
    if (slash == std::string::npos) return ".";  // a socket named from the working folder
    if (slash == 0) return "/";
    return socket.substr(0, slash);
}

}  // namespace musicbox::gtk
