// The host: the operations that the program's handlers may use, and the rules of the
// property model behind them, shared by every backend.
//
// To understand the program, start reading ProgramMain (app/program.cpp); to understand
// how events reach it, start with Raise in host.cpp.
//
// The host has three faces: this class, the handlers' operations; HostInput
// (frame/host_input.h), which only the backend it is attached to holds; and HostProbe
// (frame/host_probe.h) for tests. The Win32 calls the program makes itself are in
// Win32Shim (frame/win32_shim.h), reached through Win32().
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "frame/form.h"
#include "frame/geometry.h"
#include "frame/host_input.h"
#include "frame/ids.h"
#include "frame/win32_shim.h"
#include "text/text.h"

namespace musicbox {

class Backend;
class Host;

struct EventArgs {
    int code = 0;  // the action code of OnTrayEvent
};

// One row of the form's bindings: a (control, event) pair and its handler. A handler takes
// the host alone, the host and the row's argument (a control), or the host and the event's
// code.
struct Binding {
    using Plain = void (*)(Host&);
    using WithArgument = void (*)(Host&, ControlId);
    using WithCode = void (*)(Host&, int code);

    constexpr Binding(ControlId control, EventId event, Plain handler)
        : control(control), event(event), handler(handler) {}
    constexpr Binding(ControlId control, EventId event, WithArgument handler, ControlId argument)
        : control(control), event(event), handler(handler), argument(argument) {}
    constexpr Binding(ControlId control, EventId event, WithCode handler)
        : control(control), event(event), handler(handler) {}

    void Invoke(Host& host, const EventArgs& args) const;

    ControlId control;
    EventId event;
    std::variant<Plain, WithArgument, WithCode> handler;
    ControlId argument = ControlId::MainWindow;
};

using ExitRoutine = void (*)();

// The host implements HostInput privately: the handlers, which hold a Host, cannot report
// native events; only the backend it attaches itself to can.
class Host final : private HostInput {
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
    Win32Shim& Win32() { return win32_; }
    const Win32Shim& Win32() const { return win32_; }
    int ScreenWidth() const;
    int ShowMessageBox(const Text& text, int buttons, const Text& title);

    // --- Tray and links ---------------------------------------------------------------
    void SetTrayIcon(ControlId window, const Bytes& iconFile, const Text& tip);
    void RemoveTrayIcon(ControlId window);
    void PopupMenu(ControlId window, ControlId menu);
    // Brings the window back as the tray icon does: shown, then restored and activated. A
    // WindowState write acts only on a visible window, so a window in the tray or minimised
    // comes back where it was; one behind other windows comes to the front.
    void BringBack(ControlId window);
    // Whether the desktop shows the program's tray icon now (the program has put it up, and
    // a panel or a tray shows it), so that the icon can bring a hidden window back.
    bool TrayIconShown() const;
    void OpenUrl(const std::string& url);

    // --- Network -------------------------------------------------------------------------
    Bytes HttpReadFile(const std::string& url);
    const std::string& VendorHost() const { return vendorHost_; }
    // "http://" + VendorHost + path
    std::string VendorUrl(std::string_view path) const;

private:
    friend class HostProbe;
    friend class Win32Shim;

    struct ControlState {
        Rect rect;
        bool visible = false;
        Text caption;
        int timerPeriod = 0;
        bool destroyed = false;
        bool hovering = false;
        bool visited = false;
    };

    // --- HostInput: only the attached backend reports and reads through these ---------
    void InputWindowGeometry(const Rect& placement) override;
    void InputWindowState(bool minimized, bool maximized) override;
    void InputPress(ControlId control) override;
    void InputDoubleClick(ControlId control) override;
    void InputClick(ControlId control) override;
    void InputPointerInside(ControlId control, bool inside) override;
    void InputTimer(ControlId timer) override;
    void InputBeforeNavigate(ControlId pane) override;
    void InputTrayAction(int code) override;
    void InputTrayHostChanged() override;
    void InputMenuChosen(ControlId item) override;
    void InputCloseRequest() override;
    void InputActivate() override;
    void InputQueuedDestruction() override;
    Rect Placement(ControlId control) const override { return state(control).rect; }
    bool Shown(ControlId control) const override { return state(control).visible; }
    bool Hovering(ControlId control) const override { return state(control).hovering; }
    Text DrawnText(ControlId control) const override;
    Colour TextColour(ControlId control) const override;
    Text AccessibleName(ControlId control) const override;
    std::string LinkAddress(ControlId control) const override;

    ControlState& state(ControlId id) { return controls_[static_cast<std::size_t>(Index(id))]; }
    const ControlState& state(ControlId id) const {
        return controls_[static_cast<std::size_t>(Index(id))];
    }
    bool Accepts(ControlId control) const;
    void Raise(ControlId control, EventId event, const EventArgs& args = {});
    void SetGeometry(ControlId control, PropertyId property, int value);
    void SetControlRect(ControlId control, const Rect& rect);
    void SetWindowRect(const Rect& rect, bool placeNatively);
    void MoveWindowClamped(const Rect& rect);  // the shim's MoveWindow
    void SetWindowState(int value);
    void SetTimerPeriod(ControlId timer, int period);
    void OpenLink(ControlId link);
    void DestroyWindowNow();

    Backend& backend_;
    std::string vendorHost_;
    std::span<const Binding> bindings_;
    Win32Shim win32_;
    std::array<ControlState, ControlCount> controls_{};
    bool loading_ = false;
    bool windowExists_ = false;
    bool destructionQueued_ = false;
    bool loopStarted_ = false;
    // The window's state: the one asked for at once, then as the window manager reports it.
    bool minimized_ = false;
    bool maximized_ = false;
    bool trayInstalled_ = false;
    int storedWindowState_ = WindowNormal;
    ExitRoutine exitRoutine_ = nullptr;
    bool exitRoutineRan_ = false;
};

}  // namespace musicbox
