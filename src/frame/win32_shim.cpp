/*
 * Answers the Win32 window calls the program makes, for the main window alone. Drag and resize
 * messages become interactive operations of the backend, moves go through the host's clamping, and
 * the window style is just a stored number that can be read back.
 */
#include "frame/win32_shim.h"

#include "frame/backend.h"
#include "frame/host.h"

namespace musicbox {
namespace {

// The form's window style: a popup window clipping its children and siblings.
constexpr std::uint32_t FormWindowStyle = 0x86000000u;
constexpr std::uint32_t FrameStyleBits =
    0x00C00000u /* caption and border */ | 0x00080000u /* window menu */ |
    0x00040000u /* sizing frame */ | 0x00020000u /* minimise box */ |
    0x00010000u /* maximise box */;

}  // namespace

Win32Shim::Win32Shim(Host& host, Backend& backend)
    : host_(host), backend_(backend), style_(FormWindowStyle) {}

std::intptr_t Win32Shim::SendWindowMessage(ControlId window, unsigned message,
                                           std::uintptr_t wParam, std::intptr_t /*lParam*/) {
    if (window != ControlId::MainWindow || !host_.windowExists_) return 0;
    // The low four bits of an SC_SIZE command carry the edge, so they are masked off before
    // comparing: 0xF008 is SC_SIZE with edge 8.
    if (message == win32::WM_SYSCOMMAND && (wParam & 0xFFF0) == win32::SC_SIZE) {
        const auto edge = static_cast<int>(wParam & 0xF);
        // A bare SC_SIZE has edge 0 and starts nothing; the range check also keeps the cast within
        // eight edges.
        if (edge >= 1 && edge <= 8) backend_.BeginInteractiveResize(static_cast<ResizeEdge>(edge));
    } else if (message == win32::WM_NCLBUTTONDOWN && wParam == win32::HTCAPTION) {
        backend_.BeginInteractiveMove();
    }
    return 0;
}

bool Win32Shim::IsMainWindow(NativeHandle window) const {
    // The zero test keeps a null handle from matching when the host's own handle is zero.
    return window != 0 && window == host_.WindowHandle(ControlId::MainWindow);
}

std::int32_t Win32Shim::GetWindowLong(NativeHandle window, int index) const {
    if (!IsMainWindow(window) || index != win32::GWL_STYLE) return 0;
    return static_cast<std::int32_t>(style_);
}

void Win32Shim::SetWindowLong(NativeHandle window, int index, std::int32_t value) {
    if (!IsMainWindow(window) || index != win32::GWL_STYLE) return;
    style_ = static_cast<std::uint32_t>(value);
}

bool Win32Shim::MoveWindow(NativeHandle window, int x, int y, int width, int height,
                           bool /*repaint*/) {
    if (!IsMainWindow(window)) return false;
    host_.MoveWindowClamped({x, y, width, height});
    return true;
}

// On failure the caller's rectangle is left untouched.
bool Win32Shim::GetWorkArea(Rect& area) const {
    const Rect found = backend_.WorkArea();
    if (found.width <= 0 || found.height <= 0) return false;
    area = found;
    return true;
}

// Clears 0x00CF0000 in all and keeps the other bits: 0x86CF0000 becomes 0x86000000.
void Win32Shim::CaptionWritten() { style_ &= ~FrameStyleBits; }

}  // namespace musicbox
