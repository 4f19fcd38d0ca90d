// Places and sizes in pixels: a control's from the window's top-left corner, the window's
// and the screen's in screen coordinates.
#pragma once

namespace musicbox {

struct Rect {
    int left = 0, top = 0, width = 0, height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace musicbox
