// The program icon, compiled in from resources/program_icon.ico (drawn by
// resources/draw_icon.py): the picture of the window and of the notification-area icon.
#pragma once

#include "text/text.h"

namespace musicbox {

// The bytes of a one-image 32 x 32 icon file of 4286 bytes.
const Bytes& ProgramIconFile();

}  // namespace musicbox
