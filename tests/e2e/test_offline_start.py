#!/usr/bin/env python3
"""The program without its server, on a real desktop: started while the maker's server is
down, or losing it later, the main pane shows a page of the program's own (not the engine's
white one) and asks for its page again by itself, so that the page comes once the server is
up with nobody touching anything; a server that never answers leaves the frame usable.

Environment: MUSICBOX_BINARY, MUSICBOX_SCREENSHOTS.
"""
import os
import socket
import sys
import tempfile
import time
import unittest

from desktop import DIALOG_TITLE, SOURCE, Desktop, Program, Site, wait_for

MAIN = "/music/yyh/V4.1/index.htm"
TEST = "/music/yyh/test/"
PANE = (-2, 25)  # where the main pane's page begins in the window


class LateSite(Site):
    """The demo site on a port of its own that is held, bound and never listened on (every
    connection to it is refused, as to a server that is down), until start() serves the site
    there. Given a site that was stopped, the same site again on its port, with its log."""

    def __init__(self, main_page="", stopped=None):
        self.held = None
        if stopped is None:
            self.held = socket.socket()
            self.held.bind(("127.0.0.1", 0))
            self.port = self.held.getsockname()[1]
            self.log = tempfile.mktemp(prefix="musicbox-report-")
        else:
            self.port, self.log = stopped.port, stopped.log
        self.main_page = main_page
        self.process = None

    def start(self, desktop):
        self.stop()
        self.process = desktop.spawn([sys.executable, os.path.join(SOURCE, "demo-site/serve.py"),
                                      str(self.port), self.log, "", self.main_page])
        assert wait_for(self.listening), "the site listens"

    def listening(self):
        with socket.socket() as probe:
            return probe.connect_ex(("127.0.0.1", self.port)) == 0

    def stop(self):
        if self.held is not None:
            self.held.close()
        if self.process is not None:
            super().stop()


def red(colour):
    """inside.htm's red, which only that page draws."""
    r, g, b = colour
    return r > 150 and g < 90 and b < 90


def own_page(shot, x, y):
    """Whether the pane of a window at (x, y) shows the program's page for a server that
    cannot be reached: the frame's dark blue-grey around its link's blue in row 1, where the
    engine's page would be white."""
    r, g, b = shot.mean(x + PANE[0] + 500, y + PANE[1] + 250, 20, 20)
    lr, _, lb = shot.mean(x + PANE[0] + 350, y + PANE[1] + 80, 10, 10)
    return (r, g, b) == (0x10, 0x18, 0x20) and lb > lr + 60


class OfflineStartTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desktop = Desktop()

    @classmethod
    def tearDownClass(cls):
        cls.desktop.close()

    def start(self, site):
        program = Program(self.desktop, site)
        self.addCleanup(program.stop)
        return program

    def pane_shows(self, window, name, shows, timeout):
        x, y = window.geometry()[:2]
        return shows(self.desktop.screenshot_when(name, lambda shot: shows(shot, x, y), timeout), x, y)

    def test_the_main_page_comes_by_itself_once_the_server_is_up(self):
        site = LateSite(TEST + "inside.htm")
        self.addCleanup(site.stop)
        started = time.monotonic()
        program = self.start(site)
        window = program.shown_window()
        self.assertTrue(wait_for(lambda: program.web_processes() == 1, timeout=12), "the switch happened")
        self.assertTrue(self.pane_shows(window, "offline_own_page", own_page, timeout=5),
                        "the program's own page, not the engine's")

        time.sleep(max(0.0, started + 10 - time.monotonic()))
        site.start(self.desktop)

        def main_page(shot, x, y):
            return red(shot.mean(x + 300, y + 300, 20, 20))
        self.assertTrue(self.pane_shows(window, "offline_main_page", main_page, timeout=10),
                        "the main page comes within 10 s of the server")
        self.assertGreaterEqual(site.requests(MAIN), 1)

    def test_a_page_the_user_goes_to_while_the_server_is_down_comes_once_it_is_back(self):
        site = Site(self.desktop, main_page=TEST + "plain.htm")
        self.addCleanup(site.stop)
        program = self.start(site)
        window = program.shown_window()
        self.assertTrue(wait_for(lambda: program.web_processes() == 1, timeout=12), "the switch happened")
        self.assertTrue(wait_for(lambda: site.requests(MAIN) == 1))
        time.sleep(0.8)
        site.stop()

        window.click(PANE[0] + 20 + 100, PANE[1] + 20 + 20)  # row 0: a link to inside.htm
        self.assertTrue(self.pane_shows(window, "offline_later_own_page", own_page, timeout=10),
                        "the program's own page, not the engine's")
        back = LateSite(TEST + "plain.htm", stopped=site)
        self.addCleanup(back.stop)
        back.start(self.desktop)

        def inside(shot, x, y):
            return red(shot.mean(x + 300, y + 300, 20, 20))
        self.assertTrue(self.pane_shows(window, "offline_later_page", inside, timeout=15),
                        "the page the user went to comes by itself")
        self.assertEqual(site.requests(TEST + "inside.htm"), 1)

    def test_a_server_that_never_answers_leaves_the_frame_usable(self):
        # The system completes each connection and nobody ever reads it or answers.
        silent = socket.socket()
        self.addCleanup(silent.close)
        silent.bind(("127.0.0.1", 0))
        silent.listen(64)

        class Silent:
            port = silent.getsockname()[1]
        program = self.start(Silent)
        window = program.find()
        self.assertIsNotNone(window)
        # The start-up fetch gives up after 20 s of silence; then the window shows.
        self.assertTrue(wait_for(lambda: (window.info() or {}).get("mapped"), timeout=40))
        self.assertTrue(wait_for(lambda: program.web_processes() == 1, timeout=12), "the switch happened")
        window.click(658 + 11, 4 + 11)
        dialog = program.find(DIALOG_TITLE)
        self.assertIsNotNone(dialog, "the question shows")
        self.assertTrue(wait_for(lambda: (dialog.info() or {}).get("mapped")))
        self.desktop.screenshot("offline_silent_close_question")
        self.desktop.run("xdotool", "windowactivate", "--sync", dialog.id, "key", "alt+y")
        self.assertEqual(program.process.wait(10), 0)


if __name__ == "__main__":
    unittest.main()
