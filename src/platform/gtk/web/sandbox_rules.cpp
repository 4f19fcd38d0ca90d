#include "platform/gtk/web/sandbox_rules.h"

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
    const std::string socket = first.substr(at + sizeof(Path) - 1);
    const std::string socketPath = socket.substr(0, socket.find(','));
    const std::size_t slash = socketPath.find_last_of('/');
    if (slash == std::string::npos) return ".";  // a socket named from the working folder
    if (slash == 0) return "/";
    return socketPath.substr(0, slash);
}

}  // namespace musicbox::gtk
