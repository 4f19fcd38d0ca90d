#!/usr/bin/env python3
"""The program without its server, on a real desktop: started while the maker's server is
down, or losing it later, the main pane shows a page of the program's own (not the engine's
white one) and asks for its page again by itself, so that the page comes once the server is
up with nobody touching anything; a server that never answers leaves the frame usable. In a
network of the test's own, the page comes as soon as the desktop says the network is back,
and a network that comes and goes every second does not make the program ask each time.

Environment: MUSICBOX_BINARY, MUSICBOX_TRACED_PROGRAM, MUSICBOX_SCREENSHOTS.
"""
import os
import socket
import subprocess
import sys
import tempfile
import time
import unittest

from desktop import BINARY, DIALOG_TITLE, SOURCE, DesktopTest, Site, TracedProgram, wait_for

MAIN = "/music/yyh/V4.1/index.htm"
TEST = "/music/yyh/test/"
PANE = (-2, 25)  # where the main pane's page begins in the window


def listening(port):
    """Whether a server takes connections on a port of this machine's loopback."""
    with socket.socket() as probe:
        return probe.connect_ex(("127.0.0.1", port)) == 0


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
        return listening(self.port)

    def stop(self):
        if self.held is not None:
            self.held.close()
        if self.process is not None:
            super().stop()


class PrivateNetwork:
    """A network of the test's own (a network namespace): its loopback, and a default route
    through it that the test adds and takes away, as a desktop's network comes and goes
    (GIO's network monitor watches the routes). Programs started with command() live in it
    and see only its loopback, where any port is free."""

    @staticmethod
    def possible():
        return subprocess.run(["unshare", "-n", "true"], capture_output=True).returncode == 0

    def __init__(self, desktop):
        self.holder = desktop.spawn(["unshare", "-n", "sh", "-c", "ip link set lo up && echo up && exec sleep infinity"],
                                    stdout=subprocess.PIPE, text=True)
        up = self.holder.stdout.readline().strip()
        self.holder.stdout.close()
        assert up == "up", "the network is made"

    def command(self, *command):
        return ["nsenter", "-t", str(self.holder.pid), "-n", *command]

    def close(self):
        self.holder.terminate()
        self.holder.wait()

    def connected(self, up):
        subprocess.run(self.command("ip", "route", "add" if up else "del", "default", "dev", "lo"), check=True)

    def listening(self, port):
        return f"127.0.0.1:{port} " in subprocess.run(self.command("ss", "-ltnH"), capture_output=True,
                                                      text=True).stdout


# A server that reads each request and closes the connection without an answer, as a server
# going down does; it logs the time and the path of each request. Each connection has a
# thread of its own: one that the client opened ahead and keeps silent holds up no other.
# Given "hold" after its port and log, it never answers and keeps every connection open until
# it is stopped, as a server that accepts and hangs does.
CLOSER = r"""
import socket, sys, threading, time
server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", int(sys.argv[1])))
server.listen(16)
held = []

def close(connection):
    try:
        request = connection.recv(65536).split(b" ")
    except OSError:  # the client gave up first
        request = []
    with open(sys.argv[2], "a") as log:
        log.write(f"{time.monotonic()} {request[1].decode() if len(request) > 1 else ''}\n")
    if sys.argv[3:] == ["hold"]:
        held.append(connection)
    else:
        connection.close()

while True:
    threading.Thread(target=close, args=(server.accept()[0],), daemon=True).start()
"""


def asked_for(log, path, since=0.0):
    """The times at which a CLOSER server was asked for a path, since a time."""
    if not os.path.exists(log):
        return []
    with open(log) as f:
        found = [line.split() for line in f]
    return [float(at) for at, *asked in found if asked == [path] and float(at) > since]


def inside_page(shot, x, y):
    """Whether the pane of a window at (x, y) shows inside.htm: its red, which no other page
    draws."""
    r, g, b = shot.mean(x + 300, y + 300, 20, 20)
    return r > 150 and g < 90 and b < 90


def plain_page(shot, x, y):
    """Whether the pane shows plain.htm: its link's blue in row 0 on the page's dark blue."""
    r, _, b = shot.mean(x + PANE[0] + 120, y + PANE[1] + 40, 10, 10)
    return b > r + 60 and shot.mean(x + PANE[0] + 500, y + PANE[1] + 250, 10, 10) == (0x20, 0x30, 0x40)


def own_page(shot, x, y):
    """Whether the pane of a window at (x, y) shows the program's page for a server that
    cannot be reached: the frame's dark blue-grey around its link's blue in row 1, where the
    engine's page would be white."""
    r, g, b = shot.mean(x + PANE[0] + 500, y + PANE[1] + 250, 20, 20)
    lr, _, lb = shot.mean(x + PANE[0] + 350, y + PANE[1] + 80, 10, 10)
    return (r, g, b) == (0x10, 0x18, 0x20) and lb > lr + 60


class OfflineStartTest(DesktopTest):
    with_site = False  # each case has a server of its own, or none

    def pane_shows(self, window, name, shows, timeout):
        """Whether shows(shot, x, y) holds for the screen, within a timeout, with (x, y) where
        the window is."""
        x, y = window.geometry()[:2]
        return shows(self.desktop.screenshot_when(name, lambda shot: shows(shot, x, y), timeout), x, y)

    def test_the_main_page_comes_by_itself_once_the_server_is_up(self):
        site = LateSite(TEST + "inside.htm")
        self.addCleanup(site.stop)
        started = time.monotonic()
        program = self.start(site=site)
        window = program.shown_window()
        self.assertTrue(wait_for(lambda: program.web_processes() == 1, timeout=12), "the switch happened")
        self.assertTrue(self.pane_shows(window, "offline_own_page", own_page, timeout=5),
                        "the program's own page, not the engine's")

        time.sleep(max(0.0, started + 10 - time.monotonic()))
        site.start(self.desktop)
        self.assertTrue(self.pane_shows(window, "offline_main_page", inside_page, timeout=10),
                        "the main page comes within 10 s of the server")
        self.assertGreaterEqual(site.requests(MAIN), 1)

    def test_a_page_the_user_goes_to_while_the_server_is_down_comes_once_it_is_back(self):
        site = Site(self.desktop, main_page=TEST + "plain.htm")
        self.addCleanup(site.stop)
        program = self.start(site=site)
        window = program.shown_window()
        self.assertTrue(wait_for(lambda: program.web_processes() == 1, timeout=12), "the switch happened")
        self.assertTrue(self.pane_shows(window, "offline_later_plain_page", plain_page, timeout=10))
        site.stop()

        window.click(PANE[0] + 20 + 100, PANE[1] + 20 + 20)  # row 0: a link to inside.htm
        self.assertTrue(self.pane_shows(window, "offline_later_own_page", own_page, timeout=10),
                        "the program's own page, not the engine's")
        back = LateSite(TEST + "plain.htm", stopped=site)
        self.addCleanup(back.stop)
        back.start(self.desktop)
        self.assertTrue(self.pane_shows(window, "offline_later_page", inside_page, timeout=15),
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
        # The traced program in the program's place, which says where it placed the close button.
        program = self.start(TracedProgram, site=Silent, one_copy=True)
        window = program.find()
        self.assertIsNotNone(window)
        # The start-up fetch gives up after 20 s of silence; then the window shows.
        self.assertTrue(wait_for(lambda: (window.info() or {}).get("mapped"), timeout=40))
        self.assertTrue(wait_for(lambda: program.web_processes() == 1, timeout=12), "the switch happened")
        window.press("CloseButton")
        dialog = program.find(DIALOG_TITLE)
        self.assertIsNotNone(dialog, "the question shows")
        self.assertTrue(wait_for(lambda: (dialog.info() or {}).get("mapped")))
        self.desktop.screenshot("offline_silent_close_question")
        self.desktop.run("xdotool", "windowactivate", "--sync", dialog.id, "key", "alt+y")
        self.assertEqual(program.process.wait(10), 0)

    def test_a_load_the_server_never_answers_is_given_up_at_its_deadline_and_the_page_comes_once_it_does(self):
        with socket.socket() as free:
            free.bind(("127.0.0.1", 0))
            port = free.getsockname()[1]
        log = tempfile.mktemp(prefix="musicbox-held-")
        self.addCleanup(lambda: os.path.exists(log) and os.remove(log))
        held = self.desktop.spawn([sys.executable, "-c", CLOSER, str(port), log, "hold"])
        self.addCleanup(held.kill)

        class Held:
            pass
        Held.port, Held.log = port, log  # as a stopped site, for LateSite below
        self.assertTrue(wait_for(lambda: listening(port)), "the server listens")
        # The traced program in the program's place, which says where it placed the close button.
        program = self.start(TracedProgram, site=Held, one_copy=True)
        window = program.find()
        self.assertIsNotNone(window)
        # The start-up fetch gives up after 20 s of silence; then the window shows.
        self.assertTrue(wait_for(lambda: (window.info() or {}).get("mapped"), timeout=40))
        self.assertTrue(wait_for(lambda: asked_for(log, MAIN)), "the main page is asked for")

        # Its server has not begun to answer 30 s after the load started: the load is given
        # up, as one whose server cannot be reached, and the next attempt goes 5 s later.
        self.assertTrue(self.pane_shows(window, "offline_deadline_own_page", own_page, timeout=45),
                        "the program's own page once the load is given up")
        given_up = time.monotonic()
        self.assertTrue(wait_for(lambda: asked_for(log, MAIN, given_up), timeout=10), "a later attempt")

        # The frame answers while that attempt waits too.
        window.press("CloseButton")
        dialog = program.find(DIALOG_TITLE)
        self.assertIsNotNone(dialog, "the question shows")
        self.assertTrue(wait_for(lambda: (dialog.info() or {}).get("mapped")))
        self.desktop.run("xdotool", "windowactivate", "--sync", dialog.id, "key", "alt+n")
        self.assertTrue(wait_for(lambda: not program.find(DIALOG_TITLE, timeout=0)), "answered")

        # The server answers from now on (the attempt it held fails as it goes): the page comes.
        held.kill()
        held.wait()
        site = LateSite(TEST + "inside.htm", stopped=Held)
        self.addCleanup(site.stop)
        site.start(self.desktop)
        self.assertTrue(self.pane_shows(window, "offline_deadline_main_page", inside_page, timeout=40),
                        "the main page comes by itself")
        self.assertIsNone(program.process.poll())


class NetworkBackTest(DesktopTest):
    PORT = 8080  # free in a network of the test's own
    with_site = False  # the server runs inside the network

    @classmethod
    def setUpClass(cls):
        if not PrivateNetwork.possible():
            raise unittest.SkipTest("no network namespace can be made here (it takes root)")
        super().setUpClass()

    def attempts(self, since=0.0):
        """The times at which the main page was asked for, since a time."""
        return asked_for(self.closed, MAIN, since)

    def test_the_page_comes_when_the_network_is_back_and_a_flapping_network_starts_no_storm(self):
        network = PrivateNetwork(self.desktop)
        self.addCleanup(network.close)
        self.closed = tempfile.mktemp(prefix="musicbox-closed-")
        closer = self.desktop.spawn(network.command(sys.executable, "-c", CLOSER, str(self.PORT), self.closed))
        self.addCleanup(closer.terminate)
        self.assertTrue(wait_for(lambda: network.listening(self.PORT)))

        class Private:
            port = self.PORT
        program = self.start(site=Private, command=network.command(BINARY))
        window = program.shown_window()
        self.assertTrue(wait_for(lambda: program.web_processes() == 1, timeout=12), "the switch happened")
        self.assertTrue(wait_for(lambda: len(self.attempts()) >= 1))

        # The network comes and goes every second for 12 s; the server still fails each
        # attempt. An attempt starts no sooner than 5 s after the one before.
        flapping = time.monotonic()
        while time.monotonic() < flapping + 12:
            network.connected(True)
            time.sleep(0.5)
            network.connected(False)
            time.sleep(0.5)
        during = self.attempts(flapping)
        self.assertLessEqual(len(during), 4, f"attempts while the network flapped: {during}")
        self.assertGreaterEqual(len(during), 2, f"brought forward by the network: {during}")

        # Right after an attempt the server comes back; the waits have grown to 20 s or more,
        # but the desktop says the network is back, and the page comes.
        last = self.attempts()[-1]
        self.assertTrue(wait_for(lambda: self.attempts(last), timeout=65), "another attempt")
        closer.terminate()
        closer.wait()
        site = self.desktop.spawn(network.command(sys.executable, os.path.join(SOURCE, "demo-site/serve.py"),
                                                  str(self.PORT), "", "", TEST + "inside.htm"))
        self.addCleanup(site.terminate)
        self.assertTrue(wait_for(lambda: network.listening(self.PORT)))
        network.connected(True)
        x, y = window.geometry()[:2]
        shot = self.desktop.screenshot_when("offline_network_back", lambda shot: inside_page(shot, x, y), timeout=12)
        self.assertTrue(inside_page(shot, x, y), "the page comes once the network is back")


if __name__ == "__main__":
    unittest.main()