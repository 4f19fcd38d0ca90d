// The few Win32 window calls and messages that the program makes itself, replaced over the
// host: the window's style word (kept here; the desktop has no such thing), the messages
// that start the window manager's move and sizing, the window's rectangle and the
// taskbar's (as the work area it leaves free).
#pragma once

#include <cstdint>

#include "frame/geometry.h"
#include "frame/ids.h"

namespace musicbox {

class Host;
class Backend;

using NativeHandle = std::uintptr_t;

namespace win32 {
inline constexpr int GWL_STYLE = -16;
inline constexpr std::uint32_t WS_SYSMENU = 0x80000;
inline constexpr unsigned WM_NCLBUTTONDOWN = 161;
inline constexpr unsigned WM_SYSCOMMAND = 274;
inline constexpr std::uintptr_t SC_SIZE = 0xF000;
inline constexpr std::uintptr_t HTCAPTION = 2;
}  // namespace win32

class Win32Shim {
public:
    Win32Shim(Host& host, Backend& backend);
    Win32Shim(const Win32Shim&) = delete;
    Win32Shim& operator=(const Win32Shim&) = delete;

    // WM_SYSCOMMAND with SC_SIZE plus an edge (1 to 8) starts the window manager's sizing
    // from that edge; WM_NCLBUTTONDOWN with HTCAPTION starts its move. Returns 0.
    std::intptr_t SendWindowMessage(ControlId window, unsigned message, std::uintptr_t wParam,
                                    std::intptr_t lParam);
    // GWL_STYLE of the main window's handle; 0 for anything else.
    std::int32_t GetWindowLong(NativeHandle window, int index) const;
    void SetWindowLong(NativeHandle window, int index, std::int32_t value);
    // Places and sizes the main window (clamped as a property write is); false for any
    // other handle.
    bool MoveWindow(NativeHandle window, int x, int y, int width, int height, bool repaint);
    // The primary screen's area not covered by the taskbar; the whole screen without one.
    bool GetWorkArea(Rect& area) const;

    // A caption write derives the frame bits anew from the form, which has no frame at all.
    void CaptionWritten();

private:
    bool IsMainWindow(NativeHandle window) const;

    Host& host_;
    Backend& backend_;
    std::uint32_t style_;
};

}  // namespace musicbox
