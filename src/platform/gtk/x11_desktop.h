// The few facts about the desktop that the frame commands need, over GDK/X11: the primary
// screen and its work area (the screen less the taskbar and docks).
#pragma once

#include "frame/geometry.h"

namespace musicbox::gtk {

// In desktop coordinates: with another monitor to its left or above, not at (0, 0).
Rect PrimaryScreenRect();
Rect PrimaryWorkArea();

}  // namespace musicbox::gtk
