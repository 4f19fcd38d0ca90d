// Whether the engine's sandbox for the web pages can start here: a rule and the trial run,
// apart from the session so that they can be tested alone.
#pragma once

#include <glib.h>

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

// A command run beside the caller: it starts when this is made, and its outcome is asked
// for later, waiting for its end then. It succeeded when it ran and exited with status 0.
// The command is not left running: going waits for its end.
class TrialRun {
public:
    explicit TrialRun(const char* const* command);
    ~TrialRun();
    TrialRun(const TrialRun&) = delete;
    TrialRun& operator=(const TrialRun&) = delete;

    bool Succeeded();

private:
    GPid process_ = 0;  // until its end has been seen
    bool succeeded_ = false;
};

}  // namespace musicbox::gtk
