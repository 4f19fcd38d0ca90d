// The skinned frame's commands: drag, size, maximise, restore, minimise and close.
#pragma once

#include "frame/host.h"

namespace musicbox {

inline constexpr Rect RestorePlacement{378, 200, 684, 480};

// Starts the window manager's sizing from the strip's edge or corner, or its move for
// the title strips. Bound to OnLeftButtonDown of the ten strips.
void StartSizingFrom(Host& host, ControlId strip);

void MaximizeFrame(Host& host);
void RestoreFrame(Host& host);
void MaximizeByDoubleClick(Host& host);  // TitleStrip's OnDoubleClick
void RestoreByDoubleClick(Host& host);   // TitleStripAlt's OnDoubleClick
void MinimizeFrame(Host& host);
void CloseFrame(Host& host);

// The message each strip sends to the window (message, wParam).
struct StripMessage {
    ControlId strip;
    unsigned message;
    std::uintptr_t wParam;
};
const StripMessage& StripMessageFor(ControlId strip);

}  // namespace musicbox
