#!/usr/bin/env python3
"""KDE Plasma 6: the program as a native Wayland client of KWin with plasmashell's panel and
system tray, one desktop for every case (see kde_desktop.py). Its icon in the tray and the
menu plasmashell draws for it; a click on the icon that brings the window back from the tray
(the skin's minimise), from the task manager's minimise and from KWin's own; and a window
that KWin draws no title bar round.

A window minimised by the task manager or KWin stays mapped: only an activation brings it
back, for which KWin must take the token that plasmashell hands over with the click (see
kde_desktop.py). The cases check that KWin granted it.

Skipped where KDE Plasma is not installed (KWin's Wayland compositor and plasmashell).

Environment: MUSICBOX_TRACED_PROGRAM, MUSICBOX_SCREENSHOTS.
"""
import os
import re
import subprocess
import tempfile
import unittest

from desktop import APPLICATION_ID, MENU_TEXTS, SHOTS, DesktopTest, UrlRecorder, centre, wait_for
from kde_desktop import KEY_DOWN, KEY_ENTER, KdeDesktop, KdeProgram, missing



class KdePlasmaTest(DesktopTest):
    make_desktop = KdeDesktop

    @classmethod
    def setUpClass(cls):
        absent = missing()
        if absent:
            raise unittest.SkipTest("KDE Plasma is not installed: no " + ", ".join(absent))
        super().setUpClass()
        # The desktop's handler for web addresses is a recorder, in a world the desktop's
        # user (who runs the program) can use.
        cls.recorder = UrlRecorder()
        subprocess.run(["chown", "-R", f"{cls.desktop.account.pw_uid}:{cls.desktop.account.pw_gid}",
                        cls.recorder.root], check=True)
        # What plasmashell asks of the items and what they answer, as the bus carries it.
        cls.monitor_log = tempfile.NamedTemporaryFile(prefix="musicbox-bus-", suffix=".log", delete=False).name
        cls.addClassCleanup(os.unlink, cls.monitor_log)
        with open(cls.monitor_log, "w") as log:
            cls.desktop.spawn(["dbus-monitor", "--session"], stdout=log)

    def bus_log(self):
        with open(self.monitor_log, "rb") as log:
            return log.read().decode("utf-8", errors="replace")

    def items(self):
        return re.findall(r"'([^']+)'", self.desktop.run(
            "gdbus", "call", "--session", "--dest", "org.kde.StatusNotifierWatcher", "--object-path",
            "/StatusNotifierWatcher", "--method", "org.freedesktop.DBus.Properties.Get",
            "org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems"))

    def item(self, program):
        """The watcher's entry for the program's item (its connection's name, then its path),
        or None."""
        for entry in self.items():
            owner = self.desktop.run("gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                                     "--object-path", "/org/freedesktop/DBus", "--method",
                                     "org.freedesktop.DBus.GetConnectionUnixProcessID", entry.split("/")[0])
            if owner.strip() == f"(uint32 {program.process.pid},)":
                return entry
        return None

    def icon(self, program):
        """Where the tray shows the program's icon now (see KdeDesktop.tray_icon), found
        afresh before each click on it: the tray moves its icons as it adds others."""
        icon = wait_for(lambda: self.desktop.tray_icon(self.before, self.colour), timeout=20)
        self.assertIsNotNone(icon, "the tray shows the program's icon")
        return icon

    def shot(self, name, shows=None, timeout=5.0):
        """A screenshot, once `shows` holds of it (or the time is up); kept under `name`."""
        shot = wait_for(lambda: (lambda s: s if shows is None or shows(s) else None)(self.desktop.screenshot()),
                        timeout=timeout) or self.desktop.screenshot()
        shot.save(os.path.join(SHOTS, f"kde_{name}.png"))
        return shot

    def start(self):
        """The program, its window shown and active (as a new window is), and its icon in the
        tray; returns the program, its window and where the icon is."""
        self.assertTrue(wait_for(lambda: not self.items()), f"no item of an earlier case is left: {self.items()}")
        before = self.desktop.settled_screenshot()
        self.assertIsNotNone(before, "the panel has settled")
        self.bus_seen = len(self.bus_log())
        program = KdeProgram(self.desktop, self.site, env=self.recorder.env)
        self.addCleanup(program.stop)
        self.assertTrue(program.wait_for_line("input state"), "the window's first state reached the host")
        window = wait_for(lambda: (lambda w: w if w and w["active"] else None)(program.window(timeout=0)),
                          timeout=15)
        self.assertIsNotNone(window, f"the window shows, active: {self.desktop.windows()}")
        item = wait_for(lambda: self.item(program), timeout=20)
        self.assertIsNotNone(item, f"the watcher lists the item: {self.items()}")
        self.before, self.colour = before, self.desktop.item_colour(item.split("/")[0])
        return program, window, self.icon(program)

    def click_control(self, program, name, window):
        """A click on a control of the frame, where the program placed it for the window's
        size (see TracedProgram.boxes), once the program has taken it."""
        x, y, width, height = window["client"]
        control = program.laid_out(width, height)[name]
        clicks = len(program.lines_starting("input click "))
        self.desktop.click(*centre((control[0] + x, control[1] + y, control[2], control[3])))
        self.assertTrue(wait_for(lambda: program.lines_starting("input click ")[clicks:] == ["input click " + name]),
                        f"{name} clicked: {program.trace()[-4:]}")

    def back(self, program):
        """The window once KWin shows it again, active and not minimised, else None."""
        return wait_for(lambda: (lambda w: w if w and w["active"] and not w["minimized"] else None)(
            program.window(timeout=0)), timeout=10)

    def tokens(self, seen):
        """The activation tokens plasmashell handed to items since `seen` characters of the
        bus's log."""
        return re.findall(r'member=ProvideXdgActivationToken\s+string "([^"]*)"', self.bus_log()[seen:])

    def click_brings_back_minimised(self, program, window):
        """A click on the icon brings the minimised window back, active, where it was: only
        an activation does, for which plasmashell asks KWin for a token and hands it over
        with the click, and KWin must have granted it."""
        seen = len(self.bus_log())
        self.desktop.click(*self.icon(program))
        back = self.back(program)
        self.assertIsNotNone(back, f"a click on the icon brings it back, active: {program.window(timeout=0)}; "
                                   f"tokens {self.tokens(seen)}")
        self.assertEqual(back["client"], window["client"], "where it was")
        tokens = self.tokens(seen)
        self.assertTrue(tokens and "not-granted" not in tokens[-1], f"a token of KWin's: {tokens}")

    # --- Cases -------------------------------------------------------------------------------

    def test_the_trays_icon_and_its_menu_of_six_entries_that_open_the_makers_pages(self):
        program, window, icon = self.start()
        self.shot("tray_icon")
        seen = len(self.bus_log())
        self.desktop.click(*self.icon(program), button="right")
        menu = wait_for(lambda: [w for w in self.desktop.windows() if w["popup"] and not w["hidden"]], timeout=10)
        self.assertTrue(menu, f"a menu shows: {self.desktop.windows()}")
        self.assertEqual([w["resourceClass"] for w in menu], ["plasmashell"], "plasmashell's own drawing of it")
        self.shot("tray_menu")
        self.assertTrue("interface=com.canonical.dbusmenu" in self.bus_log()[seen:], "plasmashell asked the item's menu")
        # The texts as plasmashell read them from the program (since it started): the last
        # layout it was given.
        labels = re.findall(r'string "label"\s+variant\s+string "([^"]*)"', self.bus_log()[self.bus_seen:])
        self.assertEqual(labels[-len(MENU_TEXTS):], MENU_TEXTS)
        # Its third entry, chosen with the keyboard, opens the film site in the browser.
        base = len(self.recorder.opened())
        self.desktop.key(KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_ENTER)
        self.assertTrue(wait_for(lambda: len(self.recorder.opened()) > base), "the browser is asked")
        self.assertEqual(self.recorder.opened()[base:], [f"http://127.0.0.1:{self.site.port}/music/yyh/Movie/index.htm"])
        self.assertTrue(wait_for(lambda: not [w for w in self.desktop.windows() if w["popup"] and not w["hidden"]]),
                        "the menu closes")
        self.assertIsNone(program.process.poll())

    def test_a_click_on_the_icon_brings_the_window_back_from_the_tray(self):
        program, window, icon = self.start()
        self.click_control(program, "MinimizeButton", window)
        self.assertTrue(wait_for(lambda: program.window(timeout=0) is None),
                        f"the window left the screen for the tray: {program.window(timeout=0)}")
        seen = len(self.bus_log())
        self.desktop.click(*self.icon(program))
        back = self.back(program)
        self.assertIsNotNone(back, f"a click on the icon brings it back, active: {program.window(timeout=0)}; "
                                   f"tokens {self.tokens(seen)}")
        self.assertEqual(back["client"][2:], window["client"][2:], "at its size")
        self.shot("back_from_the_tray")

    def test_a_click_on_the_icon_brings_back_a_window_kwin_minimised(self):
        program, window, icon = self.start()
        self.assertTrue(self.desktop.minimise(window["internalId"]))
        self.assertTrue(wait_for(lambda: (program.window(timeout=0) or {}).get("minimized")),
                        f"KWin minimised it: {program.window(timeout=0)}")
        self.click_brings_back_minimised(program, window)
        self.shot("back_from_minimised")

    def test_a_click_on_the_icon_brings_back_a_window_the_task_manager_minimised(self):
        program, window, icon = self.start()
        # A click on the task manager's button of the active window minimises it.
        button = wait_for(lambda: self.desktop.task_button(self.before), timeout=10)
        self.assertIsNotNone(button, "the task manager shows a button for the window")
        self.desktop.click(*button)
        self.assertTrue(wait_for(lambda: (program.window(timeout=0) or {}).get("minimized")),
                        f"the task manager minimised it: {program.window(timeout=0)}")
        self.click_brings_back_minimised(program, window)

    def test_kwin_draws_no_title_bar(self):
        program, window, icon = self.start()
        self.assertEqual(window["frame"], window["client"], "its frame is the client's own surface")
        x, y, width, height = window["client"]
        self.assertEqual((width, height), (684, 480))

        def skin_on_top(shot):
            # The caption strip's black at the window's top rows, the caption buttons drawn.
            boxes = program.boxes(width, height, timeout=0)
            return (boxes is not None and max(shot.mean(x + 300, y, 200, 3)) < 16 and
                    all(sum(shot.mean(boxes[name][0] + x, boxes[name][1] + y, *boxes[name][2:])) > 3
                        for name in ("MinimizeButton", "CloseButton")))
        shot = self.shot("no_title_bar", skin_on_top)
        self.assertTrue(skin_on_top(shot), f"the skin's top rows: {shot.mean(x + 300, y, 200, 3)}")

    def test_a_window_started_through_a_symlink_is_matched_to_the_programs_desktop_entry(self):
        # KWin matches a window to the desktop entry its app id names (the desktop has the
        # program's entry installed), and the task manager shows it as that application.
        process = self.desktop.start_through_symlink(self.site)
        self.addCleanup(lambda: (process.kill(), process.wait()))
        window = wait_for(lambda: next((w for w in self.desktop.windows(process.pid) if w["normal"]), None),
                          timeout=15)
        self.assertIsNotNone(window, f"the window shows: {self.desktop.windows()}")
        self.assertEqual(window["desktopFileName"], APPLICATION_ID)


if __name__ == "__main__":
    unittest.main(verbosity=2)
