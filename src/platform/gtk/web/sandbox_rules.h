// Whether the engine's sandbox for the web pages can start here: a pure rule, apart from the
// session so that it can be tested alone.
#pragma once

#include <optional>
#include <string>

namespace musicbox::gtk {

// The folder that the engine mounts into the sandbox of its bus filter (xdg-dbus-proxy) so
// that the filter can reach the session bus: that of the socket of a "unix:...path=..."
// address, read as the engine reads it (up to the next comma). None for any other address
// (an abstract socket, a network address) and for no address: nothing is mounted then.
// Where that folder does not exist the engine cannot start its filter and ends the program
// at its first page.
std::optional<std::string> SessionBusFolder(const char* address);

}  // namespace musicbox::gtk
