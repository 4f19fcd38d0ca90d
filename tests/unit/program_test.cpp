// The whole program on the simulated host: start-up, splash, layout, frame, tray, exit.
#include "app/program.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "frame/frame_commands.h"
#include "frame/host_probe.h"
#include "frame/texts.h"
#include "platform/sim/sim_backend.h"
#include "version/latest_version.h"

namespace musicbox {
namespace {

using enum ControlId;
using enum PropertyId;

// The program's own texts and colours as the design gives them, written out here rather
// than taken from the program's constants, so that a wrong constant cannot pass.
constexpr char Title[] = "Marovi\xD2\xF4\xC0\xD6\xBA\xD0";  // Marovi音乐盒
// GBK bytes, two to a Chinese character. The final full-width question mark has its two bytes in
// different literals, which the compiler joins, so both pieces must stay together and in this
// order.
constexpr char Question[] =
    "\xC4\xFA\xC8\xB7\xB6\xA8\xD2\xAA\xCD\xCB\xB3\xF6\xD2\xF4\xC0\xD6\xBA\xD0\xC2\xF0\xA3"
    "\xBF";  // 您确定要退出音乐盒吗？
constexpr char QuestionTitle[] =
    "Marovi\xD2\xF4\xC0\xD6\xBA\xD0\xCF\xFB\xCF\xA2";  // Marovi音乐盒消息

// Runs the program to its end and fails when an action scheduled with At never ran: every
// check inside one would have been skipped without a word.
int RunToTheEnd(SimBackend& sim) {
    // The caller keeps just the simulated backend here. A check that has to read properties
    // through a Host needs the overload below.
    const int code = RunProgram(sim, "vendor.test");
    EXPECT_EQ(sim.PendingActions(), 0u) << "a scheduled action or check never ran";
    return code;
}

// The same, on a host that the test has made to look at while the program runs.
int RunToTheEnd(SimBackend& sim, Host& host) {
    // The host must have been built on this same sim; otherwise the count below would speak for a
    // loop that this program never drove.
    const int code = RunProgram(host);
    EXPECT_EQ(sim.PendingActions(), 0u) << "a scheduled action or check never ran";
    return code;
}

// GoogleTest builds a new fixture object for each test, so the backend and the host start afresh
// each time. Tests that loop over cases make a SimBackend per case and leave this one idle.
class ProgramTest : public ::testing::Test {
protected:
    // Leaves the check for pending actions to TearDown, which looks at the fixture's sim alone. A
    // test that runs the program on a backend of its own has to go through RunToTheEnd to get the
    // same check.
    int Run() { return RunProgram(host_); }
    // A check or action scheduled with At that never ran (or a program that never ran) would
    // pass silently.
    void TearDown() override {
        EXPECT_EQ(sim.PendingActions(), 0u) << "a scheduled action or check never ran";
    }
    Host& host() { return host_; }
    // Gives the index of the first effect whose whole text equals what, so comparing two results
    // compares the order of two events. A repeated effect counts at its first occurrence. A
    // missing one records a failure and yields the size of the list, so the comparison that
    // follows still runs, on a position past the last effect.
    std::size_t Position(std::string_view what) {
        const auto& effects = sim.Effects();
        const auto found = std::find_if(effects.begin(), effects.end(),
                                        [&](const auto& e) { return e.what == what; });
        EXPECT_NE(found, effects.end()) << what;
        return static_cast<std::size_t>(found - effects.begin());
    }
    // Schedules the end of the run, so it has to be called before Run. A check meant to run must
    // be due no later than this time.
    void CloseAt(long time) {
        sim.At(time, [this] { sim.RequestClose(); });
    }

    // Must stay declared before host_, which is built on it: members are constructed in the order
    // of declaration and destroyed in reverse, so the backend outlives the host.
    SimBackend sim;
    Host host_{sim, "vendor.test", FormBindings()};
};

// Builds a home page with the text between two markers of 147 carets, each marker in a paragraph
// of its own. The span from marker to marker therefore also holds the two paragraph joins around
// the text, and the program is expected to drop both: Page("V4.3") gives the caption V4.3.
std::string Page(const std::string& between) {
    return "<p>" + std::string(147, '^') + "</p><p>" + between + "</p><p>" + std::string(147, '^') +
           "</p>";
}

// What the fixtures rely on: an action due after the program has ended stays pending.
TEST(SimulatedLoopTest, AnActionDueAfterTheEndIsLeftPending) {
    // A plain TEST with its own backend: in the fixture, TearDown would report the very action
    // that is left pending here on purpose.
    SimBackend run;
    run.At(7000, [&] { run.RequestClose(); });
    // Due one tick after the close request at 7000, so the loop has ended before its turn comes
    // and it is the single action counted below.
    run.At(7001, [] {});
    EXPECT_EQ(RunProgram(run, "vendor.test"), 0);
    EXPECT_EQ(run.PendingActions(), 1u);
}

TEST_F(ProgramTest, StartUpRunsInOrderWhileTheWindowIsHidden) {
    sim.SetHttpReply(Page("V4.3"));
    // Time 0 comes before the reveal timer's 300, so these checks see what start-up itself has
    // set, while the window is still hidden.
    sim.At(0, [&] {
        EXPECT_EQ(host().GetText(MainWindow, Caption).bytes(), Title);
        // The style comes back as a signed number; the cast lets it be masked with the unsigned
        // flag below.
        const auto style = static_cast<std::uint32_t>(
            host().Win32().GetWindowLong(host().WindowHandle(MainWindow), win32::GWL_STYLE));
        EXPECT_NE(style & win32::WS_SYSMENU, 0u);
        EXPECT_EQ(host().GetText(CurrentVersionLabel, Caption).bytes(), "V 4.2");
        EXPECT_EQ(host().GetText(LatestVersionLabel, Caption).bytes(), "V4.3");
        // PageText keeps the page whole, markers included, while the label above got just the part
        // cut out of it.
        EXPECT_EQ(PageText.bytes(), Page("V4.3"));
    });
    CloseAt(7000);
    EXPECT_EQ(Run(), 0);

    const std::size_t created = Position("event MainWindow OnCreated");
    // Both timers start ahead of the fetch, so the time the fetch takes counts towards their
    // delays. The splash test below depends on this.
    EXPECT_LT(Position("start RevealTimer 300"), Position("start SwitchTimer 6000"));
    EXPECT_LT(Position("start SwitchTimer 6000"), Position(std::string("title ") + Title));
    EXPECT_LT(Position(std::string("tray add ") + Title), Position("http GET http://vendor.test/"));
    EXPECT_LT(created, Position("start RevealTimer 300"));
    const std::size_t loop = Position("loop starts");
    // The fetch is made before the message loop runs, so no timer can fire while it lasts; an
    // overdue one has to wait for the loop.
    EXPECT_LT(Position("http GET http://vendor.test/"), loop);
    EXPECT_LT(loop, Position("show MainWindow"));
    // One layout between OnCreated and the loop, none before OnCreated.
    long layouts = 0;
    // Adds 1 for each matching effect logged ahead of the loop's start; the layouts of later
    // resizes stay out of the count.
    for (std::size_t i = 0; i < loop; ++i)
        layouts += sim.Effects()[i].what == "event MainWindow OnSizeChanged";
    EXPECT_EQ(layouts, 1);
    EXPECT_GT(Position("event MainWindow OnSizeChanged"), created);
    EXPECT_EQ(sim.Count("tray remove"), 1);
    EXPECT_EQ(PageText.bytes(), "");  // released on the way out
}

TEST_F(ProgramTest, SplashFollowsTheTimersWhateverTheFetchTakes) {
    struct Case {
        long fetch, revealAt, switchAt;
    };
    // A timer that falls due during the fetch fires as soon as the loop starts, so the expected
    // times are max(fetch, 300) and max(fetch, 6000). A fetch of 2000 delays the reveal to 2000
    // and leaves the switch at 6000; one of 8000 puts both at 8000.
    for (const Case& c : {Case{100, 300, 6000}, Case{2000, 2000, 6000}, Case{8000, 8000, 8000}}) {
        SimBackend run;
        run.SetHttpReply("", c.fetch);
        // Late enough for both timers to have come round again had they kept running, which gives
        // the two counts of 1 below their meaning.
        run.At(20000, [&] {
            EXPECT_TRUE(run.WindowShown());
            EXPECT_TRUE(run.ControlShown(MainBrowser));
            EXPECT_FALSE(run.ControlAlive(WelcomeBrowser));
            run.RequestClose();
        });
        EXPECT_EQ(RunToTheEnd(run), 0);
        EXPECT_EQ(run.TimeOf("show MainWindow"), c.revealAt) << c.fetch;
        EXPECT_EQ(run.TimeOf("show WelcomeBrowser"), c.revealAt) << c.fetch;
        EXPECT_EQ(run.TimeOf("show MainBrowser"), c.switchAt) << c.fetch;
        EXPECT_EQ(run.TimeOf("destroy WelcomeBrowser"), c.switchAt) << c.fetch;
        EXPECT_EQ(run.Count("event RevealTimer OnTimer"), 1) << c.fetch;
        EXPECT_EQ(run.Count("event SwitchTimer OnTimer"), 1) << c.fetch;
    }
}

struct Expected {
    ControlId control;
    Rect rect;
};

// Reads the window's size from its properties and the controls' places through HostProbe. EXPECT
// rather than ASSERT lets one run report each control that is out of place, by name and window
// size.
void ExpectLayout(Host& host, int width, int height, std::initializer_list<Expected> expected) {
    EXPECT_EQ(host.GetInteger(MainWindow, Width), width);
    EXPECT_EQ(host.GetInteger(MainWindow, Height), height);
    for (const Expected& e : expected) {
        EXPECT_EQ(HostProbe(host).Placement(e.control), e.rect)
            << CodeName(e.control) << " at " << width << "x" << height;
    }
}

TEST_F(ProgramTest, LayoutAtTheFormSize) {
    sim.At(0, [&] {
        // Rectangles are left, top, width, height. Controls on the right and bottom follow the
        // window: CloseButton's left is width - 26 (684 - 26 = 658), EdgeBottom's top is height -
        // 4 (476), the side edges are height - 40 high (440), and the browsers measure width + 21
        // by height - 23 (705 x 457).
        ExpectLayout(host(), 684, 480,
                     {{GripTopLeft, {0, 0, 5, 25}},
                      {GripTopRight, {679, 0, 5, 25}},
                      {GripBottomLeft, {0, 465, 3, 15}},
                      {GripBottomRight, {681, 465, 3, 15}},
                      {EdgeTop, {0, 0, 684, 4}},
                      {EdgeBottom, {3, 476, 678, 4}},
                      {EdgeRight, {680, 25, 4, 440}},
                      {EdgeLeft, {0, 25, 3, 440}},
                      {TitleStrip, {0, 4, 684, 25}},
                      {TitleStripAlt, {0, 4, 684, 23}},
                      {CloseButton, {658, 4, 23, 23}},
                      {MinimizeButton, {612, 4, 23, 23}},
                      {MaximizeButton, {635, 4, 23, 23}},
                      {RestoreButton, {635, 4, 23, 23}},
                      {CurrentVersionLabel, {90, 5, 40, 16}},
                      {PlayerVersionLabel, {20, 5, 66, 16}},
                      {CoverPanel, {0, 0, 684, 48}},
                      {HeaderRule, {0, 25, 684, 2}},
                      {MainBrowser, {-2, 25, 705, 457}},
                      {WelcomeBrowser, {-2, 25, 705, 457}},
                      {HomeLink, {20, 5, 62, 17}},
                      {LatestVersionLabel, {56, 232, 56, 32}}});
        sim.RequestClose();
    });
    Run();
}

TEST_F(ProgramTest, DraggingBelowTheMinimumEndsAt200By150) {
    // A drag is a list of the window rectangles it passes through. This one goes by way of 400 x
    // 300, above the minimum, to 120 x 90, below it in both directions. Queued drags are used in
    // order, one for each press on a sizing strip.
    sim.QueueUserDrag({{170, 144, 400, 300}, {170, 144, 120, 90}});
    sim.QueueUserDrag({{300, 144, 150, 480}});  // the left edge dragged to the right
    sim.At(7000, [&] { sim.Press(GripBottomRight); });
    // The checks need an action of their own: the sizes of the drag arrive after the press's
    // handler has returned, so checks placed right after Press would still see the old layout.
    sim.At(7100, [&] {
        // The same sums as at the form size, now with 200 x 150: CloseButton at 200 - 26 = 174,
        // EdgeBottom at 150 - 4 = 146, MainBrowser 221 x 127.
        ExpectLayout(host(), 200, 150,
                     {{CloseButton, {174, 4, 23, 23}},
                      {MaximizeButton, {151, 4, 23, 23}},
                      {RestoreButton, {151, 4, 23, 23}},
                      {MinimizeButton, {128, 4, 23, 23}},
                      {EdgeBottom, {3, 146, 194, 4}},
                      {EdgeLeft, {0, 25, 3, 110}},
                      {EdgeRight, {196, 25, 4, 110}},
                      {MainBrowser, {-2, 25, 221, 127}},
                      {WelcomeBrowser, {-2, 25, 705, 457}}});  // gone: keeps its last values
        EXPECT_EQ(sim.WindowPlacement(), (Rect{170, 144, 200, 150}));
        // Takes the second queued drag. Its width of 150 is below the minimum and its height of
        // 480 is not, so the width alone is raised to 200.
        sim.Press(EdgeLeft);
    });
    sim.At(7200, [&] {
        EXPECT_EQ(sim.WindowPlacement(), (Rect{300, 144, 200, 480}));  // the left edge stays
        sim.RequestClose();
    });
    Run();
    // The window manager reports the drag's sizes once the press's handler has returned:
    // 400 x 300 ran the layout once, and 120 x 90 three times: the user's size, then nested
    // inside the clamp of the width, and nested again inside the clamp of the height.
    const auto& effects = sim.Effects();
    // The log names the drag by its last rectangle, yet this entry stands before the layouts of
    // both its sizes, which is why 400 x 300 belongs to the count. The scan stops at the next
    // entry beginning with size-drag, written by the press on EdgeLeft; rfind with position 0 is a
    // test for that beginning.
    const std::size_t drag = Position("user drag 170 144 120 90");
    long layouts = 0;
    for (std::size_t i = drag; i < effects.size() && effects[i].what.rfind("size-drag", 0) != 0;
         ++i) {
        layouts += effects[i].what == "event MainWindow OnSizeChanged";
    }
    EXPECT_EQ(layouts, 1 + 3);
    EXPECT_EQ(sim.Count("size-drag 8"), 1);
    EXPECT_EQ(sim.Count("size-drag 1"), 1);
}

TEST_F(ProgramTest, StripsSendTheirMessages) {
    struct Case {
        ControlId strip;
        unsigned message;
        std::uintptr_t wParam;
        const char* effect;
    };
    // For the sizing strips, the number in the logged effect is what wParam has above 61440: 61448
    // gives size-drag 8. TitleStrip sends a different message and starts a move instead.
    const Case cases[] = {
        {GripTopLeft, 274, 61444, "size-drag 4"}, {EdgeBottom, 274, 61446, "size-drag 6"},
        {EdgeLeft, 274, 61441, "size-drag 1"},    {GripBottomRight, 274, 61448, "size-drag 8"},
        {TitleStrip, 161, 2, "move-drag"},
    };
    sim.At(7000, [&] {
        for (const Case& c : cases) {
            EXPECT_EQ(StripMessageFor(c.strip).message, c.message);
            EXPECT_EQ(StripMessageFor(c.strip).wParam, c.wParam);
            sim.Press(c.strip);
            // Looks at the very last effect, so the press must log nothing after the drag. No drag
            // is queued in this test, hence no sizes follow.
            EXPECT_EQ(sim.Effects().back().what, c.effect) << CodeName(c.strip);
        }
        sim.RequestClose();
    });
    Run();
}

TEST_F(ProgramTest, FrameStateFollowsButtonsAndDoubleClicks) {
    struct Step {
        const char* action;
        ControlId control;
        bool doubleClick;
        bool maximizeShown, restoreShown, titleShown, titleAltShown;
    };
    // The steps run on one window, each from the state the one before left, so their order
    // matters. The buttons swap only the maximise and restore pair; a double-click also swaps the
    // two title strips. That is why the first double-click finds the restore button already shown
    // and changes just the strip, and why the restore button leaves the alternative strip in
    // place.
    const Step steps[] = {
        {"maximise button", MaximizeButton, false, false, true, true, false},
        {"double-click title", TitleStrip, true, false, true, false, true},
        {"restore button", RestoreButton, false, true, false, false, true},
        {"double-click alt title", TitleStripAlt, true, true, false, true, false},
    };
    sim.SetScreen(1920, 1080);
    sim.SetTaskbar(Rect{0, 1040, 1920, 40});
    sim.At(7000, [&] {
        for (const Step& s : steps) {
            s.doubleClick ? sim.DoubleClick(s.control) : sim.Click(s.control);
            EXPECT_EQ(sim.ControlShown(MaximizeButton), s.maximizeShown) << s.action;
            EXPECT_EQ(sim.ControlShown(RestoreButton), s.restoreShown) << s.action;
            EXPECT_EQ(sim.ControlShown(TitleStrip), s.titleShown) << s.action;
            EXPECT_EQ(sim.ControlShown(TitleStripAlt), s.titleAltShown) << s.action;
        }
        sim.RequestClose();
    });
    Run();
    EXPECT_EQ(sim.Count("move-drag"), 2);  // each double-click's first press starts a move
}

TEST_F(ProgramTest, MaximiseFillsTheWorkAreaAndRestoreGoesToItsFixedPlace) {
    struct Case {
        const char* name;
        // An empty value stands for a screen without a taskbar, where the window is to fill the
        // whole monitor.
        std::optional<Rect> taskbar;
        Rect expected;
        int screenLeft = 0;  // the primary monitor's origin on the desktop
    };
    // The expected place is the monitor less the taskbar's strip: 1080 - 40 = 1040 high, or 1920 -
    // 60 = 1860 wide with the bar on the left. Places are in desktop coordinates, so with the
    // primary monitor starting at 1920, the taskbar and the window start there too.
    const Case cases[] = {
        {"taskbar at the bottom", Rect{0, 1040, 1920, 40}, {0, 0, 1920, 1040}},
        {"taskbar at the top", Rect{0, 0, 1920, 40}, {0, 40, 1920, 1040}},
        {"taskbar on the left", Rect{0, 0, 60, 1080}, {60, 0, 1860, 1080}},
        {"no taskbar", std::nullopt, {0, 0, 1920, 1080}},
        {"primary monitor right of another",
         Rect{1920, 1040, 1920, 40},
         {1920, 0, 1920, 1040},
         1920},
        {"primary monitor right of another, no taskbar", std::nullopt, {1920, 0, 1920, 1080}, 1920},
    };
    for (const Case& c : cases) {
        SimBackend run;
        Host host(run, "vendor.test", FormBindings());
        run.SetScreen(1920, 1080, c.screenLeft, 0);
        run.SetTaskbar(c.taskbar);
        run.At(7000, [&] {
            run.Click(MaximizeButton);
            EXPECT_EQ(run.WindowPlacement(), c.expected) << c.name;
            // Controls are placed relative to the window, so the monitor's origin plays no part: a
            // width of 1920 gives 1894, and 1860 gives 1834.
            EXPECT_EQ(HostProbe(host).Placement(CloseButton).left, c.expected.width - 26) << c.name;
            run.Click(MaximizeButton);  // again: the same place
            EXPECT_EQ(run.WindowPlacement(), c.expected) << c.name;
            run.Click(RestoreButton);
            EXPECT_EQ(run.WindowPlacement(), RestorePlacement) << c.name;
            // 658 is 684 - 26: the window is back at the form's width and the controls have been
            // laid out again for it.
            EXPECT_EQ(HostProbe(host).Placement(CloseButton).left, 658) << c.name;
            run.RequestClose();
        });
        RunToTheEnd(run, host);
    }
}

TEST_F(ProgramTest, MinimiseHidesTheWindowAndATrayClickBringsItBack) {
    sim.At(7000, [&] {
        // Moves the window off its starting place, so that the placement checked after the tray
        // click shows it coming back to where it was rather than to a fixed spot.
        host().SetProperty(MainWindow, Left, 50);
        sim.Click(MinimizeButton);
        EXPECT_FALSE(sim.WindowShown());
        EXPECT_EQ(host().GetInteger(MainWindow, WindowState), 2);
        sim.TrayAction(TrayClick);
        EXPECT_TRUE(sim.WindowShown());
        EXPECT_FALSE(sim.WindowMinimized());
        EXPECT_EQ(sim.WindowPlacement(), (Rect{50, 144, 684, 480}));
        // A double click gives 1, 2, 1: the window ends restored as after one click.
        sim.Click(MinimizeButton);
        for (int code : {TrayClick, TrayDoubleClick, TrayClick}) sim.TrayAction(code);
        EXPECT_TRUE(sim.WindowShown());
        EXPECT_FALSE(sim.WindowMinimized());
        // Codes 0 and 4 must not reach the handler. The count of 4 at the end is made up of the
        // first click and the three codes of the double click.
        sim.TrayAction(0);
        sim.TrayAction(4);
        sim.RequestClose();
    });
    Run();
    EXPECT_EQ(sim.Count("event MainWindow OnTrayEvent"), 4);
}

TEST_F(ProgramTest, WithoutATrayHostMinimiseKeepsTheWindowOnTheTaskbar) {
    sim.SetTrayHostPresent(false);
    sim.At(7000, [&] {
        sim.Click(MinimizeButton);
        EXPECT_TRUE(sim.WindowShown());  // not hidden: the taskbar button brings it back
        EXPECT_TRUE(sim.WindowMinimized());
        sim.RequestClose();
    });
    Run();
}

TEST_F(ProgramTest, AWindowInTheTrayComesBackWhenNothingShowsTheIconAnyMore) {
    // Due before the reveal at 300. The window is hidden here because the splash has not come, not
    // because it was minimised to the tray, so losing the tray must not bring it up.
    sim.At(100, [&] {
        sim.SetTrayHostPresent(false);  // before the splash: the hidden window stays hidden
        EXPECT_FALSE(sim.WindowShown());
        sim.SetTrayHostPresent(true);
    });
    sim.At(7000, [&] {
        EXPECT_TRUE(sim.ControlShown(MainBrowser));  // past the switch to the main page
        sim.Click(MinimizeButton);
        EXPECT_FALSE(sim.WindowShown());
        sim.SetTrayHostPresent(true);  // the panel announces itself again: still in the tray
        EXPECT_FALSE(sim.WindowShown());
        sim.SetTrayHostPresent(false);  // the panel goes: back on the taskbar, minimised
        EXPECT_TRUE(sim.WindowShown());
        EXPECT_TRUE(sim.WindowMinimized());
        EXPECT_EQ(host().GetInteger(MainWindow, WindowState), 2);
        sim.SetTrayHostPresent(true);  // and it comes again: nothing changes
        EXPECT_TRUE(sim.WindowShown());
        // The window is minimised on the taskbar by now, no longer hidden, and a tray click has to
        // restore it from that state as well.
        sim.TrayAction(TrayClick);
        EXPECT_FALSE(sim.WindowMinimized());
        sim.RequestClose();
    });
    Run();
}

// The program's own removal of its icon on the way out is not a panel going away: a window
// in the tray is not shown again for it.
TEST_F(ProgramTest, LeavingFromTheTrayLeavesTheWindowHidden) {
    // The menu that the right click opens takes this queued choice. Choosing the exit item is what
    // ends the run, so no close request is scheduled.
    sim.QueueMenuChoice(ExitItem);
    sim.At(7000, [&] {
        sim.Click(MinimizeButton);
        EXPECT_FALSE(sim.WindowShown());
        sim.TrayAction(TrayRightClick);
    });
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(sim.Count("show MainWindow"), 1);  // the splash's, and none on the way out
    EXPECT_EQ(sim.Count("tray remove"), 1);
}

TEST_F(ProgramTest, ATrayClickBeforeTheSplashShowsTheWindowEarly) {
    sim.At(100, [&] { sim.TrayAction(TrayClick); });
    // The early click shows the window alone; its welcome page still waits for the reveal timer at
    // 300, which the next action checks at 400.
    sim.At(200, [&] {
        EXPECT_TRUE(sim.WindowShown());
        EXPECT_FALSE(sim.ControlShown(WelcomeBrowser));
    });
    sim.At(400, [&] {
        EXPECT_TRUE(sim.ControlShown(WelcomeBrowser));
        sim.RequestClose();
    });
    Run();
}

TEST_F(ProgramTest, TheCloseButtonAsksFirst) {
    // Answers are used in the order queued: the first click on the close button gets No and the
    // program goes on, the second gets Yes.
    sim.QueueMessageBoxAnswer(AnswerNo);
    sim.QueueMessageBoxAnswer(AnswerYes, 500);  // held open while the reveal timer falls due
    // Both clicks happen inside this one action. The second box stays open from 100 to 600, and
    // the reveal due at 300 runs within the box's own loop, which is how the window can be shown
    // before this action ends.
    sim.At(100, [&] {
        sim.Click(CloseButton);
        EXPECT_TRUE(HostProbe(host()).WindowExists());
        sim.Click(CloseButton);
        EXPECT_TRUE(
            HostProbe(host()).WindowExists());  // destroyed only once the handler has returned
        EXPECT_TRUE(sim.WindowShown());         // the timer ran while the box was open
    });
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(sim.Count(std::string("message box ") + Question + " | " + QuestionTitle), 2);
    EXPECT_EQ(sim.Count("destroy MainWindow"), 1);
    EXPECT_FALSE(sim.TrayIconShown());
}

// The box's own loop delivers what the message loop would: a click on the tray icon and
// the menu it opens work while the question is open, and the window going by the menu's
// exit item ends the question.
TEST_F(ProgramTest, TheTrayWorksWhileTheCloseQuestionIsOpen) {
    sim.SetHttpReply(Page("V4.3"));
    // Left alone, the box would be answered at 7500. The exit item chosen at 7100 has to end it
    // first, and this Yes must not destroy the window a second time.
    sim.QueueMessageBoxAnswer(AnswerYes, 500);
    sim.QueueMenuChoice(ExitItem);
    // Click does not return until the box has closed, so the lines after it run with the window
    // already gone and the clock at 7100.
    sim.At(7000, [&] {
        sim.Click(CloseButton);
        EXPECT_EQ(sim.Count("destroy MainWindow"), 1) << "gone while the box was open";
        EXPECT_EQ(sim.Now(), 7100) << "the box closed as the window went, not at 7500";
    });
    // Runs nested inside the action above, delivered by the loop of the open box.
    sim.At(7100, [&] {
        EXPECT_EQ(sim.EffectsStartingWith("message box").size(), 1u) << "the question is open";
        sim.TrayAction(TrayRightClick);
    });
    EXPECT_EQ(RunToTheEnd(sim), 0);
    EXPECT_EQ(sim.Count("event MainWindow OnTrayEvent"), 1);
    EXPECT_EQ(sim.Count("event ExitItem OnMenuSelected"), 1);
    EXPECT_EQ(sim.Count("destroy MainWindow"), 1);
    EXPECT_EQ(sim.Count("event MainWindow OnWillBeDestroyed"), 1);
}

TEST_F(ProgramTest, EveryWayOutRemovesTheIconAndEndsWithCodeZero) {
    enum class Way { ExitItem, CloseButtonYes, CloseRequest };
    for (Way way : {Way::ExitItem, Way::CloseButtonYes, Way::CloseRequest}) {
        SimBackend run;
        run.SetHttpReply(Page("V4.3"));
        // The answer and the menu choice are queued whichever way is taken. One that goes unused
        // does no harm: PendingActions counts what was scheduled with At, not these.
        run.QueueMessageBoxAnswer(AnswerYes);
        run.QueueMenuChoice(ExitItem);
        run.At(7000, [&] {
            // PageText lies outside the backend and is shared by the three runs. Seeing it filled
            // here gives meaning to finding it empty after the end.
            EXPECT_FALSE(PageText.empty());
            if (way == Way::ExitItem) run.TrayAction(TrayRightClick);
            if (way == Way::CloseButtonYes) run.Click(CloseButton);
            if (way == Way::CloseRequest) run.RequestClose();
        });
        EXPECT_EQ(RunToTheEnd(run), 0);
        const int w = static_cast<int>(way);
        EXPECT_EQ(run.Count("event MainWindow OnWillBeDestroyed"), 1) << w;
        EXPECT_EQ(run.Count("tray remove"), 1) << w;
        EXPECT_FALSE(run.TrayIconShown()) << w;
        // Only the close button asks; the exit item and a close request from outside end the
        // program without a question.
        EXPECT_EQ(run.EffectsStartingWith("message box").size(),
                  way == Way::CloseButtonYes ? 1u : 0u)
            << w;
        EXPECT_TRUE(PageText.empty() && LatestVersionText.empty()) << w;
    }
}

TEST_F(ProgramTest, TheTrayMenuOpensTheMakersPages) {
    // The menu is expected 3 to the right of the pointer and 3 below it, at 903, 703.
    sim.SetPointer(900, 700);
    sim.QueueMenuChoice(MovieSiteItem);
    sim.QueueMenuChoice(std::nullopt);  // dismissed
    sim.QueueMenuChoice(DownloadLatestItem);
    sim.At(7000, [&] {
        // The three right clicks take the queued choices in order. The dismissed menu opens
        // nothing, so the list below has the movie page, then the download page twice: from the
        // menu and from HomeLink.
        for (int i = 0; i < 3; ++i) sim.TrayAction(TrayRightClick);
    });
    sim.At(7001, [&] { sim.Press(HomeLink); });
    CloseAt(8000);
    Run();
    EXPECT_EQ(sim.Count("menu at 903 703"), 3);
    EXPECT_EQ(sim.EffectsStartingWith("open"),
              (std::vector<std::string>{"open http://vendor.test/music/yyh/Movie/index.htm",
                                        "open http://vendor.test/music/yyh/down/index.htm",
                                        "open http://vendor.test/music/yyh/down/index.htm"}));
}

TEST_F(ProgramTest, HyperlinkBoxesOpenOnThePressAndMarkVisited) {
    // With the same colour before and after a visit, colour cannot tell whether a link was
    // visited; the test asks LinkVisited for that.
    constexpr Colour White{255, 255, 255};  // normal and visited, all three boxes
    struct Case {
        ControlId link;
        Colour hover;
        // Whether each of the two ways to open an address succeeds. The second is tried only when
        // the first fails, and the link becomes visited when either one works.
        bool defaultHandler, htmlHandler;
        std::vector<std::string> opens;
        bool visited;
    };
    const Case cases[] = {
        {MusicDownloadLink,
         {0, 255, 255},  // cyan
         true,
         true,
         {"open http://vendor.test/music/yyh/dj/index.htm"},
         true},
        {BuyDiscLink,
         {0, 255, 0},  // green
         false,
         true,
         {"open http://vendor.test/music/yyh/buy/index.htm",
          "open-html http://vendor.test/music/yyh/buy/index.htm"},
         true},
        {HomeLink,
         {255, 0, 0},  // red
         false,
         false,
         {"open http://vendor.test/music/yyh/down/index.htm",
          "open-html http://vendor.test/music/yyh/down/index.htm"},
         false},
    };
    for (const Case& c : cases) {
        SimBackend run;
        Host host(run, "vendor.test", FormBindings());
        run.SetOpenResults(c.defaultHandler, c.htmlHandler);
        run.At(7000, [&] {
            EXPECT_EQ(HostProbe(host).LinkTextColour(c.link), White);
            run.PointerInside(c.link, true);
            EXPECT_EQ(HostProbe(host).LinkTextColour(c.link), c.hover);
            // The page opens on the press itself, with no release needed. Whether the link then
            // counts as visited depends on the results set above.
            run.Press(c.link);
            EXPECT_EQ(HostProbe(host).LinkVisited(c.link), c.visited);
            run.PointerInside(c.link, false);
            EXPECT_EQ(HostProbe(host).LinkTextColour(c.link), White);
            run.RequestClose();
        });
        RunToTheEnd(run, host);
        // The prefix open also matches open-html, so this compares the attempts of both kinds, in
        // order. A second attempt after a first that worked would fail here.
        EXPECT_EQ(run.EffectsStartingWith("open"), c.opens) << CodeName(c.link);
    }
}

TEST_F(ProgramTest, TheNoticeIsCutOutOfWhateverTheHomePageHolds) {
    struct Case {
        const char* name;
        std::string page, caption;
    };
    // Paragraph joins between the markers are removed in a single pass that minds upper and lower
    // case. In the second case three joins go, and the closing and opening tags left over then
    // meet and form a new one, which stays. Without a second marker the caption is empty; a NUL
    // ends the text early, so a marker behind it is not found either.
    const Case cases[] = {
        {"three paragraphs", Page("V4.3"), "V4.3"},
        {"a join made by the removal stays", Page("</p></p><p><p>"), "</p><p>"},
        {"capital joins stay", Page("A</P><P>B"), "A</P><P>B"},
        {"markup and line breaks stay", Page("<b>V5</b>\r\n&amp;"), "<b>V5</b>\r\n&amp;"},
        {"no server", "", ""},
        {"one marker only", "<p>" + std::string(147, '^') + "V4.3</p>", ""},
        {"a NUL before the second marker",
         std::string("<p>") + std::string(147, '^') + "V" + std::string(1, '\0') +
             std::string(147, '^'),
         ""},
    };
    for (const Case& c : cases) {
        SimBackend run;
        Host host(run, "vendor.test", FormBindings());
        run.SetHttpReply(c.page);
        run.At(0, [&] {
            EXPECT_EQ(host.GetText(LatestVersionLabel, Caption).bytes(), c.caption) << c.name;
            // The program's own version does not come from the page, so it must read the same in
            // each case, also when the server gave nothing.
            EXPECT_EQ(host.GetText(CurrentVersionLabel, Caption).bytes(), "V 4.2") << c.name;
            // The label gets its text but stays invisible, even when a notice was found.
            EXPECT_FALSE(host.GetBoolean(LatestVersionLabel, Visible)) << c.name;
            run.RequestClose();
        });
        EXPECT_EQ(RunToTheEnd(run, host), 0) << c.name;
    }
}

}  // namespace
}  // namespace musicbox
