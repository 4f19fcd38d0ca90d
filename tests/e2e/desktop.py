"""A desktop without a display for tests and benchmarks: Xvfb, openbox and a tint2 panel,
the demo site on a port of its own, and screenshots read without ImageMagick's convert.
For the real-window tests also: the program and its windows, the frame's controls by name
where the traced program says it placed them, a base class for the cases that share a
desktop, and settled(), which waits out what must not happen by a later action on the same
way."""
import ctypes
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.append(os.path.join(SOURCE, "resources"))
from draw_skin import png  # noqa: E402  (the one PNG writer)

SHOTS = os.environ.get("MUSICBOX_SCREENSHOTS") or tempfile.mkdtemp(prefix="musicbox-shots-")
os.makedirs(SHOTS, exist_ok=True)
BINARY = os.environ.get("MUSICBOX_BINARY", os.path.join(SOURCE, "build/default/marovi-musicbox"))
TRACED = os.environ.get("MUSICBOX_TRACED_PROGRAM",
                        os.path.join(SOURCE, "build/default/tests/musicbox_traced_program"))
APPLICATION_ID = "org.example.MaroviMusicBox"  # the program's id on the desktop (src/frame/texts.h)
TITLE = "^Marovi音乐盒$"
DIALOG_TITLE = "^Marovi音乐盒消息$"
# The tray menu's entries, in order.
MENU_TEXTS = ["下载最新版音乐盒", "MaroviCD淘宝店", "Marovi电影网", "Marovi潮汕网", "Marovi音乐网", "退出"]

# The frame's controls are named as the program names them (CloseButton, HomeLink, ...); where
# each is, the traced program says (TracedProgram.boxes): the tests keep no layout of their own.
CAPTION_BUTTONS = ("MinimizeButton", "MaximizeButton", "CloseButton")  # as a window not maximised shows them
# Parts of a caption button's images, within its box: the glyph, and the left edge of the
# bevel that the hover image draws (black in the normal one).
GLYPH = (6, 6, 11, 11)
BEVEL_EDGE = (1, 8, 1, 6)


def from_right_edge(box, width):
    """A box in a window `width` pixels wide with its left edge counted from the window's right
    edge: the same at every width for a control that keeps its place from that edge, as the
    caption buttons do."""
    return box[0] - width, box[1], box[2], box[3]


def moved(box, x, y):
    """A box (left, top, width, height) moved by (x, y), such as from a window onto the screen."""
    return box[0] + x, box[1] + y, box[2], box[3]


def part(box, inner):
    """A part of a box, given as a box within it."""
    return moved(inner, box[0], box[1])


def centre(box):
    return box[0] + box[2] // 2, box[1] + box[3] // 2


def near(colour, expected, tolerance=4):
    """Whether a colour (r, g, b) is the one expected, give or take a little in each channel."""
    return all(abs(a - b) <= tolerance for a, b in zip(colour, expected))


def main_page_shows(shot, x, y):
    """Whether the demo site's main page shows in the window whose corner is at (x, y), by
    colours only that page draws: its heading's blue-green band across the top of the pane
    and its body's dark slate below the list. An unpainted pane is black, the welcome page
    blue all over."""
    r, g, b = shot.mean(x + 480, y + 30, 60, 16)
    return g > 70 and b > 70 and r < 60 and near(shot.mean(x + 330, y + 400, 40, 40), (16, 24, 32), 6)


def wait_for(predicate, timeout=10.0, step=0.05):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    return predicate()


def settled(sentinel, timeout=10.0):
    """Waits until what must not happen has had its chance, instead of sleeping for it: a
    sentinel takes a later action on the same way (the same requests, events or calls, to
    the same program, window manager or server) and returns a test of its effect, which
    shows that everything sent that way before it has been handled. The assertions that
    follow are then meaningful. A sentinel whose effect never shows fails the case."""
    effect = sentinel()
    what = (sentinel.__doc__ or sentinel.__name__).strip().splitlines()[0]
    assert wait_for(effect, timeout), f"the sentinel's effect never showed: {what}"


class Desktop:
    """Xvfb, openbox and (unless told otherwise) a tint2 panel with its XEmbed tray, where
    `panel` puts it (tint2's panel_position; None or False for none); a null
    sound device; no session bus unless one is started with start_session_bus(), and no
    sound server unless one is started with start_sound_server()."""

    def __init__(self, panel="bottom center horizontal"):
        self.processes = []
        self.home = tempfile.mkdtemp(prefix="musicbox-home-")
        try:
            self._start(panel)
        except BaseException:
            self.close()  # nothing of a desktop that did not come up stays behind
            raise

    def _start(self, panel):
        read, write = os.pipe()
        self.processes.append(subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        os.close(write)
        with os.fdopen(read) as f:
            display = f.readline().strip()
        self.env = dict(os.environ, DISPLAY=":" + display, NO_AT_BRIDGE="1")
        self.env["HOME"] = self.home
        # On a developer's Wayland session the program would choose the compositor over Xvfb.
        for variable in ("WAYLAND_DISPLAY", "GDK_BACKEND"):
            self.env.pop(variable, None)
        with open(os.path.join(self.home, ".asoundrc"), "w") as f:
            f.write("pcm.!default { type null }\nctl.!default { type hw card 0 }\n")
        # The server answers before anything is started on it. openbox that could not open the
        # display all the same (seen while another server of the same number was still going
        # away) has ended, and is started again.
        assert wait_for(lambda: subprocess.run(["xprop", "-root"], env=self.env, capture_output=True).returncode == 0,
                        timeout=30), "the X server answers"
        window_manager, starts = self.spawn(["openbox"]), 1

        def window_manager_up():
            nonlocal window_manager, starts
            if window_manager.poll() is not None and starts < 3:
                window_manager, starts = self.spawn(["openbox"]), starts + 1
            return "window id" in self.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK")
        # Bounded generously: on a machine busy with other work openbox has taken over 30 s.
        assert wait_for(window_manager_up, timeout=60), "the window manager is up"
        self.env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        if panel:
            # The stock panel, put where the test asks (tint2's panel_position).
            with open("/etc/xdg/tint2/tint2rc") as f:
                config = re.sub(r"(?m)^panel_position = .*$", "panel_position = " + panel, f.read())
            rc = os.path.join(self.home, "tint2rc")
            with open(rc, "w") as f:
                f.write(config)
            self.spawn(["tint2", "-c", rc])
            assert wait_for(lambda: self.work_area() != (0, 0, 1024, 768), timeout=30), "the panel took its place"

    def start_session_bus(self):
        """A private session bus for the programs started from here on."""
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                               env=self.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.processes.append(bus)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
        return bus

    def start_sound_server(self):
        """A sound server of the desktop's own (PulseAudio) for the programs started from here
        on, its only sink a null one that takes the sound at a sound card's pace (the null
        ALSA device takes it as fast as it comes). Its socket is where clients, and the
        engine's sandbox, look for it: pulse/native in a runtime folder of the desktop's own.
        The world outside's sound settings (PULSE_SERVER and the like) stay out, and nothing
        is started behind the test's back (no autospawn). It runs as whoever runs the tests;
        run as root it warns that it is meant for users, and serves all the same."""
        runtime = os.path.join(self.home, "run")
        os.mkdir(runtime, 0o700)
        client = os.path.join(self.home, "pulse-client.conf")
        with open(client, "w") as f:
            f.write("autospawn = no\n")
        script = os.path.join(self.home, "pulse-server.pa")
        with open(script, "w") as f:
            # Anyone who reaches the socket, in a folder only the test's user can enter, is
            # served: no cookie to find, inside the engine's sandbox or out.
            f.write("load-module module-native-protocol-unix auth-anonymous=1\n"
                    "load-module module-null-sink sink_name=speakers\n")
        for name in [name for name in self.env if name.startswith("PULSE_")]:
            del self.env[name]
        self.env.update(XDG_RUNTIME_DIR=runtime, PULSE_CLIENTCONFIG=client)
        # Off the display and every bus: the server has nothing to do with either.
        server_env = {name: value for name, value in self.env.items()
                      if name not in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS")}
        server = subprocess.Popen(["pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n", "-F", script,
                                   "--use-pid-file=no", "--realtime=no", "--high-priority=no",
                                   "--log-target=stderr"],
                                  env=server_env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append(server)
        assert wait_for(lambda: server.poll() is None and subprocess.run(
            ["pactl", "info"], env=self.env, capture_output=True).returncode == 0, timeout=30), \
            "the sound server answers"
        return server

    def sink_inputs(self):
        """The streams playing on the desktop's sound server (start_sound_server), as pactl
        lists them: each its fields by name ("Corked": "no", ...) with its properties, such
        as application.name, in "Properties". (pactl's JSON gives "(null)" for a value
        that is not ASCII.)"""
        listing = subprocess.run(["pactl", "list", "sink-inputs"], env=dict(self.env, LC_ALL="C.UTF-8"),
                                 capture_output=True, encoding="utf-8", errors="replace").stdout
        streams = []
        for line in listing.splitlines():
            if line.startswith("Sink Input #"):
                streams.append({"Index": line[len("Sink Input #"):], "Properties": {}})
            elif streams and line.startswith("\t\t") and " = " in line:
                key, _, value = line.strip().partition(" = ")
                streams[-1]["Properties"][key] = value[1:-1] if value.startswith('"') else value
            elif streams and line.startswith("\t") and ": " in line:
                key, _, value = line.strip().partition(": ")
                streams[-1][key] = value
        return streams

    def spawn(self, command, **kwargs):
        kwargs.setdefault("stdout", subprocess.DEVNULL)
        process = subprocess.Popen(command, env=self.env, stderr=subprocess.DEVNULL, **kwargs)
        self.processes.append(process)
        return process

    def run(self, *command):
        return subprocess.run(command, env=self.env, capture_output=True, text=True).stdout

    def run_with(self, env, *command):
        """A command with some variables of the environment changed."""
        return subprocess.run(command, env=dict(self.env, **env), capture_output=True, text=True).stdout

    def drag(self, start, end, steps=10, pressed=None, arrived=None):
        """A left-button drag with the real pointer, in small steps. As a user's hand waits
        for the screen: with `pressed`, the pointer moves only once the program has taken
        the press; with `arrived`, the button is let go only once the window has followed
        (or 5 seconds have passed), however slowly a loaded machine answers."""
        self.run("xdotool", "mousemove", str(start[0]), str(start[1]), "mousedown", "1")
        if pressed:
            wait_for(pressed, timeout=5)
        for step in range(1, steps + 1):
            self.run("xdotool", "mousemove", str(start[0] + (end[0] - start[0]) * step // steps),
                     str(start[1] + (end[1] - start[1]) * step // steps))
            time.sleep(0.03)
        if arrived:
            wait_for(arrived, timeout=5)
        self.run("xdotool", "mouseup", "1")

    def click(self, x, y, button=1):
        """A click at a point of the screen, with the left button unless told."""
        self.run("xdotool", "mousemove", str(x), str(y), "click", str(button))

    def point(self, x, y):
        """The pointer moved to a point of the screen."""
        self.run("xdotool", "mousemove", str(x), str(y))

    def work_area(self):
        numbers = re.findall(r"\d+", self.run("xprop", "-root", "_NET_WORKAREA").split("=")[-1])
        return tuple(int(n) for n in numbers[:4]) if len(numbers) >= 4 else (0, 0, 1024, 768)

    def xlib(self):
        """The X library, with the signatures of what the tests call, and a connection of the
        test's own to the display."""
        if not hasattr(self, "_display"):
            x11 = load_xlib()
            self._x11 = x11
            self._display = x11.XOpenDisplay(self.env["DISPLAY"].encode())
        return self._x11, self._display

    def cursor_name(self):
        """The name of the pointer's shape now (XFixes), such as "ew-resize"."""
        x11, display = self.xlib()
        if not hasattr(self, "_xfixes"):
            self._xfixes = ctypes.CDLL("libXfixes.so.3")
            self._xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(CursorImage)
            self._xfixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
        image = self._xfixes.XFixesGetCursorImage(display)
        name = image.contents.name.decode() if image and image.contents.name else ""
        x11.XFree(image)
        return name

    def selection_owner(self, name):
        """The window that owns a selection, such as a tray's _NET_SYSTEM_TRAY_S0, or 0."""
        x11, display = self.xlib()
        return x11.XGetSelectionOwner(display, x11.XInternAtom(display, name.encode(), False))

    def window_manager_sentinel(self):
        """The window manager has handled what it was asked before.

        A sentinel (see settled): the window manager is asked for the frame extents of a
        window of the test's own, never shown, and answers by setting them on it."""
        x11, display = self.xlib()
        window = x11.XCreateSimpleWindow(display, x11.XDefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0)
        event = XEvent()
        event.xclient.type = CLIENT_MESSAGE
        event.xclient.window = window
        event.xclient.message_type = x11.XInternAtom(display, b"_NET_REQUEST_FRAME_EXTENTS", False)
        event.xclient.format = 32
        x11.XSendEvent(display, x11.XDefaultRootWindow(display), False,
                       SUBSTRUCTURE_REDIRECT_MASK | SUBSTRUCTURE_NOTIFY_MASK, ctypes.byref(event))
        x11.XFlush(display)
        return lambda: "=" in self.run("xprop", "-id", str(window), "_NET_FRAME_EXTENTS")

    def screenshot(self, name):
        """The whole screen, kept as a PNG in the screenshot folder to look at."""
        return self.screenshot_when(name, lambda shot: True, timeout=0)

    def screenshot_when(self, name, shows, timeout=5.0):
        """The screen once shows(shot) holds, or as it is at the timeout: the program paints on
        a frame of its own after whatever the test did, later on a slow machine. Kept like
        screenshot(); the caller asserts on what it returns."""
        last = None

        def taken():
            nonlocal last
            last = self.grab()
            return shows(last)
        wait_for(taken, timeout, step=0.1)
        last.save(os.path.join(SHOTS, name + ".png"))
        return last

    def grab(self):
        """The whole screen as it is now, not kept."""
        return Screenshot(subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"],
                                         env=self.env, capture_output=True).stdout)

    def close(self):
        if getattr(self, "_display", None):
            self._x11.XCloseDisplay(self._display)
        for process in reversed(self.processes):
            process.terminate()
        for process in self.processes:
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                process.kill()
        shutil.rmtree(self.home, ignore_errors=True)


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", XClientMessageEvent), ("pad", ctypes.c_long * 24)]


CLIENT_MESSAGE = 33
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
SUBSTRUCTURE_REDIRECT_MASK = 1 << 20
XLIB_FUNCTIONS = [
    ("XOpenDisplay", ctypes.c_void_p, [ctypes.c_char_p]),
    ("XCloseDisplay", ctypes.c_int, [ctypes.c_void_p]),
    ("XFree", ctypes.c_int, [ctypes.c_void_p]),
    ("XFlush", ctypes.c_int, [ctypes.c_void_p]),
    ("XDefaultRootWindow", ctypes.c_ulong, [ctypes.c_void_p]),
    ("XInternAtom", ctypes.c_ulong, [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]),
    ("XGetSelectionOwner", ctypes.c_ulong, [ctypes.c_void_p, ctypes.c_ulong]),
    ("XCreateSimpleWindow", ctypes.c_ulong, [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                             ctypes.c_uint, ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong,
                                             ctypes.c_ulong]),
    ("XSendEvent", ctypes.c_int, [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                  ctypes.POINTER(XEvent)]),
    ("XGetImage", ctypes.c_void_p, [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                    ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]),
    ("XGetPixel", ctypes.c_ulong, [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]),
    ("XDestroyImage", ctypes.c_int, [ctypes.c_void_p]),
    ("XSetWindowBackground", ctypes.c_int, [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong]),
    ("XClearWindow", ctypes.c_int, [ctypes.c_void_p, ctypes.c_ulong]),
]


def load_xlib():
    """The X library, with the signatures of what the tests call (XLIB_FUNCTIONS)."""
    x11 = ctypes.CDLL("libX11.so.6")
    for name, result, arguments in XLIB_FUNCTIONS:
        getattr(x11, name).restype = result
        getattr(x11, name).argtypes = arguments
    return x11


class CursorImage(ctypes.Structure):
    """XFixesCursorImage (XFixes 2 and later)."""
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort),
                ("height", ctypes.c_ushort), ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                ("cursor_serial", ctypes.c_ulong), ("pixels", ctypes.POINTER(ctypes.c_ulong)),
                ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]


class Screenshot:
    def __init__(self, ppm):
        fields = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", ppm)
        self.width, self.height = int(fields.group(1)), int(fields.group(2))
        assert int(fields.group(3)) == 255, "8 bits a channel"
        self.pixels = ppm[fields.end():]

    def mean(self, x, y, width, height):
        """Mean colour of a region, as (r, g, b) in 0..255."""
        total = [0, 0, 0]
        for row in range(y, y + height):
            start = (row * self.width + x) * 3
            line = self.pixels[start:start + width * 3]
            for channel in range(3):
                total[channel] += sum(line[channel::3])
        return tuple(t // (width * height) for t in total)

    def save(self, path):
        """As a PNG file, written by the skin's PNG writer."""
        line = self.width * 3
        rows = [[self.pixels[start:start + 3] for start in range(r * line, (r + 1) * line, 3)]
                for r in range(self.height)]
        with open(path, "wb") as f:
            f.write(png(rows))


class Site:
    """The demo site on a port of its own, with a log of what the pages report."""

    def __init__(self, desktop, hold_home_page=False, main_page="", hold_welcome_page=False):
        """With hold_home_page, the home page (the program's start-up fetch) is answered only
        once release_home_page() is called; with hold_welcome_page, the welcome page."""
        self.log = tempfile.mktemp(prefix="musicbox-report-")
        # The server takes a port the system picks and says which, once it listens.
        self.process = desktop.spawn([sys.executable, os.path.join(SOURCE, "demo-site/serve.py"),
                                      "0", self.log,
                                      "held" if hold_home_page else "held-welcome" if hold_welcome_page else "",
                                      main_page],
                                     stdout=subprocess.PIPE, text=True)
        self.port = int(self.process.stdout.readline())

    def release_home_page(self):
        """Answers the page held (the home page or the welcome page)."""
        urllib.request.urlopen(f"http://127.0.0.1:{self.port}/release-home-page", timeout=5).close()

    def fetching_home_page(self):
        """Whether the home page has been asked for (and, if held, is waiting)."""
        return self.requests("/") > 0

    def reports(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log, encoding="utf-8") as f:
            return f.read().split()

    def requests(self, path):
        """How many times the server was asked for a path (with its query)."""
        return self.reports().count("get=" + path)

    def audio_positions(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log) as f:
            return [float(m.group(1)) for m in re.finditer(r"audio=([\d.]+)&paused=false", f.read())]

    def stop(self):
        self.process.terminate()
        self.process.wait()


class UrlRecorder:
    """A world of the test's own, whatever the machine has installed: XDG data, config and
    cache folders and a download folder, and a recorder as the desktop's only application,
    the default handler for the content types and URL schemes it is given (by default http
    URLs and HTML documents). The system's application folders and its mimeapps.list files
    are out of sight; of the system's data only what GIO and the toolkit's dialogs need
    stays in: the MIME database, the settings schemas and the icons."""

    SYSTEM_DATA = ["mime", "glib-2.0", "icons"]

    def __init__(self, types=("x-scheme-handler/http", "text/html")):
        self.root = tempfile.mkdtemp(prefix="musicbox-xdg-")
        self.log = os.path.join(self.root, "opened.log")
        script = os.path.join(self.root, "record-url")
        with open(script, "w") as f:
            f.write(f'#!/bin/sh\nprintf "%s\\n" "$@" >> "{self.log}"\n')
        os.chmod(script, 0o755)
        self.data = os.path.join(self.root, "data")
        self.cache = os.path.join(self.root, "cache")
        self.downloads = os.path.join(self.root, "Downloads")
        applications = os.path.join(self.data, "applications")
        config = os.path.join(self.root, "config")
        system_data = os.path.join(self.root, "system-data")
        system_config = os.path.join(self.root, "system-config")
        for folder in (applications, config, self.downloads, system_data, system_config):
            os.makedirs(folder)
        with open(os.path.join(applications, "url-recorder.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=URL recorder\n"
                    f"Exec={script} %u\nMimeType={';'.join(types)};\n")
        with open(os.path.join(config, "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\n" + "".join(f"{kind}=url-recorder.desktop\n" for kind in types))
        with open(os.path.join(config, "user-dirs.dirs"), "w") as f:
            f.write(f'XDG_DOWNLOAD_DIR="{self.downloads}"\n')
        for name in self.SYSTEM_DATA:
            if os.path.exists(os.path.join("/usr/share", name)):
                os.symlink(os.path.join("/usr/share", name), os.path.join(system_data, name))
        self.env = {"XDG_DATA_HOME": self.data, "XDG_CONFIG_HOME": config, "XDG_CACHE_HOME": self.cache,
                    "XDG_DATA_DIRS": system_data, "XDG_CONFIG_DIRS": system_config,
                    "XDG_CURRENT_DESKTOP": "", "DESKTOP_SESSION": ""}

    def opened(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log) as f:
            return f.read().split()

    def handlers(self, desktop, kind):
        """The applications GIO offers for a content type in this world."""
        return desktop.run_with(dict(self.env, LC_ALL="C"), "gio", "mime", kind)


class Window:
    def __init__(self, desktop, wid, program=None):
        """A window of the desktop; of `program` (a Program) if given, which says where the
        frame's controls are in it."""
        self.desktop, self.id, self.program = desktop, wid, program

    def info(self):
        out = self.desktop.run("xwininfo", "-id", self.id)
        value = lambda key: re.search(key + r":\s+(\S+)", out)
        if not value("Absolute upper-left X"):
            return None
        return {"x": int(value("Absolute upper-left X").group(1)), "y": int(value("Absolute upper-left Y").group(1)),
                "width": int(value("Width").group(1)), "height": int(value("Height").group(1)),
                "mapped": value("Map State").group(1) == "IsViewable"}

    def geometry(self):
        i = self.info()
        return (i["x"], i["y"], i["width"], i["height"])

    def click(self, x, y, button=1):
        """A click at a point of the window, with the left button unless told."""
        i = self.info()
        self.desktop.click(i["x"] + x, i["y"] + y, button)

    def box(self, name):
        """Where a control of the frame is in the window, as (left, top, width, height): where
        the program placed it for the window's size now (see TracedProgram.boxes)."""
        return self._box(name, self.info())

    def control(self, name):
        """Where a control of the frame is on the screen: its box (see box) on the window's
        place now."""
        i = self.info()
        return moved(self._box(name, i), i["x"], i["y"])

    def _box(self, name, info):
        assert self.program is not None, "a window of a program"
        return self.program.laid_out(info["width"], info["height"])[name]

    def press(self, name, button=1):
        """A click on the middle of a control of the frame."""
        self.desktop.click(*centre(self.control(name)), button)

    def wm_state(self):
        """The window manager's word for the window (ICCCM WM_STATE): "Normal", "Iconic",
        or "Withdrawn" (also when the property is gone, as it is for an unmanaged window)."""
        found = re.search(r"window state: (\w+)", self.desktop.run("xprop", "-id", self.id, "WM_STATE"))
        return found.group(1) if found else "Withdrawn"

    def net_wm_state(self):
        """The EWMH states the window manager has set, such as _NET_WM_STATE_HIDDEN."""
        return set(re.findall(r"_NET_WM_STATE_\w+", self.desktop.run("xprop", "-id", self.id, "_NET_WM_STATE")))

    def hidden(self):
        """Withdrawn, as the minimise button leaves the window when a tray shows its icon:
        not mapped and no longer managed (no taskbar button)."""
        info = self.info()
        return info is not None and not info["mapped"] and self.wm_state() == "Withdrawn"

    def minimised(self):
        """Iconic: minimised by the window manager, with its taskbar button."""
        return self.wm_state() == "Iconic" and "_NET_WM_STATE_HIDDEN" in self.net_wm_state()

    def transient_for(self):
        """The id of the window this one is transient for (a dialog's owner), or None."""
        out = self.desktop.run("xprop", "-id", self.id, "WM_TRANSIENT_FOR")
        found = re.search(r"window id # (0x[0-9a-f]+)", out)
        return str(int(found.group(1), 16)) if found else None

    def popup_menu(self):
        """Whether the window is a popup menu: typed so, or placed by the program itself
        (override-redirect), as the toolkit's menus are."""
        kind = self.desktop.run("xprop", "-id", self.id, "_NET_WM_WINDOW_TYPE")
        return "_NET_WM_WINDOW_TYPE_POPUP_MENU" in kind or \
            "override-redirect" in self.desktop.run("xwininfo", "-id", self.id, "-wm").lower()


def main_window(desktop, pid, title=TITLE, shown_only=False, program=None):
    """The window of a process with this title, or None (a window of `program`, if given:
    see Window). Its tray icon in an XEmbed tray bears the same title and may come first: a
    window with _XEMBED_INFO, or one no larger than a tray icon (64 pixels a side, in case it
    is found before it is embedded), is passed over."""
    shown = ["--onlyvisible"] if shown_only else []
    for wid in desktop.run("xdotool", "search", "--all", *shown, "--pid", str(pid), "--name", title).split():
        if "_XEMBED_INFO(" in desktop.run("xprop", "-id", wid, "_XEMBED_INFO"):
            continue
        info = Window(desktop, wid).info()
        if info and (info["width"] > 64 or info["height"] > 64):
            return Window(desktop, wid, program)
    return None


def check_sanitizer_logs(pid, folder=None):
    """Under the e2e-sanitize preset, what AddressSanitizer or UndefinedBehaviorSanitizer
    found in a run of the program (logs named after its process id, in `folder` or the
    preset's) fails the test."""
    folder = folder or os.environ.get("MUSICBOX_SANITIZER_LOGS")
    if not folder or not os.path.isdir(folder):
        return
    found = [os.path.join(folder, name) for name in os.listdir(folder) if name.endswith(f".{pid}")]
    reports = []
    for path in found:
        with open(path, errors="replace") as f:
            reports.append(f.read())
    assert not reports, "sanitizer report:\n" + "\n".join(reports)


class Program:
    def __init__(self, desktop, site, env=None, command=None, stdout=subprocess.DEVNULL, without=()):
        """`env` adds to the desktop's environment; `without` names variables to leave out;
        `command` runs another build of the program (such as the traced one)."""
        self.desktop = desktop
        env = dict(desktop.env, MUSICBOX_VENDOR_HOST=f"127.0.0.1:{site.port}", **(env or {}))
        for name in without:
            env.pop(name, None)
        self.process = subprocess.Popen(command or [BINARY], env=env, stdout=stdout,
                                        stderr=subprocess.DEVNULL)

    def find(self, title=TITLE, timeout=10.0):
        """The program's window with this title (see main_window)."""
        return wait_for(lambda: main_window(self.desktop, self.process.pid, title, program=self), timeout=timeout,
                        step=0.02)

    def shown_window(self):
        window = self.find()
        assert window is not None, "no window"
        assert wait_for(lambda: (window.info() or {}).get("mapped")), "the window never showed"
        return window

    def windows(self, title=None, transient_for=None, shown=True):
        """The program's windows, named or not, or those whose title matches `title` (a
        pattern); shown ones only unless told; with `transient_for` (a Window), only the
        ones transient for it, such as its dialogs."""
        shown_only = ["--onlyvisible"] if shown else []
        named = ["--name", title] if title is not None else []
        found = [Window(self.desktop, wid, self) for wid in self.desktop.run(
            "xdotool", "search", "--all", *shown_only, "--pid", str(self.process.pid), *named).split()]
        return [w for w in found if transient_for is None or w.transient_for() == transient_for.id]

    def popup_menus(self):
        """Where the program's shown popup menus are, as (x, y) of their top-left corners."""
        found = []
        for window in self.windows():
            if window.popup_menu():
                info = window.info()
                if info and info["mapped"]:
                    found.append((info["x"], info["y"]))
        return found

    def tray_icon(self, window):
        """The centre of the program's XEmbed tray icon once a tray has embedded it (its
        small mapped window other than the main window), else None."""
        for icon in self.windows():
            info = icon.info()
            if icon.id != window.id and info and info["width"] <= 64 and info["height"] <= 64:
                return info["x"] + info["width"] // 2, info["y"] + info["height"] // 2
        return None

    def web_process_pids(self):
        """The program's web processes: its descendants that run the engine's web process
        (wherever they stand below it: a launcher of the engine's may stand between). A web
        process's own child bears its name until it runs a program of its own (a helper the
        page's media starts, forked and not yet executed): it is not one more web process."""
        named = [pid for pid in descendants(self.process.pid)
                 if process_name(pid) == "WebKitWebProces"]  # the kernel keeps 15 characters
        return [pid for pid in named if parent_pid(pid) not in named]

    def web_processes(self):
        return len(self.web_process_pids())

    def laid_out(self, width, height):
        """Where the frame's controls are: the program itself does not say (see
        TracedProgram.laid_out)."""
        raise AssertionError("only the traced program says where it placed its controls: start TracedProgram")

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        check_sanitizer_logs(self.process.pid)


def process_name(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return None


def parent_pid(pid):
    """The process's parent, or None once it has gone."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return int(f.read().rsplit(")", 1)[1].split()[1])
    except (OSError, IndexError, ValueError):
        return None


def descendants(pid):
    """Every process below pid, children first."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        parent = parent_pid(entry)
        if parent is not None:
            children.setdefault(parent, []).append(int(entry))
    found, waiting = [], [pid]
    while waiting:
        for child in children.get(waiting.pop(0), []):
            found.append(child)
            waiting.append(child)
    return found


class DesktopTest(unittest.TestCase):
    """Cases that share one desktop, started once for the class: a panel where `panel` puts it
    (see Desktop), a private session bus if `session_bus`, a sound server of its own if
    `sound_server`, and the demo site unless
    `with_site` is false. What a case starts with start() or start_site() ends with the case."""

    panel = "bottom center horizontal"
    session_bus = False
    sound_server = False
    with_site = True

    @classmethod
    def make_desktop(cls):
        """The class's desktop; other kinds of desktop (Wayland, XFCE, GNOME) say their own."""
        return Desktop(panel=cls.panel)

    @classmethod
    def setUpClass(cls):
        cls.desktop = cls.make_desktop()
        cls.addClassCleanup(cls.desktop.close)
        if cls.session_bus:
            cls.desktop.start_session_bus()
        if cls.sound_server:
            cls.desktop.start_sound_server()
        if cls.with_site:
            cls.site = Site(cls.desktop)
            cls.addClassCleanup(cls.site.stop)

    def start(self, kind=Program, site=None, **kwargs):
        """The program (or the `kind` of program given, such as TracedProgram) against the
        class's site or the one given; `kwargs` go to its constructor."""
        program = kind(self.desktop, site or self.site, **kwargs)
        self.addCleanup(program.stop)
        return program

    def start_site(self, **kwargs):
        """A site of the case's own (see Site)."""
        site = Site(self.desktop, **kwargs)
        self.addCleanup(site.stop)
        return site


class TracedProgram(Program):
    """The program with a trace of what reaches its host (tests/support/traced_program.cpp),
    optionally running one of its scenarios instead of the program's own bindings. It runs
    beside any copy already running on the session bus, unless `one_copy`: then, as the
    program does, it hands over to such a copy, and a later start hands over to it. `binary`
    runs another build of it."""

    def __init__(self, desktop, site, scenario=None, env=None, without=(), one_copy=False, binary=TRACED):
        super().__init__(desktop, site, env, [binary] + (["--one-copy"] if one_copy else []) +
                         ([scenario] if scenario else []), stdout=subprocess.PIPE, without=without)
        os.set_blocking(self.process.stdout.fileno(), False)
        self.lines = []
        self._partial = b""

    def trace(self):
        """Every line of the trace so far."""
        chunk = self.process.stdout.read()
        if chunk:
            data = self._partial + chunk
            *complete, self._partial = data.split(b"\n")
            self.lines += [line.decode() for line in complete]
        return self.lines

    def configure_sentinel(self, window):
        """A sentinel (see settled) for the configure events on their way to the program:
        the window is asked to move to where it is, which the window manager answers with a
        configure event of its own, traced after every one before it."""
        def configure_echo():
            """The window manager's answer to a move to where the window is reaches the program."""
            seen = len(self.lines_starting("input geometry "))
            x, y = window.geometry()[:2]
            self.desktop.run("xdotool", "windowmove", window.id, str(x), str(y))
            return lambda: len(self.lines_starting("input geometry ")) > seen
        return configure_echo

    def wait_for_line(self, line, timeout=10.0):
        return wait_for(lambda: line in self.trace(), timeout=timeout)

    def lines_starting(self, prefix):
        return [line for line in self.trace() if line.startswith(prefix)]

    def boxes(self, width, height, timeout=10.0):
        """Where the program placed the frame's controls, by name, as (left, top, width, height)
        in the window: the trace's boxes lines taken together, once the last of them is for a
        window of this size (in the program's model); None if it is not within the timeout."""
        def laid_out():
            size, found = None, {}
            for line in self.lines_starting("boxes "):
                words = line.split()
                size = int(words[1]), int(words[2])
                for at in range(3, len(words), 5):
                    found[words[at]] = tuple(int(n) for n in words[at + 1:at + 5])
            return found if size == (width, height) else None
        return wait_for(laid_out, timeout)

    def laid_out(self, width, height):
        """Where the program placed the frame's controls for a window of this size (see
        boxes); fails the case if its last layout is not for that size within 10 seconds."""
        boxes = self.boxes(width, height)
        assert boxes is not None, f"the program laid its frame out for a window of {width} x {height}: " \
                                  f"{self.lines_starting('boxes ')[-1:]}"
        return boxes
