#include "platform/gtk/desktop_start.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "app/settings.h"
#include "frame/texts.h"
#include "platform/gtk/single_instance.h"

namespace musicbox::gtk {

int StartOnDesktop(const std::function<int(const std::string& vendorHost)>& run, Copies copies) {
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
    // Before the display: opening it takes the launcher's token out of the environment.
    std::optional<SingleInstance> instance;
    if (copies == Copies::One) instance.emplace();
    if (instance && instance->HandedOver()) return 0;
    // Placing the window where the program says needs X11; under Wayland that is XWayland.
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "%s: cannot open the X display (is DISPLAY set?)\n", ProgramId);
        return 1;
    }
    return run(*vendorHost);
}

}  // namespace musicbox::gtk
