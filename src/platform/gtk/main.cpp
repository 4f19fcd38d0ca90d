// marovi-musicbox: the music box on the real desktop. Takes no options; the one setting,
// the maker's web server, comes from the build or from MUSICBOX_VENDOR_HOST.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

#include "app/program.h"
#include "app/settings.h"
#include "platform/gtk/gtk_backend.h"

int main() {
    const auto vendorHost = musicbox::ChooseVendorHost(MUSICBOX_DEFAULT_VENDOR_HOST,
                                                       std::getenv("MUSICBOX_VENDOR_HOST"));
    if (!vendorHost) {
        std::fprintf(stderr,
                     "marovi-musicbox: MUSICBOX_VENDOR_HOST must be a host name or IPv4 address "
                     "with an optional port (letters, digits, dots, hyphens, one colon and a "
                     "port), such as 127.0.0.1:8642\n");
        return 2;
    }
    // Placing the window where the program says needs X11; under Wayland that is XWayland.
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "marovi-musicbox: cannot open the X display (is DISPLAY set?)\n");
        return 1;
    }
    musicbox::gtk::GtkBackend backend;
    return musicbox::RunProgram(backend, *vendorHost);
}
