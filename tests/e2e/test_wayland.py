#!/usr/bin/env python3
"""The program as a native Wayland client: under sway (headless) with waybar's tray, one
compositor for every case (see wayland_desktop.py), against the demo site.

sway draws a title bar over every window that does not draw its own frame, floats no window
unless told (the tests' config floats the program, since a tiled window cannot be moved),
and has no maximised state of its own: a request to maximise a floating window is refused,
and a tiled window is the maximised one: sway 1.7 tells a client of the first xdg-shell version
that it is maximised, sway 1.10 tells GTK's later version that it is tiled on all four sides,
and the program takes either as maximised.

The client's protocol log (WAYLAND_DEBUG) names an object as interface@id in libwayland 1.21
(Debian 12) and as interface#id in 1.23 (Debian 13): the patterns take both.

Environment: MUSICBOX_TRACED_PROGRAM, MUSICBOX_BINARY, MUSICBOX_SCREENSHOTS.
"""
import os
import re
import subprocess
import tempfile
import unittest

from desktop import BINARY, CAPTION_BUTTONS, MENU_TEXTS, SHOTS, DesktopTest, centre, from_right_edge, near, wait_for
from wayland_desktop import BAR_HEIGHT, SCREEN, WaylandDesktop, WaylandProgram
from desktop import APPLICATION_ID

TITLE = "Marovi音乐盒"
DIALOG_TITLE = "Marovi音乐盒消息"
# sway's stock colours for the title bars it draws (focused, unfocused, inactive).
SWAY_TITLES = [(0x28, 0x55, 0x77), (0x22, 0x22, 0x22), (0x5F, 0x67, 0x6A), (0x33, 0x33, 0x33)]


def rect(node):
    """Where a window's own surface is on the screen (inside what sway draws round it)."""
    outer, inner = node["rect"], node["window_rect"]
    return outer["x"] + inner["x"], outer["y"] + inner["y"], inner["width"], inner["height"]


class LogicalShot:
    """A screenshot of the output read in logical pixels: the output is always SCREEN wide in
    them, and at scale 2 its screenshot is twice as wide."""

    def __init__(self, pixels):
        self.pixels = pixels
        self.scale = pixels.width // SCREEN[0]

    def mean(self, x, y, width, height):
        s = self.scale
        return self.pixels.mean(s * x, s * y, s * width, s * height)


class WaylandDesktopTest(DesktopTest):
    make_desktop = WaylandDesktop

    def start(self, **kwargs):
        program = WaylandProgram(self.desktop, self.site, **kwargs)
        self.addCleanup(program.stop)
        window = program.window()
        self.assertIsNotNone(window, "the window shows")
        # Ready for the pointer once its first state has reached the host, sway has taken the
        # window's word that it draws its own frame (until then sway keeps room for a title
        # bar round it, and a press there is sway's own move, never the window's), and its
        # frame is drawn where sway has put it.
        self.assertTrue(program.wait_for_line("input state"), "the window's first state reached the host")

        def drawn():
            shown = program.window(timeout=0)
            return (shown and shown["border"] == "csd"
                    and self.caption_buttons_at(program, self.screen(), rect(shown)) and shown)
        window = wait_for(drawn, timeout=10)
        self.assertTrue(window, "the frame is drawn, with no title bar of sway's round it")
        return program, window

    def screen(self):
        """A screenshot read in the output's logical pixels, as sway places windows: at scale 2
        the screenshot has twice as many each way (`pixels` is the screenshot itself)."""
        return LogicalShot(self.desktop.screenshot())

    def shot(self, name, shows=None, timeout=5.0):
        """A screenshot (see screen), once `shows` holds of it (or the time is up); kept under `name`."""
        shot = wait_for(lambda: (lambda s: s if shows is None or shows(s) else None)(self.screen()),
                        timeout=timeout) or self.screen()
        shot.pixels.save(os.path.join(SHOTS, f"wayland_{name}.png"))
        return shot

    def caption_buttons_at(self, program, shot, box, names=("MinimizeButton", "CloseButton")):
        """Whether the program has laid its frame out for a window of `box`'s size and the
        skin's caption buttons are drawn where it placed them, with the window at `box` (they
        are black elsewhere)."""
        x, y, width, height = box
        boxes = program.boxes(width, height, timeout=0)
        return boxes is not None and all(sum(shot.mean(*self.on_screen(boxes[name], x, y))) > 3 for name in names)

    @staticmethod
    def caption_boxes(program, box):
        """Where the program placed the caption buttons for a window of `box`'s size, each
        counted from the window's right edge (see from_right_edge)."""
        boxes = program.laid_out(*box[2:])
        return {name: from_right_edge(boxes[name], box[2]) for name in CAPTION_BUTTONS}

    @staticmethod
    def on_screen(control, x, y):
        return control[0] + x, control[1] + y, control[2], control[3]

    def control(self, program, name, box):
        """Where a control of the frame is on the screen, with the window at `box`: where the
        program placed it for the window's size (see TracedProgram.boxes)."""
        return self.on_screen(program.laid_out(*box[2:])[name], *box[:2])

    def click_control(self, program, name, box):
        self.desktop.click(*centre(self.control(program, name, box)))

    def swap_buttons(self, program, box, click, expect):
        """Clicks the button `click` of the maximise and restore pair and waits until the host
        has taken the click and the other button is drawn in its place (the two lie on top of
        each other; they differ in their glyphs)."""
        glyph = self.control(program, click, box)
        before = self.desktop.screenshot().mean(*glyph)
        clicks = len(program.lines_starting("input click "))
        self.click_control(program, click, box)
        self.assertTrue(wait_for(lambda: program.lines_starting("input click ")[clicks:] == ["input click " + click]),
                        program.trace()[-5:])
        self.assertTrue(wait_for(lambda: self.desktop.screenshot().mean(*glyph) != before), f"{expect} shows")

    # --- Cases -------------------------------------------------------------------------------

    def test_a_native_client_without_a_title_bar_of_the_compositor(self):
        program, window = self.start()
        # Its own surface, not X11's through XWayland (which this sway does not even have).
        self.assertEqual(window["shell"], "xdg_shell")
        self.assertTrue(wait_for(lambda: program.window()["border"] == "csd"),
                        "the window says that it draws its frame")
        x, y, width, height = rect(program.window())
        self.assertEqual((width, height), (684, 480))

        def skin_on_top(shot):
            # The caption strip's black at the window's top rows, the caption buttons drawn.
            return max(shot.mean(x + 300, y, 200, 3)) < 16 and self.caption_buttons_at(program, shot, (x, y, width, height))
        shot = self.shot("no_title_bar", skin_on_top)
        self.assertTrue(skin_on_top(shot), f"the skin's top rows: {shot.mean(x + 300, y, 200, 3)}")
        above = shot.mean(x + 300, y - 12, 200, 8)
        self.assertFalse(any(near(above, colour, 8) for colour in SWAY_TITLES),
                         f"sway drew a title bar above the window: {above}")
        self.assertIn("request_mode(1)", program.protocol(), "client-side decorations asked for")

    def test_a_drag_on_the_caption_moves_and_a_corner_resizes(self):
        program, window = self.start()
        x, y, width, height = rect(window)
        buttons = self.caption_boxes(program, rect(window))

        def box():
            return rect(program.window())
        self.desktop.drag((x + 400, y + 12), (x + 300, y + 92), arrived=lambda: box()[:2] != (x, y),
                          started=lambda: re.search(r"xdg_toplevel[@#]\d+\.move\(", program.protocol()))
        self.assertTrue(program.wait_for_line("input press TitleStrip"),
                        [l for l in program.protocol().splitlines() if "wl_pointer" in l][-8:])
        moved = wait_for(lambda: box()[:2] != (x, y) and box())
        self.assertTrue(moved, "the window followed the drag")
        # As far as the pointer went once the drag began (past a few pixels' threshold).
        self.assertTrue(-100 <= moved[0] - x <= -80 and 64 <= moved[1] - y <= 80, f"{(x, y)} to {moved}")

        # The bottom-right grip: the compositor's sizing, and the layout follows its size.
        mx, my = moved[:2]
        self.desktop.drag((mx + 682, my + 478), (mx + 782, my + 538),
                          arrived=lambda: box()[2:] != (width, height))
        grown = wait_for(lambda: box()[2:] != (width, height) and box())
        self.assertTrue(grown, "the window grew")
        self.assertGreater(grown[2], width)
        self.assertGreater(grown[3], height)
        self.assertTrue(wait_for(lambda: program.lines_starting("input geometry ")
                                 and program.lines_starting("input geometry ")[-1].split()[-2:]
                                 == [str(grown[2]), str(grown[3])]), program.lines_starting("input geometry ")[-3:])
        self.assertEqual(self.caption_boxes(program, grown), buttons, "the caption buttons follow the right edge")
        shot = self.shot("resized", lambda s: self.caption_buttons_at(program, s, grown))
        self.assertTrue(self.caption_buttons_at(program, shot, grown), "and are drawn there")

    def test_maximise_asks_the_compositor_and_a_tiled_window_takes_its_size(self):
        program, window = self.start()
        box = rect(window)
        buttons = self.caption_boxes(program, box)
        # A floating window: sway refuses to maximise it. The skin's buttons are swapped all the
        # same, as where no work area is known, and restore brings back 684 x 480.
        self.swap_buttons(program, box, "MaximizeButton", "RestoreButton")
        self.assertRegex(program.protocol(), r"xdg_toplevel[@#]\d+\.set_maximized\(\)",
                         "the compositor was asked to maximise the window")
        self.swap_buttons(program, box, "RestoreButton", "MaximizeButton")
        self.assertEqual(rect(program.window())[2:], (684, 480))

        # Tiled (sway's maximised window): the area below waybar, reported maximised, and the
        # layout takes that size; waybar stays over the top of the screen. sway draws its own
        # title bar and border round a tiled window whatever the window says (it honours
        # client-side decorations on floating windows only).
        self.desktop.swaymsg(f"[pid={program.process.pid}]", "floating", "disable")
        # sway first tiles the window as it was (no title bar, 25 pixels higher) and puts its
        # title bar round it a moment later: the tile's place is read once it has.
        settled = wait_for(lambda: (lambda w: w if w["type"] == "con" and w["border"] == "normal"
                                    and rect(w)[2] > 1200 else None)(program.window()))
        self.assertTrue(settled, program.window())
        tiled = rect(settled)
        self.assertGreaterEqual(tiled[1], BAR_HEIGHT, "below waybar")
        self.assertTrue(wait_for(lambda: "input state maximised" in program.trace()), program.trace()[-5:])
        self.assertEqual(self.caption_boxes(program, tiled), buttons, "the caption buttons at the tile's right edge")
        shot = self.shot("tiled", lambda s: self.caption_buttons_at(program, s, tiled))
        self.assertTrue(self.caption_buttons_at(program, shot, tiled), "and drawn there")
        self.assertTrue(self.desktop.bar_shown(shot), "waybar stays visible")

        # The compositor said maximised, so the caption shows restore in place of maximise (a
        # click there reaches the restore button). The skin's restore asks for 684 x 480,
        # which sway refuses a tiled window: the frame takes the compositor's size, and its
        # buttons stay at the tile's right edge.
        seen = len(program.lines_starting("input geometry "))
        self.swap_buttons(program, tiled, "RestoreButton", "MaximizeButton")
        self.assertTrue(wait_for(lambda: len(program.lines_starting("input geometry ")) > seen),
                        "the compositor answered the write")
        self.assertEqual(rect(program.window()), tiled)
        self.assertEqual(program.lines_starting("input geometry ")[-1].split()[-2:],
                         [str(tiled[2]), str(tiled[3])], "the layout's size is the compositor's")
        self.assertEqual(self.caption_boxes(program, tiled), buttons, "the caption buttons stay at the right edge")
        shot = self.shot("tiled_after_restore", lambda s: self.caption_buttons_at(program, s, tiled))
        self.assertTrue(self.caption_buttons_at(program, shot, tiled), "the caption buttons stay reachable")

    def test_a_tiled_window_brought_back_from_the_tray_shows_the_caption_sway_gives_it(self):
        program, window = self.start()
        box = rect(window)
        away = ("set", "5", str(SCREEN[1] - 5))  # the pointer, over no button of the window

        def glyph(box):
            """The picture where the maximise and restore buttons lie, row by row: the two
            glyphs have the same mean colour."""
            x, y, width, height = self.control(program, "MaximizeButton", box)
            shot = self.desktop.screenshot()
            return tuple(shot.mean(x, row, width, 1) for row in range(y, y + height))
        self.desktop.seat(*away)
        maximise = wait_for(lambda: glyph(box) if self.caption_buttons_at(program, self.desktop.screenshot(), box) else None)
        self.assertTrue(maximise, "the maximise button is drawn")

        # Tiled, sway's maximised window: the caption shows restore.
        self.desktop.swaymsg(f"[pid={program.process.pid}]", "floating", "disable")
        tiled = wait_for(lambda: (lambda w: rect(w) if w["type"] == "con" and w["border"] == "normal"
                                  and rect(w)[2] > 1200 else None)(program.window()))
        self.assertTrue(tiled, program.window())
        self.assertTrue(wait_for(lambda: "input state maximised" in program.trace()), program.trace()[-5:])
        self.assertTrue(wait_for(lambda: glyph(tiled) != maximise), "restore shows in place of maximise")

        # Into the tray, and back as a panel brings it: sway floats the window it maps again
        # (the tests' rule), not maximised, and the caption shows maximise again.
        self.click_control(program, "MinimizeButton", tiled)
        self.assertTrue(wait_for(lambda: program.window(timeout=0) is None), "the window left the screen")
        self.desktop.seat(*away)
        states = len(program.lines_starting("input state"))
        self.call_item("Activate", "0", "0")
        back = wait_for(lambda: (lambda w: w and w["type"] == "floating_con" and rect(w))(program.window(timeout=0)))
        self.assertTrue(back, "the window came back, floating")
        self.assertTrue(wait_for(lambda: "input state" in program.lines_starting("input state")[states:]),
                        program.trace()[-5:])
        self.assertTrue(wait_for(lambda: glyph(rect(program.window())) == maximise), "maximise shows again")
        self.shot("back_from_the_tray_untiled", lambda s: self.caption_buttons_at(program, s, rect(program.window())))

    def test_minimise_to_the_tray_and_back_by_its_icon(self):
        program, window = self.start()
        box = rect(window)
        shot = self.shot("tray", lambda s: self.tray_icon(s) is not None, timeout=15)
        icon = self.tray_icon(shot)
        self.assertIsNotNone(icon, "waybar shows the program's icon")
        self.click_control(program, "MinimizeButton", box)
        self.assertTrue(wait_for(lambda: program.window(timeout=0) is None), "the window left the screen")
        self.desktop.click(*icon)
        self.assertTrue(wait_for(lambda: "input tray 1" in program.trace() or "input tray 3" in program.trace()),
                        program.trace()[-5:])
        self.assertIsNotNone(program.window(), "the icon's click brought the window back")

        # A panel that gives an activation token first: the window comes back asking the
        # compositor with that token (xdg-activation), so that it may take the focus.
        self.click_control(program, "MinimizeButton", box)
        self.assertTrue(wait_for(lambda: program.window(timeout=0) is None), "the window left the screen again")
        for method, arguments in (("ProvideXdgActivationToken", ["musicbox-panel-token"]), ("Activate", ["0", "0"])):
            self.call_item(method, *arguments)
        self.assertIsNotNone(program.window(), "Activate brought the window back")
        self.assertTrue(re.search(r'xdg_activation_v1[@#]\d+\.activate\("musicbox-panel-token"', program.protocol()),
                        "the compositor was asked with the panel's token")

    def test_a_right_click_on_waybars_icon_shows_the_six_items(self):
        # waybar draws the item's menu itself, from the layout it reads over dbusmenu when the
        # item comes (what the bus carries is watched from before the program starts).
        with tempfile.NamedTemporaryFile(prefix="musicbox-bus-", suffix=".log") as log:
            def bus():
                with open(log.name, "rb") as f:
                    return f.read().decode("utf-8", errors="replace")
            monitor = self.desktop.spawn(["dbus-monitor", "--session"], stdout=log)
            self.addCleanup(monitor.kill)
            self.assertTrue(wait_for(lambda: "NameAcquired" in bus()), "dbus-monitor listens")
            program, window = self.start()
            icon = self.tray_icon(self.shot("tray_for_menu", lambda s: self.tray_icon(s) is not None, timeout=15))
            self.assertIsNotNone(icon, "waybar shows the program's icon")
            self.assertTrue(wait_for(lambda: "com.canonical.dbusmenu" in bus(), timeout=10), "waybar reads the menu")
            labels = re.findall(r'string "label"\s+variant\s+string "([^"]*)"', bus())
            self.assertEqual(labels[-len(MENU_TEXTS):], MENU_TEXTS, "the texts waybar was given")

        # The menu opens under the bar, by the icon: light where the bar's grey was.
        under_icon = (icon[0] - 120, BAR_HEIGHT + 10, 60, 40)
        self.desktop.click(*icon, button="button3")
        menu = self.shot("waybar_menu", lambda s: sum(s.mean(*under_icon)) > 3 * 150)
        self.assertGreater(sum(menu.mean(*under_icon)), 3 * 150, "the menu shows under the bar")

        # A click away closes it; one that comes before waybar holds the pointer for its menu
        # is lost, and an open menu would take the next case's first click.
        def closed():
            if sum(self.desktop.screenshot().mean(*under_icon)) <= 3 * 150:
                return True
            self.desktop.click(SCREEN[0] // 2, SCREEN[1] - 20)
            return False
        self.assertTrue(wait_for(closed, step=0.5), "the menu closes on a click away from it")

    def test_a_panel_that_calls_context_menu_gets_the_programs_menu_at_the_pointer(self):
        # A Wayland client cannot tell where the panel's point lies: the menu hangs from the
        # window, at the pointer plus (3, 3), as an xdg popup of the window's surface.
        program, window = self.start()
        x, y, width, height = rect(window)
        pointer = (x + width // 2, y + height // 2)
        self.desktop.seat("set", *map(str, pointer))
        under_pointer = (pointer[0] + 10, pointer[1] + 10, 40, 20)
        before = self.desktop.screenshot().mean(*under_pointer)
        self.call_item("ContextMenu", "5000", "5000")
        self.assertTrue(wait_for(lambda: re.search(r"xdg_surface[@#]\d+\.get_popup\(", program.protocol())),
                        "the menu is a popup of the window's surface")
        menu = self.shot("context_menu", lambda s: s.mean(*under_pointer) != before)
        self.assertNotEqual(menu.mean(*under_pointer), before, "the menu shows at the pointer")
        self.desktop.click(SCREEN[0] // 2, SCREEN[1] - 20)  # away from the menu: it closes

    def call_item(self, method, *arguments):
        """Calls a method of the program's item, as a panel does: the item the watcher lists."""
        items = self.desktop.run("gdbus", "call", "--session", "--dest", "org.kde.StatusNotifierWatcher",
                                 "--object-path", "/StatusNotifierWatcher", "--method",
                                 "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierWatcher",
                                 "RegisteredStatusNotifierItems")
        item = re.search(r"'([^'/]+)(/[^']*)?'", items)
        self.assertIsNotNone(item, f"the watcher lists the item: {items}")
        self.desktop.run("gdbus", "call", "--session", "--dest", item.group(1), "--object-path",
                         item.group(2) or "/StatusNotifierItem", "--method", "org.kde.StatusNotifierItem." + method,
                         *arguments)

    def tray_icon(self, shot):
        """The centre of the icon in waybar's tray (the bar's right end), or None: the
        columns that differ from the bar's own colour."""
        bar = shot.mean(SCREEN[0] // 2, BAR_HEIGHT // 2, 1, 1)
        columns = [x for x in range(SCREEN[0] - 80, SCREEN[0])
                   if not near(shot.mean(x, 4, 1, BAR_HEIGHT - 8), bar, 6)]
        if not columns:
            return None
        return (columns[0] + columns[-1]) // 2, BAR_HEIGHT // 2

    def test_the_close_question_is_a_dialog_of_the_window_and_yes_ends_it(self):
        program, window = self.start()
        box = rect(window)
        self.click_control(program, "CloseButton", box)
        dialog = program.window(DIALOG_TITLE)
        self.assertIsNotNone(dialog, "the question shows")
        self.assertEqual(dialog["type"], "floating_con")
        self.assertRegex(program.protocol(), r"xdg_toplevel[@#]\d+\.set_parent\(xdg_toplevel[@#]\d+\)",
                         "the question is a dialog of the window")
        (dx, dy), (wx, wy) = centre(rect(dialog)), centre(box)
        self.assertLessEqual(abs(dx - wx) + abs(dy - wy), 4, f"centred on the window: {rect(dialog)} over {box}")
        self.shot("close_question", lambda s: min(s.mean(*rect(dialog))) > 150)  # the theme's light dialog
        # Yes is the right-hand button of the two at the dialog's foot.
        x, y, width, height = rect(dialog)
        self.desktop.click(x + width * 3 // 4, y + height - 18)
        self.assertEqual(program.process.wait(15), 0)

    def test_scale_2_commits_buffers_at_scale_2(self):
        # Twice the pixels, so that the screen keeps its size in logical pixels.
        self.desktop.swaymsg("output", "*", "resolution", f"{SCREEN[0] * 2}x{SCREEN[1] * 2}", "scale", "2")
        self.addCleanup(self.desktop.swaymsg, "output", "*", "resolution", f"{SCREEN[0]}x{SCREEN[1]}", "scale", "1")
        program, window = self.start()
        self.assertTrue(wait_for(lambda: "set_buffer_scale(2)" in program.protocol()),
                        "the window draws at the output's scale")
        x, y, width, height = rect(window)
        self.assertEqual((width, height), (684, 480), "in the output's logical pixels")
        # The screenshot has the output's own pixels, twice the logical ones (the tests read
        # it in logical ones, see screen). The background may be as black as the skin (sway
        # 1.10's is), so the caption buttons, which are not, show where the window is.
        def skin_on_top(shot):
            return (shot.pixels.width == SCREEN[0] * 2 and self.caption_buttons_at(program, shot, (x, y, width, height))
                    and max(shot.mean(x + 150, y, 200, 3)) < 16)
        shot = self.shot("scale_2", skin_on_top)
        self.assertTrue(skin_on_top(shot), "the skin at the top with its caption buttons, no title bar")

    def test_no_display_is_named_with_its_reason(self):
        cases = [  # environment, what stderr says
            ({"GDK_BACKEND": "nonsense"}, ["GDK_BACKEND=nonsense names no display"]),
            ({"WAYLAND_DISPLAY": "no-such-socket"},
             ["wayland: WAYLAND_DISPLAY=no-such-socket: no compositor's socket at",
              "x11: cannot open the X display (DISPLAY is not set)"]),
            ({"WAYLAND_DISPLAY": "no-such-socket", "GDK_BACKEND": "x11", "DISPLAY": ":97"},
             ["x11: cannot open the X display DISPLAY=:97"]),
        ]
        for env, said in cases:
            with self.subTest(env=env):
                result = subprocess.run([self.desktop.reach(BINARY)], env=dict(self.desktop.env, MUSICBOX_VENDOR_HOST="127.0.0.1:1", **env),
                                        user=self.desktop.account.pw_uid, group=self.desktop.account.pw_gid,
                                        extra_groups=[], capture_output=True, text=True, timeout=30)
                self.assertEqual(result.returncode, 1, result.stderr)
                for line in said:
                    self.assertIn(line, result.stderr)
                self.assertEqual(self.desktop.windows(), [], "no window")

    def test_the_window_carries_the_programs_id_whatever_name_started_it(self):
        # The compositor matches a window to its desktop entry by its app id. (Every other
        # case runs the traced program, a file of another name, which sway floats by the id.)
        process = self.desktop.start_through_symlink(self.site)
        self.addCleanup(lambda: (process.kill(), process.wait()))
        window = wait_for(lambda: next((w for w in self.desktop.windows(process.pid) if w.get("name") == TITLE), None),
                          timeout=15)
        self.assertIsNotNone(window, "the window shows")
        self.assertEqual(window.get("app_id"), APPLICATION_ID)


if __name__ == "__main__":
    unittest.main()
