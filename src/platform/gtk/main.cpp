// marovi-musicbox: the music box on the real desktop. Takes no options; the one setting,
// the maker's web server, comes from the build or from MUSICBOX_VENDOR_HOST.
#include "app/program.h"
#include "platform/gtk/desktop_start.h"
#include "platform/gtk/gtk_backend.h"

int main() {
    return musicbox::gtk::StartOnDesktop([](const std::string& vendorHost) {
        musicbox::gtk::GtkBackend backend;
        return musicbox::RunProgram(backend, vendorHost);
    });
}
