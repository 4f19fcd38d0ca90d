#include "platform/gtk/start/desktop_start.h"

#include <gtk/gtk.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <vector>

#include "app/settings.h"
#include "frame/texts.h"
#include "platform/gtk/gbk.h"
#include "platform/gtk/start/single_instance.h"
#include "platform/gtk/start/sound_stream.h"

namespace musicbox::gtk {
namespace {

// The displays the program runs on, in GDK's own order of preference: a Wayland session's
// compositor first, else the X server.
constexpr const char* DisplayBackends = "wayland,x11";

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::vector<std::string> Split(const std::string& list) {
    std::vector<std::string> items;
    std::istringstream in(list);
    for (std::string item; std::getline(in, item, ',');) items.push_back(item);
    return items;
}

// The backends GDK tries, in its order: those GDK_BACKEND names ("*" for any), else both.
// None: GDK_BACKEND names none that the program runs on.
std::optional<std::vector<std::string>> BackendsTried() {
    const std::string asked = Env("GDK_BACKEND");
    if (asked.empty()) return Split(DisplayBackends);
    std::vector<std::string> tried;
    for (const std::string& name : Split(asked)) {
        if (name == "*") return Split(DisplayBackends);
        if (name == "wayland" || name == "x11") tried.push_back(name);
    }
    if (tried.empty()) return std::nullopt;
    return tried;
}

bool Exists(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0;
}

// Why the compositor's socket could not be reached, as the Wayland client library looks for
// it: WAYLAND_DISPLAY, a path or a name in XDG_RUNTIME_DIR, wayland-0 when unset.
std::string WaylandFailure() {
    const std::string display = Env("WAYLAND_DISPLAY");
    const std::string named =
        display.empty() ? "WAYLAND_DISPLAY is not set, so wayland-0" : "WAYLAND_DISPLAY=" + display;
    std::string socket = display.empty() ? "wayland-0" : display;
    if (socket.front() != '/') {
        const std::string runtime = Env("XDG_RUNTIME_DIR");
        if (runtime.empty()) return named + ", and XDG_RUNTIME_DIR is not set";
        socket = runtime + "/" + socket;
    }
    if (!Exists(socket)) return named + ": no compositor's socket at " + socket;
    return named + ": the compositor at " + socket + " did not accept the connection";
}

std::string X11Failure() {
    const std::string display = Env("DISPLAY");
    if (display.empty()) return "cannot open the X display (DISPLAY is not set)";
    return "cannot open the X display DISPLAY=" + display +
           " (no X server accepted the connection)";
}

}  // namespace

int StartOnDesktop(const std::function<int(const std::string& vendorHost)>& run, Copies copies) {
    // The web processes that play the program's music inherit this, so it comes first. The
    // icon is the theme's, named by the application id.
    NameSoundStreams(ToUtf8(ProductTitle), ApplicationId);
    const auto vendorHost =
        ChooseVendorHost(MUSICBOX_DEFAULT_VENDOR_HOST, std::getenv("MUSICBOX_VENDOR_HOST"));
    if (!vendorHost) {
        std::fprintf(stderr,
                     "%s: MUSICBOX_VENDOR_HOST must be a host name or IPv4 address with an "
                     "optional port (letters, digits, dots, hyphens, one colon and a port), "
                     "such as 127.0.0.1:8642\n",
                     ProgramId);
        return 2;
    }
    const auto tried = BackendsTried();
    if (!tried) {
        std::fprintf(stderr,
                     "%s: GDK_BACKEND=%s names no display the program runs on: wayland, x11, "
                     "both (wayland,x11) or * for GDK's own choice\n",
                     ProgramId, Env("GDK_BACKEND").c_str());
        return 1;
    }
    // The program's id on the desktop, whatever file name it was started by (a symlink, a
    // copy): GDK names the window by the program's name, its Wayland app id and its X11
    // instance. The name people read (the engine's media controls show it) stays the
    // command's.
    g_set_prgname(ApplicationId);
    g_set_application_name(ProgramId);
    // Before the display: opening it takes the launcher's token out of the environment.
    std::optional<SingleInstance> instance;
    if (copies == Copies::One) instance.emplace();
    if (instance && instance->HandedOver()) return 0;
    gdk_set_allowed_backends(DisplayBackends);
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "%s: no display to show the window on\n", ProgramId);
        for (const std::string& backend : *tried) {
            std::fprintf(stderr, "  %s: %s\n", backend.c_str(),
                         (backend == "wayland" ? WaylandFailure() : X11Failure()).c_str());
        }
        return 1;
    }
    // Opening the display made the X11 class of the program's name with its first letter in
    // capitals; the class is the id as it stands, from the first window on.
    gdk_set_program_class(ApplicationId);
    return run(*vendorHost);
}

}  // namespace musicbox::gtk
