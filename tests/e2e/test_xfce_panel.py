#!/usr/bin/env python3
"""The tray icon in a real panel: XFCE's xfce4-panel with its notification area, which
runs the StatusNotifierWatcher, shows the item and draws its menu from what the item
publishes over com.canonical.dbusmenu. One desktop for all the cases, each with a program
of its own; the desktop's handler for web addresses is a recorder (see UrlRecorder).

The program is the traced one in the program's place (one copy on the bus), which says where
it placed its minimise button (see TracedProgram.boxes).

Environment: MUSICBOX_TRACED_PROGRAM, MUSICBOX_SCREENSHOTS.
"""
import os
import re
import tempfile
import unittest

from desktop import MENU_TEXTS, DesktopTest, TracedProgram, UrlRecorder, wait_for
from xfce_desktop import XfceDesktop



class XfcePanelTest(DesktopTest):
    make_desktop = XfceDesktop

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.recorder = UrlRecorder()
        # What the panel asks of the items and what they answer, as the bus carries it.
        cls.monitor_log = tempfile.NamedTemporaryFile(prefix="musicbox-bus-", suffix=".log", delete=False).name
        cls.addClassCleanup(os.unlink, cls.monitor_log)
        with open(cls.monitor_log, "w") as log:
            cls.monitor = cls.desktop.spawn(["dbus-monitor", "--session"], stdout=log)

    def items(self):
        return re.findall(r"'([^']+)'", self.desktop.run(
            "gdbus", "call", "--session", "--dest", "org.kde.StatusNotifierWatcher", "--object-path",
            "/StatusNotifierWatcher", "--method", "org.freedesktop.DBus.Properties.Get",
            "org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems"))

    def lists(self, program):
        """Whether the watcher lists an item of the program's process (an item registered by
        its path is listed by its connection's name, followed by the path)."""
        for entry in self.items():
            owner = self.desktop.run("gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                                     "--object-path", "/org/freedesktop/DBus", "--method",
                                     "org.freedesktop.DBus.GetConnectionUnixProcessID", entry.split("/")[0])
            if owner.strip() == f"(uint32 {program.process.pid},)":
                return True
        return False

    def start_in_panel(self):
        """The program, its window shown and its icon in the panel; returns both and where
        the icon is."""
        program = TracedProgram(self.desktop, self.site, env=self.recorder.env, one_copy=True)
        self.addCleanup(program.stop)
        window = program.shown_window()
        self.assertTrue(wait_for(lambda: self.lists(program), timeout=20),
                        f"the watcher lists the item: {self.items()}")
        icons = wait_for(self.desktop.panel_icons, timeout=20)
        self.assertEqual(len(icons), 1, "the panel shows the icon")
        return program, window, icons[0]

    def right_click(self, icon):
        self.desktop.click(*icon, button=3)
        self.assertTrue(wait_for(self.desktop.panel_popup_menus), "the panel shows the item's menu")

    def test_a_left_click_on_the_icon_brings_the_window_back(self):
        program, window, icon = self.start_in_panel()
        self.desktop.screenshot("xfce_panel")
        before = window.geometry()
        window.press("MinimizeButton")
        self.assertTrue(wait_for(window.hidden), f"into the tray, not {window.wm_state()}")
        self.desktop.click(*icon)
        self.assertTrue(wait_for(lambda: window.info()["mapped"]), "a click brings it back")
        self.assertTrue(wait_for(lambda: window.wm_state() == "Normal"))
        self.assertTrue(wait_for(lambda: window.geometry() == before), f"{window.geometry()} != {before}")

    def test_the_panels_menu_has_the_six_texts_and_opens_the_film_site(self):
        program, window, icon = self.start_in_panel()
        with open(self.monitor_log, "rb") as log:
            seen = len(log.read())
        self.right_click(icon)
        self.desktop.screenshot("xfce_panel_menu")
        with open(self.monitor_log, "rb") as log:
            bus = log.read()
        self.assertIn(b"interface=com.canonical.dbusmenu", bus[seen:], "the panel asked the item's menu")
        bus = bus.decode("utf-8", errors="replace")
        # The texts as the panel read them from the program: the last layout it was given.
        labels = re.findall(r'string "label"\s+variant\s+string "([^"]*)"', bus)
        self.assertEqual(labels[-len(MENU_TEXTS):], MENU_TEXTS)
        base = len(self.recorder.opened())
        self.desktop.run("xdotool", "key", "Down", "Down", "Down", "Return")
        self.assertTrue(wait_for(lambda: len(self.recorder.opened()) > base), "the browser is asked")
        self.assertEqual(self.recorder.opened()[base:], [f"http://127.0.0.1:{self.site.port}/music/yyh/Movie/index.htm"])
        self.assertIsNone(program.process.poll())

    def test_the_exit_item_ends_the_program_and_the_icon_leaves(self):
        program, window, icon = self.start_in_panel()
        self.right_click(icon)
        self.desktop.run("xdotool", "key", *(["Down"] * len(MENU_TEXTS)), "Return")
        self.assertEqual(program.process.wait(10), 0)
        self.assertTrue(wait_for(lambda: not self.items()), f"the watcher drops it: {self.items()}")
        self.assertTrue(wait_for(lambda: not self.desktop.panel_icons()), "and the panel shows no icon")


if __name__ == "__main__":
    unittest.main(verbosity=2)
