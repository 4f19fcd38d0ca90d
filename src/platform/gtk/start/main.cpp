// marovi-musicbox: the music box on the real desktop. Takes no options; the one setting,
// the maker's web server, comes from the build or from MUSICBOX_VENDOR_HOST.
#include "app/program.h"
#include "frame/texts.h"
#include "platform/gtk/gbk.h"
#include "platform/gtk/start/desktop_start.h"
#include "platform/gtk/start/single_instance.h"
#include "platform/gtk/start/sound_stream.h"
#include "platform/gtk/window/gtk_backend.h"

int main() {
    // The web processes that play the program's music inherit this, so it comes first. The
    // icon is the theme's, named by the application id.
    musicbox::gtk::NameSoundStreams(musicbox::gtk::ToUtf8(musicbox::ProductTitle),
                                    musicbox::ApplicationId);
    return musicbox::gtk::StartOnDesktop([](const std::string& vendorHost) {
        musicbox::gtk::GtkBackend backend;
        const musicbox::gtk::WindowRequests requests(
            [&backend](const std::string& token) { backend.Activate(token); });
        return musicbox::RunProgram(backend, vendorHost);
    });
}
