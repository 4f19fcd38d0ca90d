#!/usr/bin/env python3
"""GNOME, the desktop most users have. GnomeShellTest: the program as a native Wayland client
of GNOME Shell 43 (headless, with the AppIndicator extension as its tray), one shell for
every case (see gnome_desktop.py). MutterX11Test: the program on X11 with mutter as the
window manager, which keeps a window that is wholly on the screen there.

The item's icon in the top bar is left out: the extension's own start (version 46) races
with its watch of the item's bus name, and about one start in five it drops the item about
a second after registering it, or shows the icon with an empty menu.

Environment: MUSICBOX_TRACED_PROGRAM, MUSICBOX_BINARY, MUSICBOX_SCREENSHOTS.
"""
import os
import unittest

from desktop import SHOTS, DesktopTest, TracedProgram, centre, frame_control, wait_for
from gnome_desktop import GnomeDesktop, GnomeProgram, MutterX11Desktop

TITLE = "Marovi音乐盒"
DIALOG_TITLE = "Marovi音乐盒消息"


def rect(window):
    return window["x"], window["y"], window["width"], window["height"]


class GnomeShellTest(DesktopTest):
    make_desktop = GnomeDesktop

    def start(self):
        """The program, its window shown and given the focus (as a new window is)."""
        program = GnomeProgram(self.desktop, self.site)
        self.addCleanup(program.stop)
        self.assertTrue(program.wait_for_line("input state"), "the window's first state reached the host")
        window = wait_for(lambda: (lambda w: w if w and w["focused"] else None)(program.window(timeout=0)),
                          timeout=15)
        self.assertIsNotNone(window, f"the window shows with the focus: {self.desktop.windows()}")
        self.assertTrue(window["wayland"], "a native Wayland client")
        return program, window

    def click_control(self, program, name, window):
        """A click on a control of the frame, once the program has taken it."""
        x, y, width, _ = rect(window)
        control = frame_control(name, width)
        clicks = len(program.lines_starting("input click "))
        self.desktop.click(*centre((control[0] + x, control[1] + y, control[2], control[3])))
        self.assertTrue(wait_for(lambda: program.lines_starting("input click ")[clicks:] == ["input click " + name]),
                        f"{name} clicked: {program.trace()[-4:]}")

    def shot(self, name):
        self.desktop.screenshot().save(os.path.join(SHOTS, f"gnome_{name}.png"))

    def test_maximise_fills_the_work_area_below_the_top_bar_and_restore_brings_it_back(self):
        program, window = self.start()
        area = self.desktop.work_area()
        self.assertGreater(area[1], 0, "the top bar takes the top of the screen")
        self.click_control(program, "MaximizeButton", window)
        maximised = wait_for(lambda: (lambda w: w if w and rect(w) == area else None)(program.window(timeout=0)))
        self.assertIsNotNone(maximised, f"{program.window(timeout=0)} fills {area}")
        self.assertTrue(maximised["maximized"], "in the shell's maximised state")
        self.assertTrue(program.wait_for_line("input state maximised"), program.trace()[-5:])
        self.shot("maximised")
        self.click_control(program, "RestoreButton", maximised)
        self.assertTrue(wait_for(lambda: rect(program.window(timeout=0)) == rect(window)),
                        f"restored to {program.window(timeout=0)}, not {rect(window)}")
        self.assertFalse(program.window()["maximized"])

    def test_the_close_question_belongs_to_the_window_and_yes_ends_it(self):
        program, window = self.start()
        self.click_control(program, "CloseButton", window)
        # Shown once it has its size, and then given the focus.
        dialog = wait_for(lambda: (lambda d: d if d and d["width"] > 0 and d["focused"] else None)(
            program.window(DIALOG_TITLE, timeout=0)))
        self.assertIsNotNone(dialog, f"the question shows with the focus: {self.desktop.windows()}")
        self.assertEqual(dialog["parent"], TITLE, "a dialog of the window")
        self.assertGreater(dialog["stacking"], [w for w in self.desktop.windows() if w["title"] == TITLE][0]["stacking"],
                           "above the window")
        self.shot("close_question")
        # Yes is the right-hand button of the two at the dialog's foot.
        x, y, width, height = rect(dialog)
        self.desktop.click(x + width * 3 // 4, y + height - 18)
        self.assertEqual(program.process.wait(15), 0)


class MutterX11Test(DesktopTest):
    make_desktop = MutterX11Desktop

    def test_restore_after_maximise_moves_the_window_back(self):
        program = TracedProgram(self.desktop, self.site)
        self.addCleanup(program.stop)
        window = program.shown_window()
        self.assertTrue(wait_for(lambda: self.desktop.work_area()[1] > 0), "mutter keeps the panel's strip")
        area = self.desktop.work_area()
        window.press("MaximizeButton")
        self.assertTrue(wait_for(lambda: window.geometry() == area), f"{window.geometry()} != {area}")
        window.press("RestoreButton")
        # Its fixed place (378, 200), as far as mutter lets it: wholly on the screen, 1024 wide.
        expected = (1024 - 684, 200, 684, 480)
        self.assertTrue(wait_for(lambda: window.geometry() == expected), f"restored to {window.geometry()}")


if __name__ == "__main__":
    unittest.main(verbosity=2)
