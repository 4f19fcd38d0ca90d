#pragma once

namespace musicbox {

class Host;

inline constexpr int MinimumWindowWidth = 200;
inline constexpr int MinimumWindowHeight = 150;

// Keeps the frame attached to the window's edges after every size change, and the window
// no smaller than 200 x 150. Bound to the window's OnSizeChanged.
void LayoutFrame(Host& host);

}  // namespace musicbox
