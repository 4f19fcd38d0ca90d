// The host: the operations that the program's handlers may use, and the rules of the
// property model behind them, shared by every backend.
//
// To understand the program, start reading ProgramMain (app/program.cpp); to understand
// how events reach it, start with Raise below.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "frame/backend.h"
#include "frame/form.h"
#include "frame/ids.h"
#include "version/text.h"

namespace musicbox {

class Host;

struct EventArgs {
    int code = 0;  // the action code of OnTrayEvent
};

using Handler = void (*)(Host&, const EventArgs&);

struct Binding {
    ControlId control;
    EventId event;
    Handler handler;
};

using NativeHandle = std::uintptr_t;
using ExitRoutine = void (*)();

// The replacements of the few native window calls the program makes itself.
namespace win32 {
inline constexpr int GWL_STYLE = -16;
inline constexpr std::uint32_t WS_SYSMENU = 0x80000;
inline constexpr unsigned WM_NCLBUTTONDOWN = 161;
inline constexpr unsigned WM_SYSCOMMAND = 274;
inline constexpr std::uintptr_t SC_SIZE = 0xF000;
inline constexpr std::uintptr_t HTCAPTION = 2;
}  // namespace win32

inline constexpr int MessageBoxYesNo = 4;
inline constexpr int AnswerYes = 5;
inline constexpr int AnswerNo = 6;

inline constexpr int TrayClick = 1;
inline constexpr int TrayDoubleClick = 2;
inline constexpr int TrayRightClick = 3;

class Host {
public:
    Host(Backend& backend, std::string vendorHost, std::span<const Binding> bindings);
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // --- Form operations ---------------------------------------------------------------
    int GetInteger(ControlId control, PropertyId property) const;
    bool GetBoolean(ControlId control, PropertyId property) const;
    Text GetText(ControlId control, PropertyId property) const;
    void SetProperty(ControlId control, PropertyId property, int value);
    void SetProperty(ControlId control, PropertyId property, bool value);
    void SetProperty(ControlId control, PropertyId property, const Text& value);
    void SetProperty(ControlId control, PropertyId property, const char* value) {
        SetProperty(control, property, Text(value));
    }
    // An omitted value (or a width or height of -1) keeps the current one; a rectangle
    // equal to the current one changes nothing at all.
    void MoveControl(ControlId control, std::optional<int> left, std::optional<int> top,
                     std::optional<int> width = std::nullopt,
                     std::optional<int> height = std::nullopt);
    // The window: queued until the running handler has returned. A control: at once;
    // later writes to it are ignored and reads give its last values.
    void DestroyControl(ControlId control);
    NativeHandle WindowHandle(ControlId control) const;

    // --- Lifecycle ---------------------------------------------------------------------
    void RegisterExitRoutine(ExitRoutine routine);
    void LoadWindow(ControlId window);
    void RunMessageLoop();
    // Runs the exit routine, once, after the program's start routine has returned.
    void Shutdown();

    // --- Frame ---------------------------------------------------------------------------
    std::intptr_t SendWindowMessage(ControlId window, unsigned message, std::uintptr_t wParam,
                                    std::intptr_t lParam);
    int ScreenWidth() const;
    int ShowMessageBox(const Text& text, int buttons, const Text& title);
    std::int32_t GetWindowLong(NativeHandle window, int index) const;
    void SetWindowLong(NativeHandle window, int index, std::int32_t value);
    // The primary screen's area not covered by the taskbar; the whole screen without one.
    bool GetWorkArea(Rect& area) const;
    bool MoveWindow(NativeHandle window, int x, int y, int width, int height, bool repaint);

    // --- Tray and links ---------------------------------------------------------------
    void SetTrayIcon(ControlId window, const Bytes& iconFile, const Text& tip);
    void RemoveTrayIcon(ControlId window);
    void PopupMenu(ControlId window, ControlId menu);
    // Whether the desktop shows the tray icon now, so that it can bring a hidden window back.
    bool TrayHostPresent() const { return backend_.TrayHostPresent(); }
    void OpenUrl(const std::string& url);

    // --- Network -------------------------------------------------------------------------
    Bytes HttpReadFile(const std::string& url);
    const std::string& VendorHost() const { return vendorHost_; }
    // "http://" + VendorHost + path
    std::string VendorUrl(std::string_view path) const;

    // --- Native events, reported by the backend ----------------------------------------
    void InputWindowGeometry(const Rect& placement);
    void InputWindowState(bool minimized, bool maximized);
    void InputPress(ControlId control);
    void InputDoubleClick(ControlId control);
    void InputClick(ControlId control);
    void InputPointerInside(ControlId control, bool inside);
    void InputTimer(ControlId timer);
    void InputBeforeNavigate(ControlId pane);
    void InputTrayAction(int code);
    void InputMenuChosen(ControlId item);
    void InputCloseRequest();
    void InputQueuedDestruction();

    // --- What backends and tests may look at -------------------------------------------
    bool WindowExists() const { return windowExists_; }
    bool TrayIconInstalled() const { return trayInstalled_; }
    Rect Placement(ControlId control) const { return state(control).rect; }
    Colour LinkTextColour(ControlId link) const;
    bool LinkVisited(ControlId link) const { return state(link).visited; }

private:
    struct ControlState {
        Rect rect;
        bool visible = false;
        Text caption;
        int timerPeriod = 0;
        bool destroyed = false;
        bool hovering = false;
        bool visited = false;
    };

    ControlState& state(ControlId id) { return controls_[static_cast<std::size_t>(Index(id))]; }
    const ControlState& state(ControlId id) const {
        return controls_[static_cast<std::size_t>(Index(id))];
    }
    bool Accepts(ControlId control) const;
    void Raise(ControlId control, EventId event, const EventArgs& args = {});
    void SetGeometry(ControlId control, PropertyId property, int value);
    void SetControlRect(ControlId control, const Rect& rect);
    void SetWindowRect(const Rect& rect, bool placeNatively);
    void SetWindowState(int value);
    void SetTimerPeriod(ControlId timer, int period);
    void OpenLink(ControlId link);
    void DestroyWindowNow();

    Backend& backend_;
    std::string vendorHost_;
    std::span<const Binding> bindings_;
    std::array<ControlState, ControlCount> controls_{};
    bool loading_ = false;
    bool windowExists_ = false;
    bool destructionQueued_ = false;
    bool loopStarted_ = false;
    bool minimized_ = false;
    bool maximized_ = false;
    bool trayInstalled_ = false;
    int storedWindowState_ = 0;
    std::uint32_t style_ = 0;
    ExitRoutine exitRoutine_ = nullptr;
    bool exitRoutineRan_ = false;
};

}  // namespace musicbox
