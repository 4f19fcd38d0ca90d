// The rules of the property model, on the simulated backend with no handlers bound: the
// backend's trace shows every event the model raises.
#include <gtest/gtest.h>

#include <set>

#include "frame/host.h"
#include "frame/host_probe.h"
#include "frame/texts.h"
#include "platform/sim/sim_backend.h"

namespace musicbox {
namespace {

using enum ControlId;
using enum PropertyId;

class ModelTest : public ::testing::Test {
protected:
    void Load() { host.LoadWindow(MainWindow); }
    // A check or action scheduled with At that the loop never reached would pass silently.
    void TearDown() override {
        EXPECT_EQ(sim.PendingActions(), 0u) << "a scheduled action or check never ran";
    }
    long Events(const char* what) { return sim.Count(std::string("event ") + what); }

    SimBackend sim;
    Host host{sim, "vendor.test", {}};
};

TEST_F(ModelTest, LoadingBuildsTheHiddenWindowCentredWithEveryControl) {
    Load();
    EXPECT_TRUE(sim.WindowCreated());
    EXPECT_FALSE(sim.WindowShown());
    EXPECT_EQ(sim.WindowPlacement(), (Rect{170, 144, 684, 480}));
    EXPECT_EQ(host.GetInteger(MainWindow, WindowState), 0);  // the form's 1 is not read back
    EXPECT_EQ(host.GetText(TitleStrip, Caption), Text());
    // Visible at the end of loading, as the form gives it; every other control is hidden.
    const std::set<ControlId> shownAtStart = {
        HomeLink,           MusicDownloadLink,   BuyDiscLink, MaximizeButton, CloseButton,
        MinimizeButton,     GripTopRight,        GripTopLeft, EdgeTop,        TitleStrip,
        PlayerVersionLabel, CurrentVersionLabel, HeaderRule,  GripBottomLeft, GripBottomRight,
        EdgeBottom,         EdgeRight,           EdgeLeft,    CoverPanel};
    for (const FormControl& row : FormControls()) {
        EXPECT_TRUE(sim.ControlAlive(row.id)) << CodeName(row.id);
        EXPECT_EQ(sim.ControlShown(row.id), shownAtStart.contains(row.id)) << CodeName(row.id);
        EXPECT_EQ(host.GetBoolean(row.id, Visible), shownAtStart.contains(row.id))
            << CodeName(row.id);
        EXPECT_EQ(HostProbe(host).Placement(row.id),
                  (Rect{row.left, row.top, row.width, row.height}));
    }
    // Both panes load while hidden; the timers do not run.
    EXPECT_TRUE(
        sim.TimeOf("create MainBrowser loading http://vendor.test/music/yyh/V4.1/index.htm"));
    EXPECT_TRUE(
        sim.TimeOf("create WelcomeBrowser loading http://vendor.test/music/yyh/Welcome/index.htm"));
    EXPECT_TRUE(sim.EffectsStartingWith("start ").empty());
    // Nothing is raised while loading; then OnCreated, OnMoved and OnSizeChanged, once each.
    EXPECT_EQ(sim.EffectsStartingWith("event "),
              (std::vector<std::string>{"event MainWindow OnCreated", "event MainWindow OnMoved",
                                        "event MainWindow OnSizeChanged"}));
}

TEST_F(ModelTest, TheWindowIsCentredOnThePrimaryScreen) {
    struct Case {
        Rect screen;  // the primary monitor on the desktop
        int left, top;
    };
    const Case cases[] = {
        {{0, 0, 1024, 768}, 170, 144},
        {{0, 0, 1366, 768}, 341, 144},
        {{0, 0, 600, 400}, -42, -40},
        // Another monitor to the left of the primary one, or above it, or both.
        {{1920, 0, 1024, 768}, 2090, 144},
        {{0, 1080, 1366, 768}, 341, 1224},
        {{-1280, 200, 1280, 1024}, -982, 472},
    };
    for (const Case& c : cases) {
        SimBackend screen;
        screen.SetScreen(c.screen.width, c.screen.height, c.screen.left, c.screen.top);
        Host other(screen, "vendor.test", {});
        other.LoadWindow(MainWindow);
        EXPECT_EQ(other.GetInteger(MainWindow, Left), c.left) << c.screen.left;
        EXPECT_EQ(other.GetInteger(MainWindow, Top), c.top) << c.screen.left;
        // Centring again (WindowState 1) and covering the screen (3) use it too.
        other.SetProperty(MainWindow, Visible, true);
        other.SetProperty(MainWindow, WindowState, 3);
        EXPECT_EQ(screen.WindowPlacement(), c.screen);
        other.SetProperty(MainWindow, Width, 684);
        other.SetProperty(MainWindow, Height, 480);
        other.SetProperty(MainWindow, WindowState, 1);
        EXPECT_EQ(screen.WindowPlacement(), (Rect{c.left, c.top, 684, 480}));
    }
}

TEST_F(ModelTest, GeometryWritesAreClampedAndRaiseOnMovedAndOnSizeChanged) {
    Load();
    struct Case {
        ControlId control;
        PropertyId property;
        int value, stored;
    };
    const Case cases[] = {
        {MainWindow, Width, 40000, 32627}, {MainWindow, Height, -5, 0},
        {EdgeTop, Left, -40000, -32627},   {EdgeTop, Top, 32628, 32627},
        {EdgeTop, Width, 32627, 32627},    {MainWindow, Left, -32627, -32627},
    };
    for (const Case& c : cases) {
        host.SetProperty(c.control, c.property, c.value);
        EXPECT_EQ(host.GetInteger(c.control, c.property), c.stored) << CodeName(c.control);
    }

    host.SetProperty(MainWindow, Width, 200);
    const long before = Events("MainWindow OnSizeChanged");
    host.SetProperty(MainWindow, Width, 200);  // unchanged: nothing is raised
    EXPECT_EQ(Events("MainWindow OnSizeChanged"), before);
    host.SetProperty(MainWindow, Width, 300);
    EXPECT_EQ(Events("MainWindow OnSizeChanged"), before + 1);
    host.SetProperty(MainWindow, Left, 12);
    EXPECT_EQ(Events("MainWindow OnSizeChanged"), before + 1);
    EXPECT_EQ(sim.WindowPlacement().left, 12);

    // A change of either coordinate moves the window; a change of size alone does not.
    const long moves = Events("MainWindow OnMoved");
    host.SetProperty(MainWindow, Top, 34);
    EXPECT_EQ(Events("MainWindow OnMoved"), moves + 1);
    host.MoveControl(MainWindow, 12, 35);
    EXPECT_EQ(Events("MainWindow OnMoved"), moves + 2);
    host.SetProperty(MainWindow, Left, 13);
    EXPECT_EQ(Events("MainWindow OnMoved"), moves + 3);
    host.SetProperty(MainWindow, Height, 90);
    EXPECT_EQ(Events("MainWindow OnMoved"), moves + 3);
    EXPECT_EQ(sim.WindowPlacement(), (Rect{13, 35, 300, 90}));
}

TEST_F(ModelTest, MoveControlKeepsOmittedValuesAndSkipsUnchangedRectangles) {
    Load();
    host.MoveControl(EdgeTop, 0, 0, 684);
    const std::size_t effects = sim.Effects().size();
    host.MoveControl(EdgeTop, 0, 0, 684);  // already there: not even a repaint
    EXPECT_EQ(sim.Effects().size(), effects);

    host.MoveControl(GripTopLeft, 7, 9);
    EXPECT_EQ(HostProbe(host).Placement(GripTopLeft), (Rect{7, 9, 5, 25}));
    host.MoveControl(GripTopLeft, 1, 2, -1, 40);  // -1 counts as omitted
    EXPECT_EQ(HostProbe(host).Placement(GripTopLeft), (Rect{1, 2, 5, 40}));
    host.MoveControl(GripTopLeft, 40000, std::nullopt, 40000);
    EXPECT_EQ(HostProbe(host).Placement(GripTopLeft), (Rect{32627, 2, 32627, 40}));
}

TEST_F(ModelTest, ADestroyedControlAcceptsWritesAndKeepsItsLastValues) {
    Load();
    host.SetProperty(WelcomeBrowser, Width, 705);
    host.DestroyControl(WelcomeBrowser);
    EXPECT_FALSE(sim.ControlAlive(WelcomeBrowser));
    const std::size_t effects = sim.Effects().size();
    host.SetProperty(WelcomeBrowser, Width, 700);
    host.SetProperty(WelcomeBrowser, Visible, true);
    host.MoveControl(WelcomeBrowser, 1, 1, 1, 1);
    host.DestroyControl(WelcomeBrowser);
    EXPECT_EQ(sim.Effects().size(), effects);
    EXPECT_EQ(host.GetInteger(WelcomeBrowser, Width), 705);
    EXPECT_FALSE(host.GetBoolean(WelcomeBrowser, Visible));
}

TEST_F(ModelTest, ACaptionWriteClearsTheWindowMenuBit) {
    Load();
    const NativeHandle window = host.WindowHandle(MainWindow);
    const auto style =
        static_cast<std::uint32_t>(host.Win32().GetWindowLong(window, win32::GWL_STYLE));
    EXPECT_EQ(style & win32::WS_SYSMENU, 0u);
    host.Win32().SetWindowLong(window, win32::GWL_STYLE,
                               static_cast<std::int32_t>(style | win32::WS_SYSMENU));
    host.SetProperty(MainWindow, Caption, ProductTitle);
    EXPECT_EQ(static_cast<std::uint32_t>(host.Win32().GetWindowLong(window, win32::GWL_STYLE)),
              style);
    EXPECT_TRUE(sim.TimeOf(std::string("title ") + ProductTitle));
    EXPECT_EQ(host.Win32().GetWindowLong(0, win32::GWL_STYLE), 0);  // no such window
}

TEST_F(ModelTest, TimerPeriodWrites) {
    Load();
    sim.At(0, [&] { host.SetProperty(RevealTimer, TimerPeriod, 300); });
    sim.At(100, [&] { host.SetProperty(RevealTimer, TimerPeriod, 300); });  // no restart
    sim.At(350, [&] { host.SetProperty(SwitchTimer, TimerPeriod, 50); });
    sim.At(370, [&] { host.SetProperty(SwitchTimer, TimerPeriod, -5); });  // stops it
    sim.At(700, [&] { host.SetProperty(RevealTimer, TimerPeriod, 0); });
    host.RunMessageLoop();

    std::vector<long> reveal, switchTimes;
    for (const auto& effect : sim.Effects()) {
        if (effect.what == "event RevealTimer OnTimer") reveal.push_back(effect.time);
        if (effect.what == "event SwitchTimer OnTimer") switchTimes.push_back(effect.time);
    }
    EXPECT_EQ(reveal, (std::vector<long>{300, 600}));
    EXPECT_TRUE(switchTimes.empty());
    EXPECT_EQ(host.GetInteger(SwitchTimer, TimerPeriod), 0);
}

TEST_F(ModelTest, WindowStateActsOnlyWhileTheWindowIsVisible) {
    Load();
    host.SetProperty(MainWindow, WindowState, WindowMinimized);  // hidden: stored only
    EXPECT_TRUE(sim.EffectsStartingWith("minimize").empty());
    host.SetProperty(MainWindow, Visible, true);
    EXPECT_FALSE(sim.WindowMinimized());           // the stored value is not applied later
    host.SetProperty(MainWindow, WindowState, 7);  // clamped to 3: covers the screen
    EXPECT_EQ(sim.WindowPlacement(), (Rect{0, 0, 1024, 768}));
    host.SetProperty(MainWindow, WindowState, WindowMinimized);
    EXPECT_EQ(host.GetInteger(MainWindow, WindowState), 2);
    host.SetProperty(MainWindow, Visible, false);
    host.SetProperty(MainWindow, Visible, true);
    EXPECT_TRUE(sim.WindowMinimized());                        // shown again, still minimised
    host.SetProperty(MainWindow, WindowState, WindowCentred);  // restored and centred
    EXPECT_EQ(host.GetInteger(MainWindow, WindowState), 0);
    EXPECT_EQ(sim.WindowPlacement(), (Rect{0, 0, 1024, 768}));
    host.SetProperty(MainWindow, Width, 684);
    host.SetProperty(MainWindow, Height, 480);
    host.SetProperty(MainWindow, WindowState, WindowCentred);
    EXPECT_EQ(sim.WindowPlacement(), (Rect{170, 144, 684, 480}));
}

TEST_F(ModelTest, DestroyingTheWindowWaitsForTheLoop) {
    Load();
    host.SetTrayIcon(MainWindow, std::string("\0\0\1\0\1\0", 6), ProductTitle);
    sim.At(10, [&] {
        host.DestroyControl(MainWindow);
        EXPECT_TRUE(HostProbe(host).WindowExists());  // queued until this action has returned
        host.DestroyControl(MainWindow);
    });
    host.RunMessageLoop();
    EXPECT_FALSE(HostProbe(host).WindowExists());
    EXPECT_EQ(sim.Count("event MainWindow OnWillBeDestroyed"), 1);
    EXPECT_EQ(sim.Count("tray remove"), 1);  // the host removes an icon left behind
    EXPECT_EQ(sim.Count("destroy MainWindow"), 1);
    EXPECT_EQ(sim.Effects().back().what, "quit");
}

TEST_F(ModelTest, TheTrayTipIsCutTo62BytesOnACharacterBoundary) {
    Load();
    const std::string icon("\0\0\1\0\1\0", 6);
    host.SetTrayIcon(MainWindow, icon, Text(std::string(61, 'a') + "\xD2\xF4"));
    EXPECT_EQ(sim.TrayTip().bytes(), std::string(61, 'a'));
    host.SetTrayIcon(MainWindow, icon, Text(std::string(70, 'b')));
    EXPECT_EQ(sim.TrayTip().bytes(), std::string(62, 'b'));
    EXPECT_EQ(sim.Count(std::string("tray modify ") + std::string(62, 'b')), 1);
    host.SetTrayIcon(MainWindow, "not an icon", ProductTitle);  // no icon made: removed
    EXPECT_FALSE(sim.TrayIconShown());
    host.RemoveTrayIcon(MainWindow);  // nothing installed: nothing happens
    EXPECT_EQ(sim.Count("tray remove"), 1);
}

// What a backend draws comes from the model: a hyperlink box without a caption shows its
// URL, and hover counts for the kinds that show it.
TEST_F(ModelTest, WhatABackendDrawsComesFromTheModel) {
    Load();
    HostInput& input = HostProbe::InputOf(host);
    EXPECT_EQ(input.DrawnText(HomeLink).bytes(), "Marovi\xD2\xF4\xC0\xD6\xBA\xD0");
    host.SetProperty(HomeLink, Caption, "");
    EXPECT_EQ(input.DrawnText(HomeLink).bytes(), "http://vendor.test/music/yyh/down/index.htm");
    host.SetProperty(CurrentVersionLabel, Caption, "");
    EXPECT_EQ(input.DrawnText(CurrentVersionLabel).bytes(), "");  // a label draws nothing
    EXPECT_EQ(input.TextColour(CurrentVersionLabel), (Colour{236, 236, 236}));

    const std::size_t effects = sim.Effects().size();
    input.InputPointerInside(CloseButton, true);
    EXPECT_TRUE(input.Hovering(CloseButton));
    input.InputPointerInside(CloseButton, true);  // no change: no repaint
    input.InputPointerInside(CoverPanel, true);   // a picture box shows no hover
    EXPECT_FALSE(input.Hovering(CoverPanel));
    EXPECT_EQ(sim.EffectsStartingWith("repaint ").size(), 1u);
    EXPECT_EQ(sim.Effects().size(), effects + 1);
}

// What a backend reads to name each control for assistive technology, and where a
// hyperlink box leads: the values live in the model, the backend only passes them on.
TEST_F(ModelTest, AccessibleNamesAndLinkAddressesComeFromTheModel) {
    Load();
    const HostInput& input = HostProbe::InputOf(host);
    struct Case {
        ControlId control;
        const char* name;  // GBK
        const char* address;
    };
    const Case cases[] = {
        // Picture buttons: what they do.
        {MaximizeButton, "\xD7\xEE\xB4\xF3\xBB\xAF", ""},  // 最大化
        {CloseButton, "\xB9\xD8\xB1\xD5", ""},             // 关闭
        {MinimizeButton, "\xD7\xEE\xD0\xA1\xBB\xAF", ""},  // 最小化
        {RestoreButton, "\xBB\xB9\xD4\xAD", ""},           // 还原
        // Hyperlink boxes: their captions, and the address each opens.
        {HomeLink, "Marovi\xD2\xF4\xC0\xD6\xBA\xD0", "http://vendor.test/music/yyh/down/index.htm"},
        {MusicDownloadLink, "\xCF\xC2\xD4\xD8\xD2\xF4\xC0\xD6",  // 下载音乐
         "http://vendor.test/music/yyh/dj/index.htm"},
        {BuyDiscLink, "\xB9\xBA\xC2\xF2\xB9\xE2\xC5\xCC",  // 购买光盘
         "http://vendor.test/music/yyh/buy/index.htm"},
        // Labels: their captions as loaded.
        {PlayerVersionLabel, "Marovi\xD2\xF4\xC0\xD6\xBA\xD0", ""},  // Marovi音乐盒
        {LatestVersionLabel, "\xB1\xEA\xC7\xA9", ""},                // 标签
        {CurrentVersionLabel, "\xB1\xEA\xC7\xA9", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(input.AccessibleName(c.control), Text(c.name)) << CodeName(c.control);
        EXPECT_EQ(input.LinkAddress(c.control), c.address) << CodeName(c.control);
    }
    // Strips, picture boxes, panes and timers are nameless and lead nowhere.
    for (const FormControl& row : FormControls()) {
        const bool named = row.kind == ControlKind::PictureButton ||
                           row.kind == ControlKind::HyperlinkBox || row.kind == ControlKind::Label;
        EXPECT_EQ(input.AccessibleName(row.id).empty(), !named) << CodeName(row.id);
        if (row.kind != ControlKind::HyperlinkBox) {
            EXPECT_EQ(input.LinkAddress(row.id), "") << CodeName(row.id);
        }
    }

    // A caption write renames at once; a hyperlink box without a caption is named by the
    // address it draws instead.
    host.SetProperty(CurrentVersionLabel, Caption, VersionText);
    EXPECT_EQ(input.AccessibleName(CurrentVersionLabel), Text("V 4.2"));
    host.SetProperty(MusicDownloadLink, Caption, "");
    EXPECT_EQ(input.AccessibleName(MusicDownloadLink),
              Text("http://vendor.test/music/yyh/dj/index.htm"));
}

}  // namespace
}  // namespace musicbox
