/*
 * Plays the desktop without a screen. Time is the counter now_, in milliseconds, which moves on
 * when Pump jumps to the next due item or a page is fetched. A test scripts answers, drags and
 * actions beforehand; what the program then does is recorded in effects_ with its time, and the
 * queries read it back. Window states, drag steps and menu choices return through reports_, which
 * Pump delivers, while the simulated user's acts call input_ directly and so need it set. A box or
 * menu runs Pump again inside the handler that opened it.
 */
#include "platform/sim/sim_backend.h"

#include <chrono>

namespace musicbox {
namespace {

// Left, top, width, height: {10, 20, 300, 200} gives "10 20 300 200", the form in which queries
// must name a rectangle.
std::string Describe(const Rect& r) {
    return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.width) +
           " " + std::to_string(r.height);
}

}  // namespace

SimBackend::SimBackend() = default;

// --- Setting the scene -------------------------------------------------------------------

void SimBackend::SetScreen(int width, int height, int left, int top) {
    // The size comes first in the arguments, the place first in the Rect.
    screen_ = {left, top, width, height};
}

void SimBackend::SetTaskbar(std::optional<Rect> taskbar) { taskbar_ = taskbar; }

// Used only while no client is set; HttpReadFile then adds the duration to the clock.
void SimBackend::SetHttpReply(Bytes body, long durationMilliseconds) {
    httpReply_ = std::move(body);
    httpDuration_ = durationMilliseconds;
}

void SimBackend::SetHttpClient(HttpClient client) { httpClient_ = std::move(client); }

// Each box takes one answer, in the order queued; a box that finds none is answered No with no
// time passing.
void SimBackend::QueueMessageBoxAnswer(int answer, long openMilliseconds) {
    answers_.push_back({answer, openMilliseconds});
}

// No item stands for a menu closed without a choice.
void SimBackend::QueueMenuChoice(std::optional<ControlId> item, long openMilliseconds) {
    menuChoices_.push_back({item, openMilliseconds});
}

// One queued drag serves one move or resize, whichever the program begins first.
void SimBackend::QueueUserDrag(std::vector<Rect> steps) { drags_.push_back(std::move(steps)); }

void SimBackend::SetPointer(int x, int y) {
    pointerX_ = x;
    pointerY_ = y;
}

void SimBackend::SetOpenResults(bool defaultHandler, bool htmlHandler) {
    openSucceeds_ = defaultHandler;
    htmlHandlerSucceeds_ = htmlHandler;
}

void SimBackend::SetTrayHostPresent(bool present) {
    trayHostPresent_ = present;
    // Before input_ is set only the flag changes; afterwards the program hears of it at once, not
    // through reports_.
    if (input_ != nullptr) input_->InputTrayHostChanged();
}

// A time already past is allowed: Pump runs the action without turning the clock back.
void SimBackend::At(long time, std::function<void()> action) {
    actions_.emplace(time, std::move(action));
}

// --- The user ----------------------------------------------------------------------------

void SimBackend::Press(ControlId control) { input_->InputPress(control); }

void SimBackend::DoubleClick(ControlId control) {
    input_->InputPress(control);
    input_->InputDoubleClick(control);
}

void SimBackend::Click(ControlId button) {
    input_->InputPress(button);
    input_->InputClick(button);
}

void SimBackend::PointerInside(ControlId control, bool inside) {
    input_->InputPointerInside(control, inside);
}

void SimBackend::TrayAction(int code) { input_->InputTrayAction(code); }

void SimBackend::RequestClose() { input_->InputCloseRequest(); }

void SimBackend::StartAgain() { input_->InputActivate(); }

// --- What happened ---------------------------------------------------------------------

std::vector<std::string> SimBackend::EffectsStartingWith(std::string_view prefix) const {
    std::vector<std::string> found;
    for (const Effect& effect : effects_) {
        if (effect.what.starts_with(prefix)) found.push_back(effect.what);
    }
    return found;
}

// The whole text must match, and the first match counts; later repeats show only in Count.
std::optional<long> SimBackend::TimeOf(std::string_view what) const {
    for (const Effect& effect : effects_) {
        if (effect.what == what) return effect.time;
    }
    return std::nullopt;
}

long SimBackend::Count(std::string_view what) const {
    long count = 0;
    for (const Effect& effect : effects_) count += effect.what == what ? 1 : 0;
    return count;
}

bool SimBackend::ControlShown(ControlId id) const {
    const auto found = shown_.find(id);
    // Destroying a control or the window leaves shown_ as it was, so the flag counts only while
    // the control is alive.
    return found != shown_.end() && found->second && ControlAlive(id);
}

bool SimBackend::ControlAlive(ControlId id) const {
    const auto found = alive_.find(id);
    return found != alive_.end() && found->second;
}

// The clock stands still while a handler runs, unless it fetches a page or pumps, so several
// effects often share one time; their order in the list tells them apart.
void SimBackend::Record(std::string what) { effects_.push_back({now_, std::move(what)}); }

// --- Screen and window -------------------------------------------------------------------

Rect SimBackend::WorkArea() {
    const Rect& screen = screen_;
    if (!taskbar_) return screen;
    const Rect& bar = *taskbar_;
    const int right = screen.left + screen.width, bottom = screen.top + screen.height;
    // The bar's longer side tells its edge. On a 1024 x 768 screen at (0, 0), a bar 28 high at top
    // 740 leaves {0, 0, 1024, 740}; the same bar at top 0 leaves {0, 28, 1024, 740}.
    if (bar.width >= bar.height) {  // along the top or the bottom
        if (bar.top <= screen.top) {
            const int below = bar.top + bar.height;
            return {screen.left, below, screen.width, bottom - below};
        }
        return {screen.left, screen.top, screen.width, bar.top - screen.top};
    }
    // A bar 60 wide at the left edge of that screen leaves {60, 0, 964, 768}.
    if (bar.left <= screen.left) {
        const int beside = bar.left + bar.width;
        return {beside, screen.top, right - beside, screen.height};
    }
    return {screen.left, screen.top, bar.left - screen.left, screen.height};
}

void SimBackend::CreateWindow(const Rect& placement) {
    windowCreated_ = true;
    windowPlacement_ = placement;
    Record("create MainWindow " + Describe(placement));
}

void SimBackend::DestroyWindow() {
    windowCreated_ = false;
    windowShown_ = false;
    // Without this Pump would go on firing timers of a window that is gone. Scripted actions and
    // posted reports stay.
    timers_.clear();
    for (auto& [id, alive] : alive_) alive = false;
    Record("destroy MainWindow");
}

void SimBackend::PlaceWindow(const Rect& placement) {
    // Unlike a user's drag, a placement by the program posts no geometry report.
    windowPlacement_ = placement;
    Record("place MainWindow " + Describe(placement));
}

// Shown while minimised, the window stays minimised; shown otherwise, it is activated, and a
// minimised one comes back restored, as the window manager then reports.
void SimBackend::ShowWindow(bool visible, bool minimized) {
    windowShown_ = visible;
    Record(visible ? "show MainWindow" : "hide MainWindow");
    // Only a show that changes the minimised state is reported. The maximised state is captured
    // now, so a change before delivery does not alter this report.
    if (!visible || minimized_ == minimized) return;
    minimized_ = minimized;
    reports_.Post([this, minimized, maximized = maximized_] {
        input_->InputWindowState(minimized, maximized);
    });
}

void SimBackend::SetWindowTitle(const Text& title) { Record("title " + title.bytes()); }

void SimBackend::RestoreWindow() {
    // Both states are cleared, and the report is posted even if neither was set.
    minimized_ = maximized_ = false;
    Record("restore MainWindow");
    reports_.Post([this] { input_->InputWindowState(false, false); });
}

// A change that the program did not ask for: it is reported but leaves no effect.
void SimBackend::ReportWindowState(bool minimized, bool maximized) {
    minimized_ = minimized;
    maximized_ = maximized;
    reports_.Post([this, minimized, maximized] { input_->InputWindowState(minimized, maximized); });
}

// A maximised window stays maximised while it is minimised.
void SimBackend::MinimizeWindow() {
    minimized_ = true;
    Record("minimize MainWindow");
    reports_.Post([this, maximized = maximized_] { input_->InputWindowState(true, maximized); });
}

// --- Controls ----------------------------------------------------------------------------

void SimBackend::CreateControl(const FormControl& row, const std::string& address) {
    // A new control is alive but hidden until ShowControl.
    alive_[row.id] = true;
    shown_[row.id] = false;
    Record(std::string("create ") + CodeName(row.id) +
           (address.empty() ? "" : " loading " + address));
    // A pane starts navigating to its address at once; the engine asks before it goes.
    if (row.kind == ControlKind::WebBrowserPane)
        reports_.Post([this, id = row.id] { input_->InputBeforeNavigate(id); });
}

void SimBackend::DestroyControl(ControlId id) {
    alive_[id] = false;
    // A destroyed timer must not fire again.
    timers_.erase(id);
    Record(std::string("destroy ") + CodeName(id));
}

void SimBackend::PlaceControl(ControlId id, const Rect& placement) {
    Record(std::string("place ") + CodeName(id) + " " + Describe(placement));
}

void SimBackend::ShowControl(ControlId id, bool visible) {
    shown_[id] = visible;
    Record(std::string(visible ? "show " : "hide ") + CodeName(id));
}

void SimBackend::SetControlCaption(ControlId id, const Text& caption) {
    Record(std::string("caption ") + CodeName(id) + " " + caption.bytes());
}

void SimBackend::RepaintControl(ControlId id) { Record(std::string("repaint ") + CodeName(id)); }

// --- Timers and the loop -----------------------------------------------------------------

void SimBackend::StartTimer(ControlId timer, int periodMilliseconds) {
    // Starting a running timer replaces its period and due time: 250 at time 1000 is first due at
    // 1250. The period must be above zero, since Pump divides by it.
    timers_[timer] = {periodMilliseconds, now_ + periodMilliseconds};
    Record(std::string("start ") + CodeName(timer) + " " + std::to_string(periodMilliseconds));
}

void SimBackend::StopTimer(ControlId timer) {
    timers_.erase(timer);
    Record(std::string("stop ") + CodeName(timer));
}

void SimBackend::RunLoop() {
    running_ = true;
    Record("loop starts");
    // Returns after QuitLoop, or once no report, action or timer is left; the second way records
    // no "quit".
    Pump(Forever);
    running_ = false;
}

void SimBackend::QuitLoop() {
    running_ = false;
    Record("quit");
}

// Posted work first (reports, a menu choice, a queued destruction), then scripted user
// actions, and timers only when nothing else is waiting, as a message loop delivers them.
void SimBackend::Pump(long until) {
    // The outer loop has no time limit; the loop of a box or menu ends at its own, whatever still
    // waits.
    const bool nested = until != Forever;
    while (running_ || nested) {
        // One report a turn, so that running_ is looked at again before the next: a report that
        // quits the outer loop holds back the rest.
        if (reports_.DeliverOne()) continue;
        if (destructionPending_) {
            // Cleared before the call, so that a nested Pump does not destroy the window a second
            // time.
            destructionPending_ = false;
            input_->InputQueuedDestruction();
            if (!running_) return;
            continue;
        }
        const long nextAction = actions_.empty() ? Forever : actions_.begin()->first;
        std::optional<ControlId> dueTimer;
        for (const auto& [id, timer] : timers_) {
            // The earliest timer wins; of two due together, the one timers_ lists first.
            if (!dueTimer || timer.due < timers_[*dueTimer].due) dueTimer = id;
        }
        const long nextTimer = dueTimer ? timers_[*dueTimer].due : Forever;
        long next = nextAction;
        // Forever means "none" and is tested by itself, so the choice does not rest on how it
        // compares with real times.
        if (next == Forever || (nextTimer != Forever && nextTimer < next)) next = nextTimer;
        // A box opened at 1000 for 500 with the next timer due at 1600 ends here with the clock at
        // 1500, and the timer is left for the outer loop. Work due at exactly 1500 still runs
        // first.
        if (next == Forever || (nested && next > until)) {
            if (nested) now_ = std::max(now_, until);
            return;
        }
        // Work that fell due during a blocking fetch lies in the past; the clock must not go back
        // to it.
        now_ = std::max(now_, next);
        // An action and a timer both due at 1000 run in that order, the timer on a later turn.
        if (nextAction != Forever && nextAction <= now_) {
            // Taken out before it runs: the action may add others or open a box, whose Pump would
            // otherwise run it again.
            auto action = std::move(actions_.begin()->second);
            actions_.erase(actions_.begin());
            action();
            continue;
        }
        // Periods that passed while the thread was busy give a single firing.
        Timer& timer = timers_[*dueTimer];
        // With period 100, due 1000 and the clock at 1250, 250 / 100 + 1 gives 3 periods, so the
        // next firing is at 1300. A punctual timer moves on by one.
        timer.due += ((now_ - timer.due) / timer.period + 1) * timer.period;
        // Called last: the handler may stop this timer, which ends the reference above, or open a
        // box whose Pump needs the new due time.
        input_->InputTimer(*dueTimer);
    }
}

// --- Frame -------------------------------------------------------------------------------

void SimBackend::RunUserDrag() {
    if (drags_.empty()) return;  // pressed and released without moving: nothing changes
    const std::vector<Rect> steps = std::move(drags_.front());
    drags_.erase(drags_.begin());
    // The steps take no time and are all recorded before the first report is delivered; the
    // program then hears of them in order.
    for (const Rect& step : steps) {
        windowPlacement_ = step;
        Record("user drag " + Describe(step));
        reports_.Post([this, step] { input_->InputWindowGeometry(step); });
    }
}

void SimBackend::BeginInteractiveMove() {
    Record("move-drag");
    RunUserDrag();
}

void SimBackend::BeginInteractiveResize(ResizeEdge edge) {
    // The edge is only recorded; the scripted steps alone decide the rectangles.
    Record("size-drag " + std::to_string(static_cast<int>(edge)));
    RunUserDrag();
}

int SimBackend::ShowYesNoBox(const Text& text, const Text& title) {
    Record("message box " + text.bytes() + " | " + title.bytes());
    Scripted answer{AnswerNo, 0};
    if (!answers_.empty()) {
        // Removed before pumping, so that a box opened meanwhile takes the next answer and not
        // this one again.
        answer = answers_.front();
        answers_.erase(answers_.begin());
    }
    // The box's own loop goes on delivering what falls due, until the box is answered or the
    // program ends.
    Pump(now_ + answer.openFor);
    return answer.answer;
}

// --- Tray, links, network ----------------------------------------------------------------

bool SimBackend::SetTrayIcon(const Bytes& iconFile, const Text& tip) {
    // An icon can be made from an icon file: reserved 0, type 1, at least one image.
    const bool iconFileHeader = iconFile.size() >= 6 && iconFile[0] == 0 && iconFile[1] == 0 &&
                                iconFile[2] == 1 && iconFile[3] == 0 &&
                                (iconFile[4] != 0 || iconFile[5] != 0);
    // A refused file records nothing and leaves the present icon and tip as they were.
    if (!iconFileHeader) return false;
    Record((trayIcon_ ? "tray modify " : "tray add ") + tip.bytes());
    trayIcon_ = true;
    trayTip_ = tip;
    return true;
}

// As on the desktop, the removal is reported as a change of host.
void SimBackend::RemoveTrayIcon() {
    trayIcon_ = false;
    Record("tray remove");
    reports_.Post([this] { input_->InputTrayHostChanged(); });
}

void SimBackend::PopupTrayMenu() {
    // The menu opens 3 to the right of and below the pointer: (100, 200) is recorded as "menu at
    // 103 203".
    Record("menu at " + std::to_string(pointerX_ + 3) + " " + std::to_string(pointerY_ + 3));
    MenuChoice choice{std::nullopt, 0};
    if (!menuChoices_.empty()) {
        // Taken off the queue before the menu's loop runs, as with the box's answers.
        choice = menuChoices_.front();
        menuChoices_.erase(menuChoices_.begin());
    }
    Pump(now_ + choice.openFor);  // the menu's own loop goes on delivering timers
    // The choice reaches the program once the handler that opened the menu has returned.
    if (choice.item) reports_.Post([this, item = *choice.item] { input_->InputMenuChosen(item); });
}

bool SimBackend::OpenUri(const std::string& url) {
    // Recorded whether or not the open succeeds; SetOpenResults decides the result.
    Record("open " + url);
    return openSucceeds_;
}

bool SimBackend::OpenWithHtmlHandler(const std::string& url) {
    Record("open-html " + url);
    return htmlHandlerSucceeds_;
}

Bytes SimBackend::HttpReadFile(const std::string& url) {
    Record("http GET " + url);
    if (!httpClient_) {
        // A timer of period 1000 that falls due several times during a fetch of 5000 fires once
        // afterwards.
        now_ += httpDuration_;  // blocking: nothing is delivered meanwhile
        return httpReply_;
    }
    // A real client takes real time, measured on the steady clock and added to the simulated one
    // in whole milliseconds.
    const auto started = std::chrono::steady_clock::now();
    Bytes body = httpClient_(url);
    now_ += static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now() - started)
                                  .count());
    return body;
}

void SimBackend::TraceEvent(ControlId control, EventId event) {
    // Events share the list with the effects, so a test can see which effects followed which
    // event.
    Record(std::string("event ") + CodeName(control) + " " + EventName(event));
}

}  // namespace musicbox
