#!/usr/bin/env python3
"""GNOME, the desktop most users have. GnomeShellTest: the program as a native Wayland client
of GNOME Shell (43 on Debian 12, 48 on Debian 13; headless, with the AppIndicator extension as its tray), one shell for
every case (see gnome_desktop.py), and its icon in the top bar. MutterX11Test: the program on
X11 with mutter as the window manager, which keeps a window that is wholly on the screen there.

Environment: MUSICBOX_TRACED_PROGRAM, MUSICBOX_BINARY, MUSICBOX_SCREENSHOTS.
"""
import os
import unittest

from desktop import APPLICATION_ID, MENU_TEXTS, SHOTS, DesktopTest, TracedProgram, centre, wait_for
from gnome_desktop import GnomeDesktop, GnomeProgram, MutterX11Desktop

TITLE = "Marovi音乐盒"
DIALOG_TITLE = "Marovi音乐盒消息"
# The AppIndicator extension's icons in the top bar: the name each goes by there, whether it
# shows, the texts of its menu (built from the item's com.canonical.dbusmenu) and its centre.
INDICATORS_SCRIPT = """
Object.entries(Main.panel.statusArea).filter(([key, icon]) => key.startsWith('appindicator-') && icon)
    .map(([key, icon]) => {
        const [x, y] = icon.get_transformed_position(), [width, height] = icon.get_transformed_size();
        return {key, visible: icon.visible && icon.mapped,
                labels: icon.menu._getMenuItems().map(item => item.label ? item.label.text : null),
                centre: [Math.round(x + width / 2), Math.round(y + height / 2)]};
    })
"""
# What the extension says in the shell's log when it has lost track of an item.
EXTENSION_WARNINGS = ("While initalizing proxy", "Impossible to get basic properties", "not on bus anymore")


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
        """A click on a control of the frame, where the program placed it for the window's size
        (see TracedProgram.boxes), once the program has taken it."""
        x, y, width, height = rect(window)
        control = program.laid_out(width, height)[name]
        clicks = len(program.lines_starting("input click "))
        self.desktop.click(*centre((control[0] + x, control[1] + y, control[2], control[3])))
        self.assertTrue(wait_for(lambda: program.lines_starting("input click ")[clicks:] == ["input click " + name]),
                        f"{name} clicked: {program.trace()[-4:]}")

    def shot(self, name):
        self.desktop.screenshot().save(os.path.join(SHOTS, f"gnome_{name}.png"))

    def indicators(self):
        return self.desktop.eval(INDICATORS_SCRIPT) or []

    def shell_log(self):
        with open(self.desktop.log, errors="replace") as log:
            return log.read()

    def test_the_top_bars_icon_has_the_six_entries_and_brings_the_window_back_from_the_tray(self):
        seen = len(self.shell_log())
        program, window = self.start()
        # One icon, for this program, with the program's menu (the extension takes an earlier
        # case's icon away half a second after its program has gone).
        icons = wait_for(lambda: (lambda found: found if len(found) == 1 and found[0]["labels"] == MENU_TEXTS
                                  and found[0]["visible"] else None)(self.indicators()), timeout=10)
        self.assertTrue(icons, f"the top bar shows one icon with the menu's texts: {self.indicators()}")
        self.shot("top_bar_icon")

        # The program counts the icon as shown (the extension lists the item its own way), so
        # minimise puts the window in the tray, not among the shell's minimised windows.
        self.click_control(program, "MinimizeButton", window)
        self.assertTrue(wait_for(lambda: program.window(timeout=0) is None),
                        f"the window left the screen: {program.window(timeout=0)}")
        # The extension opens the menu on a click and activates the item on a double click.
        self.desktop.click(*icons[0]["centre"], count=2)
        back = wait_for(lambda: (lambda w: w if w and w["focused"] else None)(program.window(timeout=0)))
        self.assertIsNotNone(back, f"a double click on the icon brings it back with the focus: {self.desktop.windows()}")
        self.assertFalse(back["minimized"])

        # The extension kept the item all along: the same icon and menu, nothing lost.
        self.assertEqual([(i["key"], i["labels"]) for i in self.indicators()], [(icons[0]["key"], MENU_TEXTS)])
        lost = [line for line in self.shell_log()[seen:].splitlines() if any(w in line for w in EXTENSION_WARNINGS)]
        self.assertEqual(lost, [], "the extension lost track of the item")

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
        # Over the window: mutter centres a modal dialog across its parent and puts it a third
        # of the way down (twice the room below it as above), as it does every program's.
        (x, y, width, height), (wx, wy, wwidth, wheight) = rect(dialog), rect(window)
        self.assertLessEqual(abs(x + width / 2 - (wx + wwidth / 2)), 2, f"centred across {rect(window)}: {rect(dialog)}")
        self.assertLessEqual(abs(y - wy - (wheight - height) / 3), 2, f"over {rect(window)}: {rect(dialog)}")
        self.assertGreater(dialog["stacking"], [w for w in self.desktop.windows() if w["title"] == TITLE][0]["stacking"],
                           "above the window")
        self.shot("close_question")
        # Yes is the right-hand button of the two at the dialog's foot.
        x, y, width, height = rect(dialog)
        self.desktop.click(x + width * 3 // 4, y + height - 18)
        self.assertEqual(program.process.wait(15), 0)

    def test_a_window_started_through_a_symlink_is_matched_to_the_programs_desktop_entry(self):
        # The shell gives a window the application whose desktop entry its app id names (the
        # desktop has the program's entry installed), and one that it cannot match an
        # application of its own ("window:N").
        self.assertTrue(self.desktop.eval(
            f"imports.gi.Shell.AppSystem.get_default().lookup_app('{APPLICATION_ID}.desktop') !== null"),
            "the shell has read the program's entry")
        process = self.desktop.start_through_symlink(self.site)
        self.addCleanup(lambda: (process.kill(), process.wait()))
        script = ("global.get_window_actors().map(actor => actor.meta_window)"
                  f".filter(w => w.get_pid() === {process.pid} && w.get_title() === '{TITLE}')"
                  ".map(w => imports.gi.Shell.WindowTracker.get_default().get_window_app(w).get_id())")
        self.assertEqual(wait_for(lambda: self.desktop.eval(script), timeout=15), [APPLICATION_ID + ".desktop"])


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
