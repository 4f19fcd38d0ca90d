// The narrow interface between the form model (Host) and a native backend.
//
// A backend performs native effects only: it creates, places, shows and destroys what the
// host tells it to, runs the message loop and the timers, and reports native events back
// up through the HostInput it is attached to. A report that arises while the host is
// calling the backend is posted to the message loop and delivered after the call has
// returned, never from inside it: the host is never re-entered half-way through a change.
// The one exception is ShowYesNoBox, whose box runs a loop of its own: while it is open, that
// loop delivers what the message loop would (posted reports, timers, the tray icon's clicks
// and menu), and the host takes them as it would from the message loop. Every
// rule of the property model lives in the host, and so does every value of it (captions,
// visibility, hover): a backend reads them back through HostInput when it draws instead of keeping
// copies.
#pragma once

#include <string>

#include "frame/form.h"
#include "frame/geometry.h"
#include "frame/ids.h"
#include "text/text.h"

namespace musicbox {

class HostInput;

// The sizing edges, numbered as the window messages number them (1 to 8).
enum class ResizeEdge : int {
    Left = 1,
    Right,
    Top,
    TopLeft,
    TopRight,
    Bottom,
    BottomLeft,
    BottomRight,
};

class Backend {
public:
    virtual ~Backend() = default;

    // Where native events are reported to; called once by the host's constructor.
    virtual void Attach(HostInput& input) = 0;

    // The primary screen's rectangle on the desktop (its origin is not (0, 0) when another
    // monitor lies to its left or above it), and the part of it not covered by the taskbar
    // or docks (the whole screen when there is none).
    virtual Rect PrimaryScreen() = 0;
    virtual Rect WorkArea() = 0;
    // Whether the program places and sizes its window itself (X11). Where it cannot (a
    // Wayland compositor places every window, and maximises and tiles it as it sees fit),
    // the window manager's word on the maximised state is what the frame shows.
    virtual bool PlacesWindow() { return true; }

    // The window: created hidden and frameless at `placement`.
    virtual void CreateWindow(const Rect& placement) = 0;
    virtual void DestroyWindow() = 0;
    virtual void PlaceWindow(const Rect& placement) = 0;
    // Shows the window, activated, or hides it with its taskbar button. A window shown while
    // `minimized` stays minimised and only gets its taskbar button back.
    virtual void ShowWindow(bool visible, bool minimized) = 0;
    virtual void SetWindowTitle(const Text& title) = 0;
    virtual void RestoreWindow() = 0;  // from minimised or maximised, and activates it
    virtual void MinimizeWindow() = 0;

    // Controls. `address` is the full page address of a web-browser pane, else empty; a
    // pane loads it from its creation on, hidden or not (a desktop's pane may let its first
    // load wait a moment for the page that shows first).
    virtual void CreateControl(const FormControl& row, const std::string& address) = 0;
    virtual void DestroyControl(ControlId id) = 0;
    virtual void PlaceControl(ControlId id, const Rect& placement) = 0;
    virtual void ShowControl(ControlId id, bool visible) = 0;
    virtual void SetControlCaption(ControlId id, const Text& caption) = 0;
    virtual void RepaintControl(ControlId id) = 0;

    // Timers fire only from the message loop, through HostInput::InputTimer.
    virtual void StartTimer(ControlId timer, int periodMilliseconds) = 0;
    virtual void StopTimer(ControlId timer) = 0;

    // The message loop. QueueWindowDestruction asks the loop to call
    // HostInput::InputQueuedDestruction once the running handler has returned.
    virtual void RunLoop() = 0;
    virtual void QuitLoop() = 0;
    virtual void QueueWindowDestruction() = 0;

    // The window manager's interactive move and sizing, started from the press that the
    // backend has just delivered; size changes come back through HostInput::InputWindowGeometry.
    virtual void BeginInteractiveMove() = 0;
    virtual void BeginInteractiveResize(ResizeEdge edge) = 0;

    // A modal Yes/No box; returns AnswerYes or AnswerNo. Its own message loop goes on
    // delivering the program's other events (posted reports, timers, the tray) while it is
    // open, from inside this call; only the window takes no input. The window going while
    // the box is open (the tray menu's exit item, the system) ends it.
    virtual int ShowYesNoBox(const Text& text, const Text& title) = 0;

    // The notification-area icon. SetTrayIcon adds it or replaces its picture and tip and
    // returns false when no icon could be made from the bytes (then nothing changed).
    virtual bool SetTrayIcon(const Bytes& iconFile, const Text& tip) = 0;
    virtual void RemoveTrayIcon() = 0;
    // Whether the desktop has something that shows the icon: a notification-area host or an
    // XEmbed tray. Whether the program has put its icon up is the host's to know.
    virtual bool TrayHostPresent() = 0;
    // Pops the tray menu up at the pointer plus (3, 3); a choice comes back through
    // HostInput::InputMenuChosen.
    virtual void PopupTrayMenu() = 0;

    // Hands a URL to the desktop's default handler for it; false when that failed.
    virtual bool OpenUri(const std::string& url) = 0;
    // Opens the URL with the default application for HTML documents; false on failure.
    virtual bool OpenWithHtmlHandler(const std::string& url) = 0;

    // One blocking GET; see the HTTP client for what it sends and returns.
    virtual Bytes HttpReadFile(const std::string& url) = 0;

    // Called for every event raised to the program, dropped or not bound ones excluded.
    virtual void TraceEvent(ControlId /*control*/, EventId /*event*/) {}
};

}  // namespace musicbox
