#pragma once

namespace musicbox {

class Host;

// Keeps the frame attached to the window's edges after every size change, and the window
// no smaller than 200 x 150. Bound to the window's OnSizeChanged.
void LayoutFrame(Host& host);

}  // namespace musicbox
