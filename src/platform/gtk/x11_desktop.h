// The few facts about the desktop that the frame commands need, over GDK/X11: the primary
// screen and its work area (the screen less the taskbar and docks).
#pragma once

#include "frame/geometry.h"

namespace musicbox::gtk {

ScreenSize PrimaryScreenSize();
Rect PrimaryWorkArea();

}  // namespace musicbox::gtk
