// The program started again while it runs: the running copy's window comes forward as a
// click on the tray icon brings it, shown, then restored and activated, wherever it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/program.h"
#include "frame/host.h"
#include "platform/sim/sim_backend.h"

namespace musicbox {
namespace {

using enum ControlId;
using enum PropertyId;

// Which of the caption's maximise and restore buttons shows.
enum class CaptionButton { Maximise, Restore };

struct Situation {
    const char* name;
    long at;  // when the window is put there; the program is started again 10 ms later
    std::function<void(SimBackend&)> putWindow;
    CaptionButton captionAfter = CaptionButton::Maximise;  // once the window is back
    bool desktopPlaces = false;                            // the window manager places the window
};

// Where the window can be when the program is started again.
const Situation Situations[] = {
    {"minimised into the tray", 7000, [](SimBackend& sim) { sim.Click(MinimizeButton); }},
    {"minimised onto the taskbar (no tray)", 7000,
     [](SimBackend& sim) {
         sim.SetTrayHostPresent(false);
         sim.Click(MinimizeButton);
     }},
    {"shown", 7000, [](SimBackend&) {}},
    // The frame's maximise covers the work area; restoring the window's state leaves it there.
    {"maximised", 7000, [](SimBackend& sim) { sim.Click(MaximizeButton); }, CaptionButton::Restore},
    {"not yet revealed by the splash", 100, [](SimBackend&) {}},
    {"moved by the user", 7000,
     [](SimBackend& sim) {
         sim.QueueUserDrag({{40, 30, 684, 480}});
         sim.Press(TitleStrip);
     }},
    // The compositor maximised it at the frame's asking and restores it when it comes back.
    {"maximised by the compositor, then into the tray", 7000,
     [](SimBackend& sim) {
         sim.Click(MaximizeButton);
         sim.ReportWindowState(false, true);
         sim.Click(MinimizeButton);
     },
     CaptionButton::Maximise, true},
};

enum class Way { StartAgain, TrayClick };

struct Outcome {
    std::vector<std::string> effects;  // from the start or click on, the tray event left out
    bool shown = false;
    bool minimised = false;
    int windowState = -1;
    CaptionButton caption = CaptionButton::Maximise;
    Rect placementBefore, placementAfter;
    long trayEvents = 0;
};

Outcome BringBack(const Situation& situation, Way way) {
    SimBackend sim;
    sim.SetPlacesWindow(!situation.desktopPlaces);
    Host host(sim, "vendor.test", FormBindings());
    Outcome outcome;
    std::size_t mark = 0;
    // Put there, then started again once the loop has delivered what that reported.
    sim.At(situation.at, [&] { situation.putWindow(sim); });
    sim.At(situation.at + 10, [&] {
        outcome.placementBefore = sim.WindowPlacement();
        mark = sim.Effects().size();
        if (way == Way::StartAgain) sim.StartAgain();
        if (way == Way::TrayClick) sim.TrayAction(TrayClick);
    });
    // Later, once the loop has delivered what the window manager reported meanwhile.
    sim.At(situation.at + 60, [&] {
        for (std::size_t i = mark; i < sim.Effects().size(); ++i) {
            if (sim.Effects()[i].what != "event MainWindow OnTrayEvent")
                outcome.effects.push_back(sim.Effects()[i].what);
        }
        outcome.shown = sim.WindowShown();
        outcome.minimised = sim.WindowMinimized();
        outcome.windowState = host.GetInteger(MainWindow, WindowState);
        const bool maximise = host.GetBoolean(MaximizeButton, Visible);
        EXPECT_NE(maximise, host.GetBoolean(RestoreButton, Visible)) << situation.name;
        outcome.caption = maximise ? CaptionButton::Maximise : CaptionButton::Restore;
        outcome.placementAfter = sim.WindowPlacement();
        sim.RequestClose();
    });
    EXPECT_EQ(RunProgram(host), 0) << situation.name;
    EXPECT_EQ(sim.PendingActions(), 0u) << situation.name << ": a check never ran";
    outcome.trayEvents = sim.Count("event MainWindow OnTrayEvent");
    return outcome;
}

TEST(StartAgainTest, TheWindowComesBackShownRestoredAndInPlace) {
    for (const Situation& situation : Situations) {
        const Outcome again = BringBack(situation, Way::StartAgain);
        EXPECT_TRUE(again.shown) << situation.name;
        EXPECT_FALSE(again.minimised) << situation.name;
        EXPECT_EQ(again.windowState, WindowNormal) << situation.name;
        EXPECT_EQ(again.placementAfter, again.placementBefore) << situation.name;
        EXPECT_EQ(again.caption, situation.captionAfter) << situation.name;
        // Restored even when it was shown: restoring activates it.
        EXPECT_NE(std::find(again.effects.begin(), again.effects.end(), "restore MainWindow"),
                  again.effects.end())
            << situation.name;
        EXPECT_EQ(again.trayEvents, 0) << situation.name << ": nobody clicked the tray icon";
    }
}

TEST(StartAgainTest, DoesWhatATrayClickDoes) {
    for (const Situation& situation : Situations) {
        EXPECT_EQ(BringBack(situation, Way::StartAgain).effects,
                  BringBack(situation, Way::TrayClick).effects)
            << situation.name;
    }
}

}  // namespace
}  // namespace musicbox
