// Starting on the desktop: the one setting, then the display, then the program.
#pragma once

#include <functional>
#include <string>

namespace musicbox::gtk {

// Chooses VendorHost (the build's default, or MUSICBOX_VENDOR_HOST), opens the X display
// and hands over to `run`. A bad setting is refused with exit code 2, a missing display with
// 1, each with a message on stderr and no window.
int StartOnDesktop(const std::function<int(const std::string& vendorHost)>& run);

}  // namespace musicbox::gtk
