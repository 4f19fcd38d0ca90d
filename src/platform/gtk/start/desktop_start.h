// Starting on the desktop: the one setting, then the display, then the program.
#pragma once

#include <functional>
#include <string>

namespace musicbox::gtk {

// Whether a start hands over to a copy already running on the session bus (the program),
// or runs beside it (the tests' traced program).
enum class Copies { One, Any };

// Names the sound streams of the program's pages after the product (sound_stream.h), chooses
// VendorHost (the build's default, or MUSICBOX_VENDOR_HOST), names the program by its
// application id (frame/texts.h) whatever file it was started from, registers the program
// on the session bus, opens the display (GDK's choice: the Wayland compositor of a Wayland
// session, else the X server) and hands over to `run`. A bad setting is refused with exit
// code 2; a display that cannot be opened, or a GDK_BACKEND that names none the program
// runs on, with 1; each with a message on stderr and no window.
// With Copies::One, a start while another copy runs asks that copy for its window and ends
// with 0 instead (single_instance.h).
int StartOnDesktop(const std::function<int(const std::string& vendorHost)>& run,
                   Copies copies = Copies::One);

}  // namespace musicbox::gtk
