#!/usr/bin/env python3
"""Real-window tests: the program under Xvfb with the openbox window manager and a tint2
panel (a dock that takes the bottom of the screen), against the demo site on 127.0.0.1.

They check what only a real desktop shows: where the window is and when it is mapped,
that the window manager's sizing stops at the minimum, maximise and restore, minimise,
the close dialog, what the panes show, and that the main page's music plays.

The cases that press the frame's controls or look at them run the traced program, which
says where it placed them (see TracedProgram.boxes); as one copy on the bus, as the program.

Environment: MUSICBOX_BINARY (the program), MUSICBOX_TRACED_PROGRAM (the program with a
trace), MUSICBOX_SCREENSHOTS (where pictures go).
"""
import contextlib
import os
import re
import signal
import socket
import subprocess
import time
import unittest

from desktop import (BEVEL_EDGE, BINARY, CAPTION_BUTTONS, DIALOG_TITLE, GLYPH, Desktop, DesktopTest, Site, TracedProgram,
                     centre, from_right_edge, main_page_shows, part, settled, wait_for)
from pixel_watch import PixelWatch, grey_desktop, is_desktop, is_welcome

# A point of the title strip, in the window, that no link, label or button lies over at any
# width: a press there is the strip's.
ON_THE_TITLE_STRIP = (300, 12)
# The panes' pages on the demo site.
WELCOME_PAGE, MAIN_PAGE = "/music/yyh/Welcome/index.htm", "/music/yyh/V4.1/index.htm"


class RealWindowTest(DesktopTest):
    sound_server = True  # the main page's music plays at a sound card's pace, as on a desktop with sound

    def test_start_up_welcome_page_main_page_and_music(self):
        slow = self.start_site(hold_home_page=True)
        program = self.start(site=slow)
        window = program.find()
        self.assertIsNotNone(window)
        self.assertTrue(wait_for(slow.fetching_home_page))
        # A window shown before the fetch began would have gone through the window manager.
        settled(self.desktop.window_manager_sentinel)
        self.assertFalse(window.info()["mapped"], "the window is hidden while start-up fetches")
        slow.release_home_page()
        shown = wait_for(lambda: window.info()["mapped"], timeout=10)
        self.assertTrue(shown)
        self.assertEqual(window.geometry(), (170, 144, 684, 480))
        # The main page's process starts once the welcome page has come.
        self.assertTrue(wait_for(lambda: program.web_processes() == 2, timeout=5))

        def welcome_shows(shot):
            r, g, b = shot.mean(500, 380, 40, 40)
            return b > r + 60
        welcome = self.desktop.screenshot_when("welcome", welcome_shows)
        self.assertTrue(welcome_shows(welcome),
                        f"the welcome page shows in the window: {welcome.mean(500, 380, 40, 40)}")

        # The main page replaces it; the welcome pane's web process ends.
        self.assertTrue(wait_for(lambda: program.web_processes() == 1, timeout=8))
        main = self.desktop.screenshot_when("main", lambda shot: main_page_shows(shot, 170, 144))
        self.assertTrue(main_page_shows(main, 170, 144),
                        f"the main page's heading and body show: {main.mean(650, 174, 60, 16)}, "
                        f"{main.mean(500, 544, 40, 40)}")
        self.assertEqual(main.mean(0, 0, 100, 100), (0, 0, 0))  # the desktop

        # Its music plays, on the desktop's sound server: the position it reports moves on.
        self.assertTrue(wait_for(lambda: len(set(slow.audio_positions()) - {0.0}) >= 2, timeout=8),
                        f"positions reported: {slow.audio_positions()[-5:]}")
        self.assertTrue(self.desktop.sink_inputs(), "its sound plays on the desktop's sound server")

        # A close request from the window manager ends it at once, without a question.
        self.desktop.run("xdotool", "windowactivate", "--sync", window.id, "key", "alt+F4")
        self.assertEqual(program.process.wait(10), 0)

    def test_the_welcome_page_is_in_the_windows_first_frame_and_loads_before_the_main_page(self):
        # The desktop grey for the case, so that the window's own black is told from it; a
        # point of the pane watched every 2 ms from before the start.
        display = self.desktop.env["DISPLAY"]
        grey_desktop(display)
        self.addCleanup(grey_desktop, display, 0)
        watch = PixelWatch(display, (170 + 500, 144 + 380))
        self.addCleanup(watch.stop)
        site = self.start_site()
        program = self.start(site=site)
        # The splash shows 300 ms after the start-up fetch begins.
        fetched = wait_for(lambda: site.fetching_home_page() and time.monotonic(), timeout=15, step=0.005)
        self.assertTrue(fetched)
        self.assertTrue(wait_for(lambda: watch.first(is_welcome), timeout=15), f"seen: {watch.changes[:5]}")
        watch.stop()
        first_frame, first = next((at, pixel) for at, pixel in watch.changes if not is_desktop(pixel))
        # Only a page slower than the window's wait for it (1 s past the splash's time) lets
        # the window show without it; on a busy machine that may be so.
        if not is_welcome(first):
            self.assertGreater(first_frame - fetched, 1.2,
                               f"the window's first frame showed {first} before the wait was over")
        # The main page is asked for once the welcome page has come.
        self.assertTrue(wait_for(lambda: site.requests(MAIN_PAGE) >= 1, timeout=8))
        asked = site.reports()
        self.assertLess(asked.index("get=" + WELCOME_PAGE), asked.index("get=" + MAIN_PAGE), asked)
        program.stop()

    def test_the_window_shows_while_the_welcome_page_has_not_come(self):
        # The show waits for the welcome page's picture, not for ever: the window comes with
        # the page still on its way, and the page shows in it once it comes.
        slow = self.start_site(hold_welcome_page=True)
        program = self.start(site=slow)
        window = program.find()
        self.assertIsNotNone(window)
        # Well before the switch to the main page (6 s), which would show it too.
        self.assertTrue(wait_for(lambda: (window.info() or {}).get("mapped"), timeout=4))
        self.assertTrue(wait_for(lambda: slow.requests(WELCOME_PAGE) == 1))
        self.assertEqual(program.process.poll(), None)
        slow.release_home_page()
        welcome = self.desktop.screenshot_when("welcome_late", lambda shot: is_welcome(shot.mean(500, 380, 40, 40)))
        self.assertTrue(is_welcome(welcome.mean(500, 380, 40, 40)), welcome.mean(500, 380, 40, 40))
        program.stop()

    def test_a_drag_below_the_minimum_stops_at_200_by_150(self):
        program = self.start(TracedProgram)
        window = program.shown_window()
        x, y, width, _ = window.geometry()
        before = {name: window.box(name) for name in CAPTION_BUTTONS}
        grip = centre(window.control("GripBottomRight"))
        self.desktop.drag(grip, (grip[0] - 600, grip[1] - 400),
                          pressed=lambda: "input press GripBottomRight" in program.trace(),
                          arrived=lambda: window.geometry() == (x, y, 200, 150))
        self.assertTrue(wait_for(lambda: window.geometry() == (x, y, 200, 150), timeout=5),
                        f"ended at {window.geometry()}")
        # The caption buttons keep their places from the right edge, inside the window, and are
        # drawn there.
        for name in CAPTION_BUTTONS:
            box = window.box(name)
            self.assertEqual(from_right_edge(box, 200), from_right_edge(before[name], width), name)
            self.assertTrue(0 <= box[0] and box[0] + box[2] <= 200 and box[1] + box[3] <= 150, f"{name}: {box}")
        buttons = [window.control(name) for name in CAPTION_BUTTONS]

        def buttons_drawn(shot):
            return all(sum(shot.mean(*b)) > 3 for b in buttons)
        shot = self.desktop.screenshot_when("minimum_size", buttons_drawn)
        self.assertTrue(buttons_drawn(shot), [shot.mean(*b) for b in buttons])
        self.assertEqual(shot.mean(x + 201, y + 20, 40, 40), (0, 0, 0))

    def test_maximise_fills_the_work_area_and_restore_goes_to_its_place(self):
        program = self.start(TracedProgram, one_copy=True)
        window = program.shown_window()
        window.press("MaximizeButton")
        area = self.desktop.work_area()
        self.assertLess(area[3], 768, "the panel takes the bottom of the screen")
        self.assertTrue(wait_for(lambda: window.geometry() == area), f"{window.geometry()} != {area}")
        self.desktop.screenshot("maximised")
        window.press("RestoreButton")
        self.assertTrue(wait_for(lambda: window.geometry() == (378, 200, 684, 480)),
                        f"restored to {window.geometry()}")

    def test_title_icon_and_pointer_shapes(self):
        program = self.start(TracedProgram, one_copy=True)
        window = program.shown_window()
        name = self.desktop.run("xprop", "-id", window.id, "_NET_WM_NAME")
        self.assertEqual(name.strip(), '_NET_WM_NAME(UTF8_STRING) = "Marovi音乐盒"')
        icons = re.findall(r"Icon \((\d+) x (\d+)\)", self.desktop.run("xprop", "-id", window.id, "_NET_WM_ICON"))
        self.assertEqual(icons, [("32", "32")], "the program icon, 32 x 32")
        x, y = window.geometry()[:2]
        # (control, where in the window, the shape the form gives it)
        shapes = [("EdgeLeft", centre(window.box("EdgeLeft")), "ew-resize"),  # west-east
                  ("EdgeTop", centre(window.box("EdgeTop")), "ns-resize"),    # north-south
                  ("GripTopLeft", centre(window.box("GripTopLeft")), "nwse-resize"),
                  ("GripTopRight", centre(window.box("GripTopRight")), "nesw-resize"),
                  ("GripBottomLeft", centre(window.box("GripBottomLeft")), "nesw-resize"),
                  ("GripBottomRight", centre(window.box("GripBottomRight")), "nwse-resize"),
                  ("CloseButton", centre(window.box("CloseButton")), "pointer"),  # the hand
                  ("TitleStrip", ON_THE_TITLE_STRIP, "default")]                 # the arrow
        for control, (px, py), shape in shapes:
            self.desktop.point(x + px, y + py)
            self.assertTrue(wait_for(lambda: self.desktop.cursor_name() == shape, timeout=3),
                            f"{control} at {(px, py)}: {self.desktop.cursor_name()} != {shape}")

    def test_double_clicks_on_the_title_strips_maximise_and_restore(self):
        program = self.start()
        window = program.shown_window()
        area = self.desktop.work_area()
        i = window.info()
        px, py = ON_THE_TITLE_STRIP
        # The first press of each double-click would start a move; it must not eat the second.
        self.desktop.run("xdotool", "mousemove", str(i["x"] + px), str(i["y"] + py), "click",
                         "--repeat", "2", "--delay", "80", "1")
        self.assertTrue(wait_for(lambda: window.geometry() == area), f"{window.geometry()} != {area}")
        self.desktop.run("xdotool", "mousemove", str(area[0] + px), str(area[1] + py), "click",
                         "--repeat", "2", "--delay", "80", "1")
        self.assertTrue(wait_for(lambda: window.geometry() == (378, 200, 684, 480)),
                        f"restored to {window.geometry()}")

    def test_each_strip_sizes_the_window_by_its_own_edge(self):
        program = self.start(TracedProgram)
        window = program.shown_window()
        # strip, pressed in its middle: (drag), (change of x, y, w, h)
        strips = {
            "EdgeLeft": ((-20, 0), (-20, 0, 20, 0)),
            "EdgeRight": ((20, 0), (0, 0, 20, 0)),
            "EdgeTop": ((0, -20), (0, -20, 0, 20)),
            "EdgeBottom": ((0, 20), (0, 0, 0, 20)),
            "GripTopLeft": ((-20, -20), (-20, -20, 20, 20)),
            "GripTopRight": ((20, -20), (0, -20, 20, 20)),
            "GripBottomLeft": ((-20, 20), (-20, 0, 20, 20)),
            "GripBottomRight": ((20, 20), (0, 0, 20, 20)),
        }
        for name, (drag, change) in strips.items():
            x, y, w, h = window.geometry()
            px, py = centre(window.control(name))
            expected = (x + change[0], y + change[1], w + change[2], h + change[3])
            presses = program.trace().count("input press " + name)
            self.desktop.drag((px, py), (px + drag[0], py + drag[1]), steps=5,
                              pressed=lambda: program.trace().count("input press " + name) > presses,
                              arrived=lambda: window.geometry() == expected)
            self.assertTrue(wait_for(lambda: window.geometry() == expected, timeout=5),
                            f"{name}: {window.geometry()} != {expected}")

    def test_a_drag_on_the_title_strip_moves_the_window(self):
        program = self.start(TracedProgram)
        window = program.shown_window()
        x, y, w, h = window.geometry()
        px, py = x + ON_THE_TITLE_STRIP[0], y + ON_THE_TITLE_STRIP[1]
        self.desktop.drag((px, py), (px + 80, py + 40), steps=8,
                          pressed=lambda: "input press TitleStrip" in program.trace(),
                          arrived=lambda: window.geometry() == (x + 80, y + 40, w, h))
        self.assertTrue(wait_for(lambda: window.geometry() == (x + 80, y + 40, w, h)),
                        f"moved to {window.geometry()}")

    def test_a_server_that_is_down_and_a_crashed_page_stop_nothing(self):
        # A port held for the test and never listened on: every connection is refused.
        held = socket.socket()
        self.addCleanup(held.close)
        held.bind(("127.0.0.1", 0))

        class Down:
            port = held.getsockname()[1]
        program = self.start(site=Down)
        window = program.shown_window()
        self.assertEqual(window.geometry(), (170, 144, 684, 480))
        self.assertTrue(wait_for(lambda: program.web_processes() == 1, timeout=10), "the switch happened")
        crashed = program.web_process_pids()

        def crash():
            """The program has taken the crash up: its pane came back in a new web process."""
            for pid in crashed:
                os.kill(pid, signal.SIGKILL)
            return lambda: set(program.web_process_pids()) - set(crashed)
        settled(crash)
        self.assertIsNone(program.process.poll(), "the program runs on")
        self.assertTrue(window.info()["mapped"])
        self.desktop.run("xdotool", "windowactivate", "--sync", window.id, "key", "alt+F4")
        self.assertEqual(program.process.wait(10), 0)

    def test_a_bad_vendor_host_is_refused(self):
        for value in ("bad host", "evil.test/x?y", "a;rm -rf", ""):
            result = subprocess.run([BINARY], env=dict(self.desktop.env, MUSICBOX_VENDOR_HOST=value),
                                    capture_output=True, text=True, timeout=10)
            self.assertEqual(result.returncode, 2, value)
            self.assertIn("MUSICBOX_VENDOR_HOST", result.stderr)

    def test_buttons_and_links_light_up_under_the_pointer(self):
        program = self.start(TracedProgram, one_copy=True)
        window = program.shown_window()
        close = window.control("CloseButton")
        bevel, glyph = part(close, BEVEL_EDGE), part(close, GLYPH)
        text = window.control("BuyDiscLink")  # its caption
        self.desktop.point(5, 5)
        # Painted, the glyph and the caption show; the screen may still be black before that.
        idle = self.desktop.screenshot_when(
            "frame_idle", lambda shot: shot.mean(*glyph)[0] > 20 and shot.mean(*text)[0] > 20)
        self.desktop.point(*centre(close))
        hovered = self.desktop.screenshot_when("close_hovered", lambda shot: shot.mean(*bevel)[0] > 40)
        # The hover image has a bevelled frame where the normal one is black.
        self.assertEqual(idle.mean(*bevel), (0, 0, 0))
        self.assertGreater(hovered.mean(*bevel)[0], 40)
        self.assertGreater(hovered.mean(*glyph)[0], idle.mean(*glyph)[0], "the glyph is brighter")

        def green(shot):
            r, g, b = shot.mean(*text)
            return g > 2 * r and g > 2 * b
        self.desktop.point(*centre(text))
        link = self.desktop.screenshot_when("link_hovered", green)
        self.assertTrue(green(link), f"the text turns green: {link.mean(*text)}")
        r, g, b = idle.mean(*text)
        self.assertTrue(abs(r - g) < 8 and abs(g - b) < 8, f"and is white otherwise: {(r, g, b)}")

    def test_minimise_hides_the_window(self):
        program = self.start(TracedProgram, one_copy=True)
        window = program.shown_window()
        # The window goes into the tray only once the panel's tray shows the icon; before
        # that, minimise keeps it on the taskbar. Wait for the tray to embed it.
        self.assertIsNotNone(wait_for(lambda: program.tray_icon(window), timeout=10),
                             "tint2's tray embeds the icon")
        window.press("MinimizeButton")
        self.assertTrue(wait_for(window.hidden), f"withdrawn, not {window.wm_state()}")
        self.assertFalse(window.minimised())
        self.assertIsNone(program.process.poll())

    def test_maximise_and_restore_lay_the_frame_out_once_each(self):
        program = self.start(TracedProgram)
        window = program.shown_window()
        area = self.desktop.work_area()
        before = len(program.trace())
        window.press("MaximizeButton")
        self.assertTrue(wait_for(lambda: window.geometry() == area), f"{window.geometry()} != {area}")
        settled(program.configure_sentinel(window))  # for configure events still on their way
        layouts = [line for line in program.trace()[before:] if "OnSizeChanged" in line]
        self.assertEqual(layouts, [f"event MainWindow OnSizeChanged {area[2]} {area[3]}"])
        before = len(program.trace())
        window.press("RestoreButton")
        self.assertTrue(wait_for(lambda: window.geometry() == (378, 200, 684, 480)))
        settled(program.configure_sentinel(window))
        layouts = [line for line in program.trace()[before:] if "OnSizeChanged" in line]
        # Restore writes the width, then the height: one layout for each write, none more.
        self.assertEqual(layouts, [f"event MainWindow OnSizeChanged 684 {area[3]}",
                                   "event MainWindow OnSizeChanged 684 480"])

    def test_a_queued_destruction_goes_before_a_due_timer(self):
        program = self.start(TracedProgram, scenario="due-timer")
        self.assertEqual(program.process.wait(20), 0)
        trace = program.trace()
        self.assertIn("input queued-destruction", trace)
        self.assertNotIn("input timer RevealTimer", trace, "the timer ended with the window")
        self.assertIn("exit 0", trace)

    def test_a_minimised_window_shown_again_stays_minimised(self):
        program = self.start(TracedProgram, scenario="show-minimised")
        window = program.find()
        self.assertTrue(program.wait_for_line("step minimised-and-hidden"))
        self.assertTrue(wait_for(window.hidden), f"withdrawn, not {window.wm_state()}")
        program.process.send_signal(signal.SIGUSR1)
        self.assertTrue(program.wait_for_line("step shown-again"))
        self.assertTrue(wait_for(window.minimised), f"minimised, not {window.wm_state()}")
        # Nothing restores it later either: neither the program, which has taken an event
        # since, nor the window manager, which has answered a request since.
        settled(program.configure_sentinel(window))
        settled(self.desktop.window_manager_sentinel)
        self.assertTrue(window.minimised(), f"still minimised, not {window.wm_state()}")

    def test_the_close_button_asks_first(self):
        program = self.start(TracedProgram, one_copy=True)
        window = program.shown_window()
        # Away from the screen's centre, so that a question centred on the screen is told
        # from one centred on the window.
        self.desktop.run("xdotool", "windowmove", "--sync", window.id, "20", "30")
        self.assertTrue(wait_for(lambda: window.geometry()[:2] == (20, 30)), window.geometry())
        window.press("CloseButton")
        dialog = program.find(DIALOG_TITLE)
        self.assertIsNotNone(dialog, "the question shows")
        self.assertTrue(wait_for(lambda: dialog.info()["mapped"]))
        self.assertEqual(dialog.transient_for(), window.id, "the question belongs to the window")
        x, y, width, height = window.geometry()
        dx, dy, dwidth, dheight = dialog.geometry()
        self.assertTrue(abs((dx + dwidth / 2) - (x + width / 2)) <= 30 and
                        abs((dy + dheight / 2) - (y + height / 2)) <= 30,
                        f"centred on the window: {dialog.geometry()} over {window.geometry()}")
        self.desktop.screenshot("close_question")
        self.desktop.run("xdotool", "windowactivate", "--sync", dialog.id, "key", "alt+n")
        self.assertTrue(wait_for(lambda: not (dialog.info() or {}).get("mapped")))
        self.assertIsNone(program.process.poll())
        self.assertTrue(window.info()["mapped"])

        window.press("CloseButton")
        dialog = program.find(DIALOG_TITLE)
        self.assertTrue(wait_for(lambda: (dialog.info() or {}).get("mapped")))
        self.desktop.run("xdotool", "windowactivate", "--sync", dialog.id, "key", "alt+y")
        self.assertEqual(program.process.wait(10), 0)


class MaximiseBesideThePanelTest(unittest.TestCase):
    """Maximise fills what the panel leaves free, wherever the panel is, or the whole screen
    without one; restore goes back to its fixed place."""

    def test_panel_at_the_top_at_the_left_and_none(self):
        # (name, tint2's panel_position or None, the free area expected on the 1024 x 768 screen)
        cases = [("top", "top center horizontal",
                  lambda a: a[0] == 0 and a[1] > 0 and a[2] == 1024 and a[1] + a[3] == 768),
                 ("left", "center left vertical",
                  lambda a: a[0] > 0 and a[1] == 0 and a[0] + a[2] == 1024 and a[3] == 768),
                 ("none", None, lambda a: a == (0, 0, 1024, 768))]
        for name, position, expected_area in cases:
            # Each case's desktop, site and program end before the next case starts.
            with self.subTest(panel=position), contextlib.ExitStack() as case:
                desktop = Desktop(panel=position)
                case.callback(desktop.close)
                site = Site(desktop)
                case.callback(site.stop)
                program = TracedProgram(desktop, site, one_copy=True)
                case.callback(program.stop)
                window = program.shown_window()
                restored = from_right_edge(window.box("CloseButton"), window.geometry()[2])
                area = desktop.work_area()
                self.assertTrue(expected_area(area), f"free area {area}")
                window.press("MaximizeButton")
                self.assertTrue(wait_for(lambda: window.geometry() == area), f"{window.geometry()} != {area}")
                # The close button followed to the right edge of the free area, and is drawn there.
                self.assertEqual(from_right_edge(window.box("CloseButton"), area[2]), restored)
                close = part(window.control("CloseButton"), GLYPH)

                def close_button_drawn(shot):
                    return sum(shot.mean(*close)) > 30
                shot = desktop.screenshot_when("maximised_panel_" + name, close_button_drawn)
                self.assertTrue(close_button_drawn(shot), shot.mean(*close))
                window.press("RestoreButton")
                self.assertTrue(wait_for(lambda: window.geometry() == (378, 200, 684, 480)),
                                f"restored to {window.geometry()}")


if __name__ == "__main__":
    unittest.main(verbosity=2)
