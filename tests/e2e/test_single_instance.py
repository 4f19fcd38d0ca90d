"""One copy of the program at a time: a start while it runs brings the running copy's window
forward and ends with 0; without a session bus every copy runs alone. The copy is known by
the program's application id, on the bus and on its window, whatever name started it.

The copy shown in the tray is the traced program as one copy on the bus, as the program, so
that it says where it placed its minimise button (see TracedProgram.boxes); the starts after
it are the program's."""
import ctypes
import http.server
import os
import re
import shutil
import subprocess
import tempfile
import threading
import time
import unittest

from desktop import APPLICATION_ID, BINARY, CLIENT_MESSAGE, TITLE, DesktopTest, TracedProgram, XEvent, wait_for

LAUNCH_TOKENS = ["DESKTOP_STARTUP_ID", "XDG_ACTIVATION_TOKEN"]

# A copy that holds the program's name on the bus and answers every question with the bus's
# own "no such service", as a copy whose name is changing hands does; it says "owned" once it
# holds the name. Run by the system's interpreter, which has GLib's bindings.
UNANSWERING_COPY = r"""
import sys
from gi.repository import Gio, GLib
ID = sys.argv[1]
ACTIONS = Gio.DBusNodeInfo.new_for_xml(
    "<node><interface name='org.gtk.Actions'><method name='DescribeAll'>"
    "<arg type='a{s(bgav)}' direction='out'/></method></interface></node>").interfaces[0]

def refuse(connection, sender, path, interface, method, parameters, invocation):
    invocation.return_dbus_error("org.freedesktop.DBus.Error.ServiceUnknown", "changing hands")

def owned(connection, name):
    connection.register_object("/" + ID.replace(".", "/"), ACTIONS, refuse, None, None)
    print("owned", flush=True)

Gio.bus_own_name(Gio.BusType.SESSION, ID, Gio.BusNameOwnerFlags.NONE, None, owned, None)
GLib.MainLoop().run()
"""
SYSTEM_PYTHON = "/usr/bin/python3"


class StartupMessages:
    """The startup-notification messages sent to the root window, as a launcher hears them:
    X11's protocol cuts a text such as 'remove: ID="..."' into 20-byte client messages, the
    first of a text a _NET_STARTUP_INFO_BEGIN, the rest _NET_STARTUP_INFO."""

    PROPERTY_CHANGE_MASK = 1 << 22

    def __init__(self, desktop):
        self.x11 = x11 = ctypes.CDLL("libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        for name in ("XDefaultRootWindow", "XInternAtom"):
            getattr(x11, name).restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XPending.argtypes = [ctypes.c_void_p]
        x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.display = x11.XOpenDisplay(desktop.env["DISPLAY"].encode())
        self.begin = x11.XInternAtom(self.display, b"_NET_STARTUP_INFO_BEGIN", 0)
        self.more = x11.XInternAtom(self.display, b"_NET_STARTUP_INFO", 0)
        x11.XSelectInput(self.display, x11.XDefaultRootWindow(self.display), self.PROPERTY_CHANGE_MASK)
        x11.XSync(self.display, 0)  # listening from here on
        self.partial, self.texts = {}, []

    def read(self):
        """Every complete text so far."""
        event = XEvent()
        while self.x11.XPending(self.display):
            self.x11.XNextEvent(self.display, ctypes.byref(event))
            message = event.xclient  # its data: 20 bytes, aligned as longs
            if message.type != CLIENT_MESSAGE or message.message_type not in (self.begin, self.more):
                continue
            start = b"" if message.message_type == self.begin else self.partial.get(message.window, b"")
            text = start + bytes(message.data)[:20]
            if b"\0" in text:
                self.texts.append(text[:text.index(b"\0")].decode())
                self.partial.pop(message.window, None)
            else:
                self.partial[message.window] = text
        return self.texts

    def close(self):
        self.x11.XCloseDisplay(self.display)


class TricklingSite:
    """A vendor site whose home page comes a byte every second until release() is called: a
    start-up fetch that goes on for as long as the test wants, where the demo site's held
    page ends in the program's 20 seconds of silence. Every other page is missing."""

    def __init__(self):
        released = self.released = threading.Event()
        self.asked = threading.Event()
        asked = self.asked

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                if self.path != "/":
                    self.send_error(404)
                    return
                asked.set()
                self.send_response(200)
                self.end_headers()
                while not released.wait(1.0):
                    self.wfile.write(b" ")
                    self.wfile.flush()

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def release(self):
        self.released.set()

    def stop(self):
        self.released.set()
        self.server.shutdown()
        self.server.server_close()


class SingleInstanceTest(DesktopTest):
    def setUp(self):
        # A bus of each case's own: no copy of another case can be the one that answers.
        self.desktop.start_session_bus()

    def start(self, env=None, site=None, without=(), command=None, traced=False):
        """The program (the traced one in its place if `traced`), started as a launcher without
        startup notification starts it unless `env` gives tokens."""
        without = [name for name in LAUNCH_TOKENS if name not in (env or {})] + list(without)
        if traced:
            return super().start(TracedProgram, site=site, env=env, without=without, one_copy=True)
        return super().start(site=site, env=env, command=command, without=without)

    def start_again(self, env=None):
        """Another start while the program runs: it hands over and ends with 0 at once."""
        again = self.start(env)
        self.assertTrue(wait_for(lambda: again.process.poll() is not None, timeout=5),
                        "the second start ends within a few seconds")
        self.assertEqual(again.process.returncode, 0)

    def start_shown_in_tray(self):
        program = self.start(traced=True)
        window = program.shown_window()
        self.assertIsNotNone(wait_for(lambda: program.tray_icon(window), timeout=20), "in the tray")
        return program, window

    def titled_windows(self):
        """Every window on the screen with the program's title: main windows and tray icons."""
        return set(self.desktop.run("xdotool", "search", "--all", "--name", TITLE).split())

    def active(self, window):
        """Whether the window (an id as xdotool gives it) has the focus."""
        return self.desktop.run("xdotool", "getactivewindow").strip() == window

    def above(self, window, other):
        """Whether the window lies above the other in the window manager's stacking order."""
        stacking = [int(w, 16) for w in
                    re.findall(r"0x[0-9a-f]+", self.desktop.run("xprop", "-root", "_NET_CLIENT_LIST_STACKING"))]
        ids = int(window), int(other)
        return all(i in stacking for i in ids) and stacking.index(ids[0]) > stacking.index(ids[1])

    # --- One copy ---------------------------------------------------------------------------

    def test_a_second_start_brings_the_window_forward_and_ends(self):
        program, window = self.start_shown_in_tray()
        before = self.titled_windows()
        self.assertEqual(len(before), 2, "the window and its tray icon")
        cover = self.desktop.spawn(["xmessage", "-geometry", "800x600+0+0", "another window"])
        self.addCleanup(cover.kill)
        other = wait_for(lambda: self.desktop.run("xdotool", "search", "--classname", "^xmessage$").split())
        self.assertTrue(other, "another window")
        other = other[0]
        self.assertTrue(wait_for(lambda: self.active(other) and self.above(other, window.id)),
                        "the other window has the focus and lies above")

        self.start_again()
        self.assertTrue(wait_for(lambda: self.active(window.id) and self.above(window.id, other)),
                        "the window comes forward")
        self.assertEqual(self.titled_windows(), before, "still one window and one tray icon")
        self.assertIsNone(program.process.poll())

    def test_a_minimised_window_comes_back_in_place_on_a_second_start(self):
        program, window = self.start_shown_in_tray()
        place = window.geometry()
        ways = [("into the tray by its button", lambda: window.press("MinimizeButton"), window.hidden),
                ("onto the taskbar by the window manager",
                 lambda: self.desktop.run("xdotool", "windowminimize", window.id), window.minimised)]
        for name, minimise, minimised in ways:
            with self.subTest(name):
                minimise()
                self.assertTrue(wait_for(minimised), f"minimised, not {window.wm_state()}")
                self.start_again()
                self.assertTrue(wait_for(lambda: window.wm_state() == "Normal" and window.info()["mapped"]),
                                f"back, not {window.wm_state()}")
                self.assertEqual(window.geometry(), place)
                self.assertTrue(wait_for(lambda: self.active(window.id)), "and active")
        self.assertIsNone(program.process.poll())

    def test_a_second_start_while_the_first_is_starting(self):
        # The first copy answers only once its loop runs, after its start-up fetch. That fetch
        # goes on until the second start has waited as long as the bus waits for an answer,
        # and asked again.
        slow = TricklingSite()
        self.addCleanup(slow.stop)
        questions = tempfile.mktemp(prefix="musicbox-bus-")
        self.addCleanup(lambda: os.path.exists(questions) and os.remove(questions))
        with open(questions, "w") as out:
            monitor = self.desktop.spawn(["dbus-monitor", "--session", "type='method_call',member='DescribeAll'"],
                                         stdout=out)
        self.addCleanup(monitor.kill)

        def asked():
            with open(questions) as f:
                return f.read().count("member=DescribeAll")
        first = self.start(site=slow)
        self.assertTrue(slow.asked.wait(10), "the first is in its start-up fetch")
        second = self.start(site=slow)
        self.assertTrue(wait_for(lambda: asked() >= 2, timeout=60, step=0.5), "the second start asks again")
        self.assertIsNone(second.process.poll(), "and waits")
        slow.release()
        self.assertTrue(wait_for(lambda: second.process.poll() is not None, timeout=10))
        self.assertEqual(second.process.returncode, 0)
        first.shown_window()
        self.assertTrue(wait_for(lambda: len(self.titled_windows()) == 2, timeout=20),
                        "one window and one tray icon")
        self.assertIsNone(first.process.poll())

    def test_a_second_start_that_is_not_answered_asks_again_after_pauses(self):
        # The name is held by a copy that answers nothing but "no such service": the start
        # asks again (for up to two minutes), each time after a longer pause, not at once.
        owner = self.desktop.spawn([SYSTEM_PYTHON, "-c", UNANSWERING_COPY, APPLICATION_ID], stdout=subprocess.PIPE,
                                   text=True)
        self.addCleanup(owner.kill)
        self.assertEqual(owner.stdout.readline().strip(), "owned")
        questions = tempfile.mktemp(prefix="musicbox-bus-")
        self.addCleanup(lambda: os.path.exists(questions) and os.remove(questions))
        with open(questions, "w") as out:
            monitor = self.desktop.spawn(["dbus-monitor", "--session"], stdout=out)
        self.addCleanup(monitor.kill)

        def heard():
            with open(questions) as f:
                return f.read()

        def asked():
            return heard().count("member=DescribeAll")
        self.assertTrue(wait_for(lambda: "NameAcquired" in heard()), "dbus-monitor listens")
        second = self.start()
        self.assertTrue(wait_for(lambda: asked() >= 3), "the start asks again")
        time.sleep(3)
        # Pauses of 0.1, 0.2, 0.4, 0.8, 1.6 and 2 s: six questions in the first 3 s, seven by
        # 5 s; without them, thousands.
        self.assertLessEqual(asked(), 8)
        self.assertIsNone(second.process.poll(), "and waits")

        # The name is free: the start takes it and runs.
        owner.kill()
        self.assertIsNotNone(second.find(timeout=20), "the start runs once the name is free")
        self.assertIsNone(second.process.poll())

    def test_the_launchers_token_goes_on_the_window(self):
        program, window = self.start_shown_in_tray()
        listener = StartupMessages(self.desktop)
        self.addCleanup(listener.close)
        # A window in the tray takes the token before it is mapped again, a shown one at once;
        # either way the launcher hears that the start is complete. The program's window is an
        # X11 one, so the X11 id comes first where a launcher gives both.
        cases = [("X11, window shown", {"DESKTOP_STARTUP_ID": "launch-x11-1"}, False, "launch-x11-1"),
                 ("Wayland, window in the tray", {"XDG_ACTIVATION_TOKEN": "launch-wayland-2"}, True,
                  "launch-wayland-2"),
                 ("both, window in the tray", {"DESKTOP_STARTUP_ID": "launch-x11-3",
                                                "XDG_ACTIVATION_TOKEN": "launch-wayland-3"}, True,
                  "launch-x11-3")]
        for name, tokens, in_tray, expected in cases:
            with self.subTest(name):
                if in_tray:
                    window.press("MinimizeButton")
                    self.assertTrue(wait_for(window.hidden))
                self.start_again(tokens)
                self.assertTrue(wait_for(lambda: f'remove: ID="{expected}"' in listener.read()), listener.read())
                self.assertTrue(wait_for(lambda: window.wm_state() == "Normal"))
        self.assertFalse([t for t in listener.read() if "launch-wayland-3" in t], "one token for one start")

    # --- The program's id --------------------------------------------------------------------

    def test_the_bus_and_the_window_know_the_program_by_its_id_whatever_name_started_it(self):
        # A desktop matches a window to its entry (the id's .desktop) by the window's class.
        folder = tempfile.mkdtemp(prefix="musicbox-names-")
        self.addCleanup(shutil.rmtree, folder)
        link, copy = os.path.join(folder, "music-box"), os.path.join(folder, "marovi-musicbox-copy")
        os.symlink(BINARY, link)
        shutil.copy(BINARY, copy)
        for name, command in (("its own file", BINARY), ("a symlink of another name", link),
                              ("a copy of another name", copy)):
            with self.subTest(name):
                program = self.start(command=[command])
                try:
                    window = program.shown_window()
                    self.assertIn(f'WM_CLASS(STRING) = "{APPLICATION_ID}", "{APPLICATION_ID}"',
                                  self.desktop.run("xprop", "-id", window.id, "WM_CLASS"))
                    self.assertEqual(self.id_owner(), program.process.pid, "the id's owner on the bus")
                finally:
                    program.stop()  # the next start is a first copy again
                self.assertTrue(wait_for(lambda: self.id_owner() is None), "the id is free again")

    def id_owner(self):
        """The process that owns the program's id on the session bus, or None."""
        owner = self.desktop.run("gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                                 "/org/freedesktop/DBus", "--method",
                                 "org.freedesktop.DBus.GetConnectionUnixProcessID", APPLICATION_ID)
        found = re.search(r"uint32 (\d+)", owner)
        return int(found.group(1)) if found else None

    # --- No session bus -------------------------------------------------------------------------

    def test_without_a_session_bus_every_copy_runs_alone_and_says_nothing(self):
        # Where the bus's folder does not exist the engine's sandbox cannot start either: each
        # copy says so once (its own test is the web pane's), and nothing about the bus.
        sandbox_notice = "marovi-musicbox: web pages run without the engine's sandbox: "
        cases = [("a bus address that leads nowhere", {"DBUS_SESSION_BUS_ADDRESS": "unix:path=/nonexistent/bus"}, (),
                  2),
                 ("no bus address", {}, ("DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"), 0)]
        for name, env, without, notices in cases:
            with self.subTest(name):
                errors = tempfile.mktemp(prefix="musicbox-stderr-")
                self.addCleanup(lambda path=errors: os.path.exists(path) and os.remove(path))
                command = ["sh", "-c", 'exec "$0" 2>>"$1"', BINARY, errors]
                started = time.monotonic()
                pair = [self.start(env, without=without, command=command) for _ in range(2)]
                windows = [p.shown_window() for p in pair]
                # At once: neither asks a bus (a later start asks one for up to two minutes).
                self.assertLess(time.monotonic() - started, 20, "both windows show at once")
                self.assertNotEqual(windows[0].id, windows[1].id)
                self.assertEqual([p.process.poll() for p in pair], [None, None], "both run")
                for p in pair:
                    p.stop()
                # GLib names the process a message comes from with its id; the program's own
                # messages begin with its name. Its web processes may well say something.
                pids = [f":{p.process.pid})" for p in pair]
                with open(errors) as f:
                    said = [line for line in f if line.startswith("marovi-musicbox") or
                            any(pid in line for pid in pids)]
                notices_said = [line for line in said if line.startswith(sandbox_notice)]
                self.assertEqual(len(notices_said), notices, said)
                self.assertEqual([line for line in said if line not in notices_said], [],
                                 "the program itself says nothing else")


if __name__ == "__main__":
    unittest.main()
