// The program on the real desktop backend with a trace on stdout, one line each, for the
// real-window tests that must see what reaches the host and in which order:
//   input <what> [...]               a native event the backend reports up
//   event <control> <event> W H      an event raised to the program, with the window's
//                                    size in the model at that moment
//   boxes W H [<control> L T W H]... where the controls are in the window, once the event
//                                    that placed them has been handled: the window's size
//                                    in the model, then each control placed anew since the
//                                    line before (the first line has them all), as placed
//   step <name>                      a scenario's step has run
// Usage: musicbox_traced_program [--one-copy] [SCENARIO]
//   (none)          the program itself, with its own bindings
//   due-timer       OnCreated starts a 1 ms timer, lets it fall due, then queues the
//                   window's destruction: which of the two the loop takes up first
//   show-minimised  shown, minimised and hidden, then shown again once sent SIGUSR1
// It runs beside any copy on the session bus, where the program would hand over to it: the
// tests run it beside the program and beside each other on one bus. With --one-copy it is
// one copy on the bus as the program is: it hands over to a copy already running, and brings
// its window forward when a later start asks.
#include <glib-unix.h>
#include <glib.h>

#include <csignal>
#include <cstdio>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "app/program.h"
#include "frame/backend_relay.h"
#include "frame/host.h"
#include "frame/texts.h"
#include "platform/gtk/start/desktop_start.h"
#include "platform/gtk/start/single_instance.h"
#include "platform/gtk/window/gtk_backend.h"

namespace musicbox {
namespace {

void Line(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Every native event, written down, then handed on to the host.
class TracingInput final : public HostInput {
public:
    void Attach(HostInput& host) { host_ = &host; }

    void InputWindowGeometry(const Rect& r) override {
        Line("input geometry " + std::to_string(r.left) + " " + std::to_string(r.top) + " " +
             std::to_string(r.width) + " " + std::to_string(r.height));
        host_->InputWindowGeometry(r);
    }
    void InputWindowState(bool minimized, bool maximized) override {
        Line(std::string("input state") + (minimized ? " minimised" : "") +
             (maximized ? " maximised" : ""));
        host_->InputWindowState(minimized, maximized);
    }
    void InputPress(ControlId c) override { Forward("press", c, &HostInput::InputPress); }
    void InputDoubleClick(ControlId c) override {
        Forward("double-click", c, &HostInput::InputDoubleClick);
    }
    void InputClick(ControlId c) override { Forward("click", c, &HostInput::InputClick); }
    void InputPointerInside(ControlId c, bool inside) override {
        host_->InputPointerInside(c, inside);
    }
    void InputTimer(ControlId c) override { Forward("timer", c, &HostInput::InputTimer); }
    void InputBeforeNavigate(ControlId c) override { host_->InputBeforeNavigate(c); }
    void InputTrayAction(int code) override {
        Line("input tray " + std::to_string(code));
        host_->InputTrayAction(code);
    }
    void InputTrayHostChanged() override {
        Line("input tray-host-changed");
        host_->InputTrayHostChanged();
    }
    void InputMenuChosen(ControlId c) override { Forward("menu", c, &HostInput::InputMenuChosen); }
    void InputCloseRequest() override {
        Line("input close-request");
        host_->InputCloseRequest();
    }
    void InputActivate() override {
        Line("input activate");
        host_->InputActivate();
    }
    void InputQueuedDestruction() override {
        Line("input queued-destruction");
        host_->InputQueuedDestruction();
    }
    Rect Placement(ControlId c) const override { return host_->Placement(c); }
    bool Shown(ControlId c) const override { return host_->Shown(c); }
    bool Hovering(ControlId c) const override { return host_->Hovering(c); }
    Text DrawnText(ControlId c) const override { return host_->DrawnText(c); }
    Colour TextColour(ControlId c) const override { return host_->TextColour(c); }
    Text AccessibleName(ControlId c) const override { return host_->AccessibleName(c); }
    std::string LinkAddress(ControlId c) const override { return host_->LinkAddress(c); }

private:
    void Forward(const char* what, ControlId c, void (HostInput::*input)(ControlId)) {
        Line(std::string("input ") + what + " " + CodeName(c));
        (host_->*input)(c);
    }

    HostInput* host_ = nullptr;
};

// The desktop backend with every native event, every raised event and the controls' places
// written down. It holds the real backend and hands each call on to it; only the calls it
// writes down do more than that.
class TracedBackend final : public BackendRelay {
public:
    TracedBackend() : BackendRelay(desktop_) {}
    ~TracedBackend() override {
        if (boxesDue_ != 0) g_source_remove(boxesDue_);
    }
    void Attach(HostInput& host) override {
        tracing_.Attach(host);
        desktop_.Attach(tracing_);
    }
    void TraceEvent(ControlId control, EventId event) override {
        const Rect window = tracing_.Placement(ControlId::MainWindow);
        Line(std::string("event ") + CodeName(control) + " " + EventName(event) + " " +
             std::to_string(window.width) + " " + std::to_string(window.height));
        if (control == ControlId::MainWindow && event == EventId::OnSizeChanged) BoxesDue();
        desktop_.TraceEvent(control, event);
    }
    void CreateControl(const FormControl& row, const std::string& address) override {
        desktop_.CreateControl(row, address);
        if (row.kind != ControlKind::Timer)
            Placed(row.id, {row.left, row.top, row.width, row.height});
    }
    void PlaceControl(ControlId id, const Rect& placement) override {
        desktop_.PlaceControl(id, placement);
        Placed(id, placement);
    }
    // Another start asked for the window (see gtk::WindowRequests).
    void Activate(const std::string& token) { desktop_.Activate(token); }

private:
    void Placed(ControlId id, const Rect& placement) {
        placed_[id] = placement;
        BoxesDue();
    }

    // The boxes line comes once the loop has finished with the event that placed them (a
    // layout places every control inside one event), so that it shows a whole layout.
    void BoxesDue() {
        if (boxesDue_ != 0) return;
        boxesDue_ = g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer self) -> gboolean {
                static_cast<TracedBackend*>(self)->WriteBoxes();
                return G_SOURCE_REMOVE;
            },
            this, nullptr);
    }

    void WriteBoxes() {
        boxesDue_ = 0;
        const Rect window = tracing_.Placement(ControlId::MainWindow);
        std::string line =
            "boxes " + std::to_string(window.width) + " " + std::to_string(window.height);
        for (const auto& [id, box] : placed_) {
            const auto written = written_.find(id);
            if (written != written_.end() && written->second == box) continue;
            line += std::string(" ") + CodeName(id) + " " + std::to_string(box.left) + " " +
                    std::to_string(box.top) + " " + std::to_string(box.width) + " " +
                    std::to_string(box.height);
            written_[id] = box;
        }
        Line(line);
    }

    TracingInput tracing_;  // outlives the backend that reports to it
    gtk::GtkBackend desktop_;
    std::map<ControlId, Rect> placed_;   // each control's place as the backend was given it
    std::map<ControlId, Rect> written_;  // as the last boxes line has it
    guint boxesDue_ = 0;
};

using enum ControlId;
using enum EventId;
using enum PropertyId;

// --- due-timer -------------------------------------------------------------------------

void DueTimerThenDestroy(Host& host) {
    host.SetProperty(RevealTimer, TimerPeriod, 1);
    g_usleep(50 * 1000);  // the timer is due before the loop runs
    host.DestroyControl(MainWindow);
    Line("step destruction-queued");
}

constexpr Binding DueTimerBindings[] = {{MainWindow, OnCreated, DueTimerThenDestroy}};

// --- show-minimised --------------------------------------------------------------------

// Set when the test, having seen the window withdrawn, asks for it to be shown again.
bool showAgainAsked = false;

void StartShowMinimised(Host& host) {
    host.SetProperty(MainWindow, Caption, ProductTitle);  // so that the tests find it
    host.SetProperty(RevealTimer, TimerPeriod, 300);
    host.SetProperty(SwitchTimer, TimerPeriod, 500);
    g_unix_signal_add(
        SIGUSR1,
        [](gpointer) -> gboolean {
            showAgainAsked = true;
            return G_SOURCE_CONTINUE;
        },
        nullptr);
}

void ShowOnce(Host& host) {
    host.SetProperty(RevealTimer, TimerPeriod, 0);
    host.SetProperty(MainWindow, Visible, true);
    Line("step shown");
}

// First minimised and hidden, as the minimise button leaves it; then shown again when asked
// (the ticks before the window is first shown find it hidden and wait as well).
void MinimiseThenShow(Host& host) {
    if (host.GetBoolean(MainWindow, Visible)) {
        host.SetProperty(MainWindow, WindowState, WindowMinimized);
        host.SetProperty(MainWindow, Visible, false);
        Line("step minimised-and-hidden");
        return;
    }
    if (!showAgainAsked) return;
    host.SetProperty(SwitchTimer, TimerPeriod, 0);
    host.SetProperty(MainWindow, Visible, true);
    Line("step shown-again");
}

constexpr Binding ShowMinimisedBindings[] = {{MainWindow, OnCreated, StartShowMinimised},
                                             {RevealTimer, OnTimer, ShowOnce},
                                             {SwitchTimer, OnTimer, MinimiseThenShow}};

std::span<const Binding> ScenarioBindings(std::string_view scenario) {
    if (scenario == "due-timer") return DueTimerBindings;
    if (scenario == "show-minimised") return ShowMinimisedBindings;
    return FormBindings();
}

}  // namespace
}  // namespace musicbox

int main(int argc, char** argv) {
    std::span<char*> arguments(argv + 1, argc - 1);
    const bool oneCopy = !arguments.empty() && std::string_view(arguments[0]) == "--one-copy";
    if (oneCopy) arguments = arguments.subspan(1);
    const std::string_view scenario = arguments.empty() ? "" : arguments[0];
    const auto run = [&](const std::string& vendorHost) {
        musicbox::TracedBackend backend;
        // Another start's request for the window, where this copy is the one on the bus.
        const musicbox::gtk::WindowRequests requests(
            [&backend](const std::string& token) { backend.Activate(token); });
        const int code =
            musicbox::RunProgram(backend, vendorHost, musicbox::ScenarioBindings(scenario));
        musicbox::Line("exit " + std::to_string(code));
        return code;
    };
    return musicbox::gtk::StartOnDesktop(
        run, oneCopy ? musicbox::gtk::Copies::One : musicbox::gtk::Copies::Any);
}
