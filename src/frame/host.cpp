/*
 * Keeps the program's model of the window and its controls and passes each change on to the
 * backend. Writes from the program go through SetProperty, MoveControl and their kin, which update
 * the stored state and then call the backend. Native input arrives through the Input functions,
 * which filter it and hand it to Raise; Raise finds the binding and runs the handler, and that
 * handler may write back into the same Host before the call returns. LoadWindow has to run before
 * RunMessageLoop, and once the window is gone, writes to controls and events are dropped.
 */
#include "frame/host.h"

#include <algorithm>
#include <cassert>

#include "frame/backend.h"

namespace musicbox {
namespace {

// Positions are held to plus or minus this value and sizes to between 0 and it: a left of -40000
// becomes -32627, a width of -5 becomes 0.
constexpr int CoordinateLimit = 32627;
constexpr std::size_t TrayTipLimit = 62;
// Handles given to the program are numbers computed from this base and the control's index, not
// handles obtained from the backend.
constexpr NativeHandle MainWindowHandle = 0x10010;

int ClampPosition(int value) { return std::clamp(value, -CoordinateLimit, CoordinateLimit); }
int ClampSize(int value) { return std::clamp(value, 0, CoordinateLimit); }

// Each member is limited on its own; a far-off position does not shorten the width or height.
Rect Clamped(const Rect& rect) {
    return {ClampPosition(rect.left), ClampPosition(rect.top), ClampSize(rect.width),
            ClampSize(rect.height)};
}

bool IsGeometry(PropertyId property) {
    return property == PropertyId::Left || property == PropertyId::Top ||
           property == PropertyId::Width || property == PropertyId::Height;
}

// Serves the asserts on Caption. Picture buttons are left out: their wording is the accessible
// name, which is not a property.
bool HasCaption(ControlKind kind) {
    return kind == ControlKind::Window || kind == ControlKind::Label ||
           kind == ControlKind::TransparentLabel || kind == ControlKind::HyperlinkBox;
}

// The tip is cut to its first 62 bytes, never inside a double-byte character.
Text CutTip(const Text& tip) {
    const std::string& bytes = tip.bytes();
    std::size_t end = 0;
    while (end < bytes.size()) {
        // Steps by whole characters. With 61 single bytes followed by a double-byte character,
        // next becomes 63, which is over 62, so the tip ends after 61 bytes. A lone lead byte at
        // the very end is dropped the same way, as its second half would lie past the size.
        const std::size_t next = end + (IsLeadByte(static_cast<unsigned char>(bytes[end])) ? 2 : 1);
        if (next > std::min(bytes.size(), TrayTipLimit)) break;
        end = next;
    }
    return Text(std::string_view(bytes).substr(0, end));
}

// Centred within the screen's own rectangle, which need not start at (0, 0).
Rect CentredOn(const Rect& screen, int width, int height) {
    // On a 1920 by 1080 screen at (0, 0), a 684 by 480 window lands at (618, 300). A window larger
    // than the screen gets a negative offset and sticks out evenly on both sides.
    return {screen.left + (screen.width - width) / 2, screen.top + (screen.height - height) / 2,
            width, height};
}

// Kinds whose pointer hover changes how they are drawn.
bool ShowsHover(ControlKind kind) {
    return kind == ControlKind::PictureButton || kind == ControlKind::HyperlinkBox;
}

// Merges several lambdas into one visitor, so std::visit can pick the call operator by the type
// the variant holds.
template <class... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};

}  // namespace

// A handler takes one of three shapes: the host alone, the host with the argument fixed in the
// binding, or the host with the code carried by the event. The fixed argument lets one function
// serve many controls, as StartSizingFrom does for the strips.
void Binding::Invoke(Host& host, const EventArgs& args) const {
    std::visit(Overloaded{[&](Plain plain) { plain(host); },
                          [&](WithArgument withArgument) { withArgument(host, argument); },
                          [&](WithCode withCode) { withCode(host, args.code); }},
               handler);
}

Host::Host(Backend& backend, std::string vendorHost, std::span<const Binding> bindings)
    : backend_(backend),
      vendorHost_(std::move(vendorHost)),
      bindings_(bindings),
      win32_(*this, backend) {
    // Comes last, in the body, so the backend is handed a Host whose members are all initialised.
    backend_.Attach(*this);
}

// --- Properties ------------------------------------------------------------------------

int Host::GetInteger(ControlId control, PropertyId property) const {
    const ControlState& s = state(control);
    switch (property) {
        case PropertyId::Left:
            return s.rect.left;
        case PropertyId::Top:
            return s.rect.top;
        case PropertyId::Width:
            return s.rect.width;
        case PropertyId::Height:
            return s.rect.height;
        case PropertyId::WindowState:
            assert(control == ControlId::MainWindow && "WindowState belongs to the window");
            // Minimised is tested first because both flags can be set at once, for a window
            // minimised while maximised. A centred window reads as WindowNormal, since centring is
            // an action and leaves no flag.
            return minimized_ ? WindowMinimized : (maximized_ ? WindowMaximized : WindowNormal);
        case PropertyId::TimerPeriod:
            assert(KindOf(control) == ControlKind::Timer && "property 8 is an integer on timers");
            return s.timerPeriod;
        default:
            assert(false && "not an integer property");
            return 0;
    }
}

bool Host::GetBoolean(ControlId control, PropertyId property) const {
    assert(property == PropertyId::Visible && "Visible is the only boolean the program reads");
    (void)property;
    // This is the stored flag. Minimising leaves it alone, so a minimised window still reads as
    // visible until it is hidden.
    return state(control).visible;
}

Text Host::GetText(ControlId control, PropertyId property) const {
    assert(property == PropertyId::Caption && HasCaption(KindOf(control)) && "no caption here");
    (void)property;
    return state(control).caption;
}

void Host::SetProperty(ControlId control, PropertyId property, int value) {
    // Geometry is handled first and works for any control. WindowState is for the window only, and
    // whatever remains must be a timer's period.
    if (IsGeometry(property)) return SetGeometry(control, property, value);
    if (property == PropertyId::WindowState && control == ControlId::MainWindow) {
        return SetWindowState(value);
    }
    assert(property == PropertyId::TimerPeriod && KindOf(control) == ControlKind::Timer &&
           "not an integer property of this control");
    SetTimerPeriod(control, value);
}

void Host::SetProperty(ControlId control, PropertyId property, bool value) {
    assert(property == PropertyId::Visible && "Visible is the only boolean the program writes");
    (void)property;
    if (!Accepts(control)) return;
    state(control).visible = value;
    if (control == ControlId::MainWindow) {
        // The minimised flag goes along so that a window hidden while minimised, as MinimizeFrame
        // leaves it, can be shown again without being restored.
        backend_.ShowWindow(value, minimized_);
    } else {
        backend_.ShowControl(control, value);
    }
}

void Host::SetProperty(ControlId control, PropertyId property, const Text& value) {
    assert(property == PropertyId::Caption && HasCaption(KindOf(control)) && "no caption here");
    (void)property;
    if (!Accepts(control)) return;
    state(control).caption = value;
    if (control == ControlId::MainWindow) {
        backend_.SetWindowTitle(value);
        win32_.CaptionWritten();
    } else {
        backend_.SetControlCaption(control, value);
    }
}

void Host::SetGeometry(ControlId control, PropertyId property, int value) {
    if (!Accepts(control)) return;
    // Works on a copy so that SetWindowRect can still compare the new rectangle with the stored
    // one.
    Rect rect = state(control).rect;
    switch (property) {
        case PropertyId::Left:
            rect.left = ClampPosition(value);
            break;
        case PropertyId::Top:
            rect.top = ClampPosition(value);
            break;
        case PropertyId::Width:
            rect.width = ClampSize(value);
            break;
        default:
            rect.height = ClampSize(value);
            break;
    }
    // Writing the window's edges one by one raises an event for each that differs: RestoreFrame
    // can cause two OnMoved and two OnSizeChanged, with handlers seeing the sizes in between.
    // MoveControl changes all four at once and raises each event at most once.
    if (control == ControlId::MainWindow) return SetWindowRect(rect, true);
    SetControlRect(control, rect);
}

void Host::MoveControl(ControlId control, std::optional<int> left, std::optional<int> top,
                       std::optional<int> width, std::optional<int> height) {
    if (!Accepts(control)) return;
    const Rect current = state(control).rect;
    // An empty value keeps the current one, and for width and height so does -1. This has to come
    // before the clamping, which would turn -1 into 0. For left and top, -1 is an ordinary
    // position.
    if (width == -1) width.reset();
    if (height == -1) height.reset();
    const Rect wanted = Clamped({left.value_or(current.left), top.value_or(current.top),
                                 width.value_or(current.width), height.value_or(current.height)});
    if (wanted == current) return;
    if (control == ControlId::MainWindow) return SetWindowRect(wanted, true);
    SetControlRect(control, wanted);
}

void Host::SetControlRect(ControlId control, const Rect& rect) {
    state(control).rect = rect;
    // Timers store a rectangle like any control but have nothing on screen to place.
    if (KindOf(control) != ControlKind::Timer) backend_.PlaceControl(control, rect);
}

// Every change of the window's place raises OnMoved and every change of its size raises
// OnSizeChanged, before the write that caused it returns.
void Host::SetWindowRect(const Rect& rect, bool placeNatively) {
    ControlState& window = state(ControlId::MainWindow);
    // A copy, not a reference, because the next write replaces the stored rectangle and the
    // comparisons below need the former one.
    const Rect old = window.rect;
    if (rect == old) return;
    // Stored before the backend call and the events, so handlers read the new place. If the
    // backend reports the same rectangle back, the equality test above ends it there and no event
    // is raised twice.
    window.rect = rect;
    if (placeNatively) backend_.PlaceWindow(rect);
    if (rect.left != old.left || rect.top != old.top)
        Raise(ControlId::MainWindow, EventId::OnMoved);
    if (rect.width != old.width || rect.height != old.height) {
        Raise(ControlId::MainWindow, EventId::OnSizeChanged);
    }
}

void Host::MoveWindowClamped(const Rect& rect) { SetWindowRect(Clamped(rect), true); }

// The value is stored; it acts only while the window is visible, and a stored value is
// not applied later.
void Host::SetWindowState(int value) {
    // Kept even when the window is hidden and nothing else happens; InputTrayHostChanged later
    // reads it to learn whether the window was last asked to minimise.
    storedWindowState_ = std::clamp(value, int{WindowNormal}, int{WindowMaximized});
    if (!windowExists_ || !state(ControlId::MainWindow).visible) return;
    const Rect screen = backend_.PrimaryScreen();
    // Read before RestoreWindow, so centring uses the size held at the time of the request,
    // whatever geometry the backend reports while restoring.
    const Rect current = state(ControlId::MainWindow).rect;
    // The state is the asked one at once, as the window manager will report it.
    if (storedWindowState_ == WindowMinimized) {
        minimized_ = true;
        backend_.MinimizeWindow();
        return;
    }
    minimized_ = maximized_ = false;
    backend_.RestoreWindow();
    if (storedWindowState_ == WindowCentred)
        SetWindowRect(CentredOn(screen, current.width, current.height), true);
    // The window has no sizing frame to maximise with: it covers the screen instead.
    if (storedWindowState_ == WindowMaximized) SetWindowRect(screen, true);
}

void Host::SetTimerPeriod(ControlId timer, int period) {
    if (!Accepts(timer)) return;
    period = std::max(period, 0);
    ControlState& s = state(timer);
    // Writing the same period again does not restart the countdown. A negative period has already
    // become 0, which means stopped.
    if (period == s.timerPeriod) return;
    // A running timer is stopped before it starts with its new period, so going from 500 to 200 is
    // one stop and one start, and going to 0 is a stop alone.
    if (s.timerPeriod > 0) backend_.StopTimer(timer);
    s.timerPeriod = period;
    if (period > 0) backend_.StartTimer(timer, period);
}

void Host::DestroyControl(ControlId control) {
    if (control == ControlId::MainWindow) {
        if (!windowExists_ || destructionQueued_) return;
        // The window is only queued for destruction, because the request usually comes from one of
        // its own handlers, such as CloseFrame, which must be able to return first. The backend
        // comes back through InputQueuedDestruction, and repeated requests before then are
        // ignored.
        destructionQueued_ = true;
        backend_.QueueWindowDestruction();
        return;
    }
    if (!Accepts(control)) return;
    ControlState& s = state(control);
    if (s.timerPeriod > 0) backend_.StopTimer(control);
    // The state entry stays and its period is not cleared; from now on Accepts refuses the control
    // until LoadWindow resets it.
    s.destroyed = true;
    backend_.DestroyControl(control);
}

NativeHandle Host::WindowHandle(ControlId control) const {
    if (!windowExists_) return 0;
    // Adding the index gives each control its own number. The result is 0 once the window is gone,
    // but a control destroyed on its own still gets its handle.
    return MainWindowHandle + static_cast<NativeHandle>(Index(control));
}

// The gate for writes and input. For the window itself it comes down to windowExists_, as
// DestroyControl does not mark the window destroyed.
bool Host::Accepts(ControlId control) const { return windowExists_ && !state(control).destroyed; }

// --- Lifecycle -------------------------------------------------------------------------

void Host::RegisterExitRoutine(ExitRoutine routine) { exitRoutine_ = routine; }

void Host::LoadWindow(ControlId window) {
    assert(window == ControlId::MainWindow && "the form has one window");
    (void)window;
    loading_ = true;  // events raised while the window is built are dropped

    ControlState& main = state(ControlId::MainWindow);
    // Clears whatever an earlier window left behind, so each load starts from the form's data.
    main = ControlState{};
    main.rect = CentredOn(backend_.PrimaryScreen(), FormWindowWidth, FormWindowHeight);
    backend_.CreateWindow(main.rect);
    windowExists_ = true;

    for (const FormControl& row : FormControls()) {
        ControlState& s = state(row.id);
        s = ControlState{};
        s.rect = {row.left, row.top, row.width, row.height};
        s.caption = Text(row.caption);
        const bool pane = row.kind == ControlKind::WebBrowserPane;
        // Only panes are given an address at creation. A link box works out its address when it is
        // pressed.
        backend_.CreateControl(row, pane ? VendorUrl(row.path) : std::string());
    }
    // A second pass, so every control exists before the first one is shown.
    for (const FormControl& row : FormControls()) {
        if (!row.visible) continue;
        state(row.id).visible = true;
        backend_.ShowControl(row.id, true);
    }

    // From here events reach the program. OnCreated goes first, then OnMoved and OnSizeChanged are
    // raised by hand, since the window's first placement did not go through SetWindowRect;
    // handlers that lay out controls get their first run this way.
    loading_ = false;
    Raise(ControlId::MainWindow, EventId::OnCreated);
    Raise(ControlId::MainWindow, EventId::OnMoved);
    Raise(ControlId::MainWindow, EventId::OnSizeChanged);
}

void Host::RunMessageLoop() {
    loopStarted_ = true;
    // With the window already gone the loop is not entered, because the call that quits it belongs
    // to the window's destruction.
    if (windowExists_) backend_.RunLoop();
}

void Host::Shutdown() {
    if (exitRoutine_ == nullptr || exitRoutineRan_) return;
    // Set before the call, so an exit routine that leads back here does not run a second time.
    exitRoutineRan_ = true;
    exitRoutine_();
}

void Host::DestroyWindowNow() {
    if (!windowExists_) return;
    // Raised while windowExists_ is still true, as Raise drops events after that. The handler can
    // therefore still read and write controls.
    Raise(ControlId::MainWindow, EventId::OnWillBeDestroyed);
    // The host removes an icon that the program left behind.
    RemoveTrayIcon(ControlId::MainWindow);
    for (const FormControl& row : FormControls()) {
        // A destroyed timer keeps its old period but was stopped when it was destroyed, hence the
        // second test.
        if (state(row.id).timerPeriod > 0 && !state(row.id).destroyed) backend_.StopTimer(row.id);
    }
    backend_.DestroyWindow();
    windowExists_ = false;
    // If a close request arrives while a destruction is queued, the window goes at once. Clearing
    // the flag makes the queued call find nothing to do.
    destructionQueued_ = false;
    if (loopStarted_) backend_.QuitLoop();
}

// --- Frame -----------------------------------------------------------------------------

int Host::ScreenWidth() const { return backend_.PrimaryScreen().width; }

int Host::ShowMessageBox(const Text& text, int buttons, const Text& title) {
    assert(buttons == MessageBoxYesNo && "the program asks only Yes/No questions");
    (void)buttons;
    return backend_.ShowYesNoBox(text, title);
}

// --- Tray and links --------------------------------------------------------------------

void Host::SetTrayIcon(ControlId /*window*/, const Bytes& iconFile, const Text& tip) {
    // An empty icon is the request to remove. An icon the backend refuses takes the same path, so
    // a failed replacement also takes away the icon shown before.
    if (!iconFile.empty() && backend_.SetTrayIcon(iconFile, CutTip(tip))) {
        trayInstalled_ = true;
        return;
    }
    if (!trayInstalled_) return;
    backend_.RemoveTrayIcon();
    trayInstalled_ = false;
}

void Host::RemoveTrayIcon(ControlId window) { SetTrayIcon(window, Bytes(), Text()); }

void Host::PopupMenu(ControlId /*window*/, ControlId menu) {
    assert(menu == ControlId::TrayMenu && "the form has one menu");
    (void)menu;
    if (windowExists_) backend_.PopupTrayMenu();
}

void Host::BringBack(ControlId window) {
    // Visible has to be written first: SetWindowState acts only on a visible window, and in the
    // other order the request would merely be stored and the window would stay minimised.
    SetProperty(window, PropertyId::Visible, true);
    SetProperty(window, PropertyId::WindowState, WindowNormal);
}

// Both halves matter: an icon may be installed while no tray is present to show it, and
// MinimizeFrame must not hide the window then.
bool Host::TrayIconShown() const { return trayInstalled_ && backend_.TrayHostPresent(); }

void Host::OpenUrl(const std::string& url) { (void)backend_.OpenUri(url); }

Bytes Host::HttpReadFile(const std::string& url) { return backend_.HttpReadFile(url); }

std::string Host::VendorUrl(std::string_view path) const {
    // Nothing is put between host and path, so the path must bring its own leading slash, as the
    // form's paths do.
    return "http://" + vendorHost_ + std::string(path);
}

// A hyperlink box opens its URL on the press; when the default handler fails it tries
// the default application for HTML documents. The visited mark records the outcome.
void Host::OpenLink(ControlId link) {
    const std::string url = LinkAddress(link);
    const bool opened =
        !url.empty() && (backend_.OpenUri(url) || backend_.OpenWithHtmlHandler(url));
    state(link).visited = opened;
    if (opened) backend_.RepaintControl(link);
}

// --- Native events ---------------------------------------------------------------------

void Host::Raise(ControlId control, EventId event, const EventArgs& args) {
    // Checked before the event can be dropped, so a wrong pairing shows up even while the window
    // is loading.
    assert(KindRaises(KindOf(control), event) && "a control raises only its kind's events");
    if (loading_ || !windowExists_) return;
    backend_.TraceEvent(control, event);
    for (const Binding& binding : bindings_) {
        // The first matching binding wins and the search ends; a second binding for the same
        // control and event would never run. The event is traced whether or not a binding exists.
        if (binding.control == control && binding.event == event) {
            binding.Invoke(*this, args);
            return;
        }
    }
}

void Host::InputWindowGeometry(const Rect& placement) {
    // The native window is already in this place, so the backend is not asked to move it again;
    // the events are raised all the same.
    if (windowExists_) SetWindowRect(Clamped(placement), false);
}

void Host::InputWindowState(bool minimized, bool maximized) {
    minimized_ = minimized;
    maximized_ = maximized;
    // Where the window manager places the window, it maximises and restores it too (a tile,
    // its own shortcut, the restore that brings the window back): the caption's maximise and
    // restore buttons show what it said last, whatever the state was taken to be meanwhile.
    if (!windowExists_ || backend_.PlacesWindow()) return;
    // Skips the writes when both buttons already agree with the report. Maximised means the
    // maximise button hidden and the restore button shown.
    if (state(ControlId::RestoreButton).visible == maximized &&
        state(ControlId::MaximizeButton).visible == !maximized)
        return;
    SetProperty(ControlId::MaximizeButton, PropertyId::Visible, !maximized);
    SetProperty(ControlId::RestoreButton, PropertyId::Visible, maximized);
}

// Mouse events reach the program before the control handles the press itself.
void Host::InputPress(ControlId control) {
    if (!Accepts(control)) return;
    Raise(control, EventId::OnLeftButtonDown);
    // Accepts is asked again because the handler that just ran may have destroyed the control.
    if (Accepts(control) && KindOf(control) == ControlKind::HyperlinkBox) OpenLink(control);
}

void Host::InputDoubleClick(ControlId control) {
    // There is no test of the kind here, so the backend may report double-clicks only for kinds
    // that raise them, or the assert in Raise fires.
    if (Accepts(control)) Raise(control, EventId::OnDoubleClick);
}

void Host::InputClick(ControlId control) {
    if (Accepts(control) && KindOf(control) == ControlKind::PictureButton) {
        Raise(control, EventId::OnClick);
    }
}

void Host::InputPointerInside(ControlId control, bool inside) {
    if (!Accepts(control) || !ShowsHover(KindOf(control))) return;
    // Repeated reports of the same hover state cause no repaint.
    if (state(control).hovering == inside) return;
    state(control).hovering = inside;
    backend_.RepaintControl(control);
}

void Host::InputTimer(ControlId timer) {
    // A tick that was already on its way when the program set the period to 0 is dropped.
    if (Accepts(timer) && state(timer).timerPeriod > 0) Raise(timer, EventId::OnTimer);
}

// No handler returns a value, so every navigation goes on.
void Host::InputBeforeNavigate(ControlId pane) {
    if (Accepts(pane)) Raise(pane, EventId::OnBeforeNavigate);
}

void Host::InputTrayAction(int code) {
    // Other tray codes are ignored. The three accepted ones reach the handler as the event's code.
    if (code == TrayClick || code == TrayDoubleClick || code == TrayRightClick) {
        Raise(ControlId::MainWindow, EventId::OnTrayEvent, EventArgs{code});
    }
}

// A window minimised into the tray whose icon nothing shows any more could never be brought
// back: it comes back onto the taskbar, still minimised, as the minimise button leaves it
// when no tray shows the icon.
void Host::InputTrayHostChanged() {
    if (!windowExists_ || state(ControlId::MainWindow).visible) return;
    // Asks what the program last requested, not whether the window is minimised now, and stays out
    // of the way until the message loop has been started.
    if (storedWindowState_ != WindowMinimized || !loopStarted_) return;
    if (TrayIconShown()) return;
    SetProperty(ControlId::MainWindow, PropertyId::Visible, true);
}

void Host::InputMenuChosen(ControlId item) {
    // The menu itself has the kind Menu, so only its items pass.
    if (KindOf(item) == ControlKind::MenuItem) Raise(item, EventId::OnMenuSelected);
}

// No handler objects to a close request, so the window goes at once.
void Host::InputCloseRequest() {
    if (!windowExists_) return;
    Raise(ControlId::MainWindow, EventId::OnCloseRequest);
    DestroyWindowNow();
}

// The program started again hands over to this copy, which brings its window back as the
// tray icon does (no tray event is raised: nobody clicked the icon).
void Host::InputActivate() { BringBack(ControlId::MainWindow); }

void Host::InputQueuedDestruction() {
    // The flag is clear if the window has gone some other way since the request was queued.
    if (destructionQueued_) DestroyWindowNow();
}

}  // namespace musicbox
