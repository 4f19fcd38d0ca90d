// marovi-musicbox: the music box on the real desktop. Takes no options; the one setting,
// the maker's web server, comes from the build or from MUSICBOX_VENDOR_HOST.
#include "app/program.h"
#include "platform/gtk/start/desktop_start.h"
#include "platform/gtk/start/single_instance.h"
#include "platform/gtk/window/gtk_backend.h"

int main() {
    return musicbox::gtk::StartOnDesktop([](const std::string& vendorHost) {
        musicbox::gtk::GtkBackend backend;
        const musicbox::gtk::WindowRequests requests(
            [&backend](const std::string& token) { backend.Activate(token); });
        return musicbox::RunProgram(backend, vendorHost);
    });
}
