// The simulated backend: the whole program without a display, deterministic.
//
// A virtual clock that only the message loop and scripted delays move; timers that fire
// only from the loop, a single pending firing however many periods passed; a settable
// screen and taskbar; scripted message-box answers, menu choices and interactive drags;
// user actions scheduled at virtual times; canned HTTP replies; and a record of every
// native effect, in order, with the virtual time it happened at.
//
// Its window manager behaves as X11's does for this program: minimising keeps the
// window's size (and its maximised state), a window shown while minimised stays minimised,
// and one shown otherwise is activated, restored if it was minimised.
//
// Backend interface, what it implements:
//   [x] screen and work area (settable screen, a taskbar along any edge or none)
//   [x] window: create, destroy, place, show, title, restore, minimise
//   [x] controls: create (panes navigate at once), destroy, place, show, caption, repaint
//   [x] timers and the message loop, queued destruction, posted menu choices, reports that
//       arise during the host's calls posted to the loop
//   [x] interactive move and sizing (scripted drags), Yes/No box (scripted answers)
//   [x] tray icon, tray host present or not, tray menu (scripted choices)
//   [x] opening URLs (settable results), HTTP (canned reply or a real client)
//   [x] the program started again while it runs (StartAgain), as the desktop reports it
//   [x] TraceEvent: every raised event is recorded
// What it leaves out:
//   [ ] pointer motion: hover is set directly with PointerInside
//   [ ] the smaller size that Windows reports for a minimised window
// What it keeps is the simulated desktop's own state (what is mapped, alive, minimised);
// every value of the model it reads from the host.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frame/backend.h"
#include "frame/report_queue.h"
#include "frame/host_input.h"

namespace musicbox {

class SimBackend final : public Backend {
public:
    struct Effect {
        long time;
        std::string what;
    };
    using HttpClient = std::function<Bytes(const std::string& url)>;

    SimBackend();

    // --- Setting the scene ------------------------------------------------------------
    // The primary screen's size and its origin on the desktop.
    void SetScreen(int width, int height, int left = 0, int top = 0);
    // A taskbar along one edge of the primary screen (in desktop coordinates), or none.
    void SetTaskbar(std::optional<Rect> taskbar);
    void SetHttpReply(Bytes body, long durationMilliseconds = 0);
    // A real client instead of the canned reply; its real duration moves the clock.
    void SetHttpClient(HttpClient client);
    void QueueMessageBoxAnswer(int answer, long openMilliseconds = 0);
    void QueueMenuChoice(std::optional<ControlId> item, long openMilliseconds = 0);
    // The window rectangles that the user's next interactive move or sizing goes through.
    void QueueUserDrag(std::vector<Rect> steps);
    void SetPointer(int x, int y);
    void SetOpenResults(bool defaultHandler, bool htmlHandler);
    // A panel that shows the tray icon comes or goes (reported to the host once it runs).
    void SetTrayHostPresent(bool present);
    // A desktop that places the window itself (as a Wayland compositor does), and its own
    // changes to the window's state (a tile, a keyboard shortcut), reported once the loop runs.
    void SetPlacesWindow(bool places) { placesWindow_ = places; }
    void ReportWindowState(bool minimized, bool maximized);

    // Schedules a user action (or a check) at a virtual time, run by the message loop.
    void At(long time, std::function<void()> action);
    // Scheduled actions that have not run: after the program has ended, each is a check
    // that was never made.
    std::size_t PendingActions() const { return actions_.size(); }

    // --- The user's actions; call them from At() while the loop runs -------------------
    void Press(ControlId control);        // left button down
    void DoubleClick(ControlId control);  // a press, then the double click
    void Click(ControlId button);         // press and release over a picture button
    void PointerInside(ControlId control, bool inside);
    void TrayAction(int code);
    void RequestClose();  // the window manager's close, such as Alt+F4
    void StartAgain();    // the program started again: the desktop asks for its window

    // --- What happened -----------------------------------------------------------------
    long Now() const { return now_; }
    const std::vector<Effect>& Effects() const { return effects_; }
    std::vector<std::string> EffectsStartingWith(std::string_view prefix) const;
    // The time of the first effect that is exactly `what`, if any.
    std::optional<long> TimeOf(std::string_view what) const;
    long Count(std::string_view what) const;
    bool WindowCreated() const { return windowCreated_; }
    bool WindowShown() const { return windowShown_; }
    bool WindowMinimized() const { return minimized_; }
    Rect WindowPlacement() const { return windowPlacement_; }
    bool ControlShown(ControlId id) const;
    bool ControlAlive(ControlId id) const;
    bool TrayIconShown() const { return trayIcon_; }
    const Text& TrayTip() const { return trayTip_; }

    // --- Backend ---------------------------------------------------------------------------
    void Attach(HostInput& input) override { input_ = &input; }
    Rect PrimaryScreen() override { return screen_; }
    Rect WorkArea() override;
    void CreateWindow(const Rect& placement) override;
    void DestroyWindow() override;
    void PlaceWindow(const Rect& placement) override;
    void ShowWindow(bool visible, bool minimized) override;
    void SetWindowTitle(const Text& title) override;
    void RestoreWindow() override;
    void MinimizeWindow() override;
    void CreateControl(const FormControl& row, const std::string& address) override;
    void DestroyControl(ControlId id) override;
    void PlaceControl(ControlId id, const Rect& placement) override;
    void ShowControl(ControlId id, bool visible) override;
    void SetControlCaption(ControlId id, const Text& caption) override;
    void RepaintControl(ControlId id) override;
    void StartTimer(ControlId timer, int periodMilliseconds) override;
    void StopTimer(ControlId timer) override;
    void RunLoop() override;
    void QuitLoop() override;
    void QueueWindowDestruction() override { destructionPending_ = true; }
    void BeginInteractiveMove() override;
    void BeginInteractiveResize(ResizeEdge edge) override;
    int ShowYesNoBox(const Text& text, const Text& title) override;
    bool SetTrayIcon(const Bytes& iconFile, const Text& tip) override;
    void RemoveTrayIcon() override;
    bool TrayHostPresent() override { return trayHostPresent_; }
    bool PlacesWindow() override { return placesWindow_; }
    void PopupTrayMenu() override;
    bool OpenUri(const std::string& url) override;
    bool OpenWithHtmlHandler(const std::string& url) override;
    Bytes HttpReadFile(const std::string& url) override;
    void TraceEvent(ControlId control, EventId event) override;

private:
    struct Timer {
        int period = 0;
        long due = 0;
    };
    struct Scripted {
        int answer;
        long openFor;
    };
    struct MenuChoice {
        std::optional<ControlId> item;
        long openFor;
    };

    static constexpr long Forever = -1;
    // Delivers what falls due until `until` (or, with Forever, until nothing is left to do
    // or the loop is told to quit).
    void Pump(long until);
    void Record(std::string what);
    void RunUserDrag();

    HostInput* input_ = nullptr;
    long now_ = 0;
    std::vector<Effect> effects_;
    Rect screen_{0, 0, 1024, 768};
    std::optional<Rect> taskbar_;
    Bytes httpReply_;
    long httpDuration_ = 0;
    HttpClient httpClient_;
    std::vector<Scripted> answers_;
    std::vector<MenuChoice> menuChoices_;
    std::vector<std::vector<Rect>> drags_;
    int pointerX_ = 600, pointerY_ = 700;
    bool openSucceeds_ = true, htmlHandlerSucceeds_ = true;
    std::multimap<long, std::function<void()>> actions_;
    std::map<ControlId, Timer> timers_;
    std::map<ControlId, bool> shown_;
    std::map<ControlId, bool> alive_;
    // Reports that arise while the host calls the backend (a menu choice among them),
    // delivered by the loop first of all once the call has returned.
    ReportQueue reports_;
    bool destructionPending_ = false;
    bool running_ = false;
    bool windowCreated_ = false;
    bool windowShown_ = false;
    bool minimized_ = false;
    bool maximized_ = false;  // as the simulated window manager last reported it
    Rect windowPlacement_;
    bool trayIcon_ = false;
    bool trayHostPresent_ = true;
    bool placesWindow_ = true;
    Text trayTip_;
};

}  // namespace musicbox
