// marovi-musicbox: the music box on the real desktop. Takes no options; the one setting,
// the maker's web server, comes from the build or from MUSICBOX_VENDOR_HOST.
#include "app/program.h"
#include "frame/texts.h"
#include "platform/gtk/desktop_start.h"
#include "platform/gtk/gbk.h"
#include "platform/gtk/gtk_backend.h"
#include "platform/gtk/sound_stream.h"

int main() {
    // The web processes that play the program's music inherit this, so it comes first.
    musicbox::gtk::NameSoundStreams(musicbox::gtk::ToUtf8(musicbox::ProductTitle),
                                    musicbox::ProgramId);
    return musicbox::gtk::StartOnDesktop([](const std::string& vendorHost) {
        musicbox::gtk::GtkBackend backend;
        return musicbox::RunProgram(backend, vendorHost);
    });
}
