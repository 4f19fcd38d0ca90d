// The few facts about the desktop that the frame commands need, over GDK: the primary
// screen and its work area (the screen less the taskbar and docks), and whether the program
// may place its window at all.
#pragma once

#include "frame/geometry.h"

namespace musicbox::gtk {

// In desktop coordinates: with another monitor to its left or above, not at (0, 0).
Rect PrimaryScreenRect();
Rect PrimaryWorkArea();

// Whether the program places its window itself, as the form's placements say: on X11 it
// does. A Wayland client cannot: the compositor puts the window where it likes, maximises
// it only when asked to, and may give it another size than the one written.
bool ProgramPlacesWindow();

}  // namespace musicbox::gtk
