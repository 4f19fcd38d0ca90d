"""GNOME for the tests, two ways.

GnomeDesktop: GNOME Shell as a Wayland compositor on its headless backend (one virtual
monitor, no X server), with the AppIndicator extension, a StatusNotifierItem host that
draws an item's icon in the top bar and its menu from what the item publishes over
com.canonical.dbusmenu. Like the sway desktop (see wayland_desktop.py) it runs as an
unprivileged user with a runtime folder and a session bus of its own; a second private bus
stands for the system bus, where the shell finds none of the system's services (and does
not take the machine's own).

The shell is looked at and driven through itself: an extension of the tests' own turns the
shell's unsafe mode on, which opens org.gnome.Shell.Eval (the windows as mutter has them,
the work area) and the screenshot interface to the tests. The pointer is a virtual input
device of the shell's seat, so that a click goes where a user's would: through the shell's
own handling to the window under it.

MutterX11Desktop: the X test desktop (Xvfb, tint2 at the top) with mutter as its window
manager in place of openbox."""
import ast
import json
import os
import re
import subprocess
import tempfile

from desktop import Desktop, Screenshot, wait_for
from wayland_desktop import USER, WaylandDesktop, WaylandProgram

SCREEN = (1280, 800)
INDICATORS_EXTENSION = "ubuntu-appindicators@ubuntu.com"
TEST_EXTENSION = "musicbox-tests@marovi"
# The tests' extension opens the shell to the tests: Eval and the screenshot interface answer
# any caller. Shells before 45 load an extension as a script of functions, from 45 on as a
# module whose default export is the extension's class.
TEST_EXTENSION_SCRIPTS = {
    "script": """\
function init() {}
function enable() { global.context.unsafe_mode = true; }
function disable() { global.context.unsafe_mode = false; }
""",
    "module": """\
import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';
export default class TestsView extends Extension {
    enable() { global.context.unsafe_mode = true; }
    disable() { global.context.unsafe_mode = false; }
}
""",
}


def shell_major_version():
    """The installed GNOME Shell's major version ("GNOME Shell 48.4" gives 48)."""
    out = subprocess.run(["gnome-shell", "--version"], capture_output=True, text=True, check=True).stdout
    return int(re.search(r"(\d+)\.", out).group(1))
# The shell's windows, each as the tests look at them (see GnomeDesktop.windows).
WINDOWS_SCRIPT = """
const stacking = global.display.sort_windows_by_stacking(global.display.list_all_windows());
global.get_window_actors().map(actor => actor.meta_window).map(w => {
    const r = w.get_frame_rect(), parent = w.get_transient_for();
    return {title: w.get_title(), pid: w.get_pid(), x: r.x, y: r.y, width: r.width, height: r.height,
            minimized: w.minimized, focused: w.has_focus(), maximized: w.get_maximized() === 3,
            wayland: w.get_client_type() === 0, parent: parent ? parent.get_title() : null,
            stacking: stacking.indexOf(w), top: stacking.length - 1};
})
"""
POINTER_SCRIPT = """
const {Clutter, GLib} = imports.gi;
if (!global.musicboxPointer)
    global.musicboxPointer = Clutter.get_default_backend().get_default_seat()
        .create_virtual_device(Clutter.InputDeviceType.POINTER_DEVICE);
const pointer = global.musicboxPointer, now = GLib.get_monotonic_time();
"""


class GnomeDesktop(WaylandDesktop):
    """gnome-shell (headless, Wayland, a 1280 x 800 virtual monitor) with the AppIndicator
    extension, all run as USER; the session's settings in a dconf database of its own."""

    def _start(self, scale):
        extension = os.path.join(self.home, ".local/share/gnome-shell/extensions", TEST_EXTENSION)
        os.makedirs(extension)
        version = shell_major_version()
        with open(os.path.join(extension, "metadata.json"), "w") as f:
            json.dump({"uuid": TEST_EXTENSION, "name": "The tests' view of the shell",
                       "description": "Unsafe mode for the tests", "shell-version": [str(version)]}, f)
        with open(os.path.join(extension, "extension.js"), "w") as f:
            f.write(TEST_EXTENSION_SCRIPTS["module" if version >= 45 else "script"])
        self.install_program_entry()
        subprocess.run(["chown", "-R", f"{self.account.pw_uid}:{self.account.pw_gid}", self.home], check=True)
        self.env = {"HOME": self.home, "USER": USER, "XDG_RUNTIME_DIR": self.runtime,
                    "PATH": "/usr/local/bin:/usr/bin:/bin", "LANG": "C.UTF-8", "NO_AT_BRIDGE": "1",
                    **self.sanitizer_environment()}
        for name in ("DBUS_SESSION_BUS_ADDRESS", "DBUS_SYSTEM_BUS_ADDRESS"):
            bus = self.spawn(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                             stdout=subprocess.PIPE, text=True)
            self.env[name] = bus.stdout.readline().strip()
        for schema, key, value in (
                ("org.gnome.shell", "enabled-extensions", f"['{INDICATORS_EXTENSION}', '{TEST_EXTENSION}']"),
                # No banner over the top bar (the shell announces its unsafe mode), no animations.
                ("org.gnome.desktop.notifications", "show-banners", "false"),
                ("org.gnome.desktop.interface", "enable-animations", "false")):
            self.run("gsettings", "set", schema, key, value)
        self.log = os.path.join(self.home, "gnome-shell.log")
        with open(self.log, "w") as log:
            self.shell = self.spawn(["gnome-shell", "--headless", "--wayland", "--no-x11", "--virtual-monitor",
                                     f"{SCREEN[0]}x{SCREEN[1]}"], stdout=log, stderr=log)
        # Up once the tests' extension answers, the indicators' extension runs the watcher,
        # and the shell has ended its start-up (which shows the overview).
        assert wait_for(lambda: self.shell.poll() is None and self.eval("!Main.layoutManager._startingUp") is True,
                        timeout=60), "the shell is up: " + self.tail_log()
        sockets = [n for n in os.listdir(self.runtime) if n.startswith("wayland-") and not n.endswith(".lock")]
        self.env["WAYLAND_DISPLAY"] = sockets[0]
        assert wait_for(lambda: self.bus_name_owned("org.kde.StatusNotifierWatcher"), timeout=30), \
            "the indicators' extension runs the watcher: " + self.tail_log()
        # The desktop, not the overview, and a pointer on the seat (its first events would go
        # to clients that have not yet been told of it).
        self.eval("Main.overview.hide()")
        assert wait_for(lambda: self.eval("Main.overview.visible") is False), "the overview closes"
        self.eval(POINTER_SCRIPT + "pointer.notify_absolute_motion(now, 640, 400)")

    def eval(self, script):
        """What a script run in the shell comes to, as JSON gives it (None when the shell
        does not answer or the script failed)."""
        out = self.run("gdbus", "call", "--session", "--dest", "org.gnome.Shell", "--object-path",
                       "/org/gnome/Shell", "--method", "org.gnome.Shell.Eval", script)
        found = re.fullmatch(r"\((true|false), (.*)\)\s*", out, re.S)
        if not found or found.group(1) != "true":
            return None
        text = ast.literal_eval(found.group(2))
        return json.loads(text) if text else None

    def bus_name_owned(self, name):
        return "true" in self.run("gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                                  "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner", name)

    def windows(self, pid=None):
        """The windows the shell shows (a window in the tray has none), of one process when
        `pid` is given, each as a dict: title, pid, x, y, width, height (its frame on the
        screen), minimized, focused, maximized, wayland (a native client's), parent (the
        title of the window it belongs to), stacking (its place from the bottom) and top
        (the topmost place)."""
        return [w for w in self.eval(WINDOWS_SCRIPT) or [] if pid is None or w["pid"] == pid]

    def work_area(self):
        area = self.eval("const a = Main.layoutManager.getWorkAreaForMonitor(0); [a.x, a.y, a.width, a.height]")
        return tuple(area)

    def screenshot(self):
        path = os.path.join(self.home, "screenshot.png")
        self.run("gdbus", "call", "--session", "--dest", "org.gnome.Shell.Screenshot", "--object-path",
                 "/org/gnome/Shell/Screenshot", "--method", "org.gnome.Shell.Screenshot.Screenshot",
                 "false", "false", path)
        return Screenshot(subprocess.run(["convert", path, "ppm:-"], capture_output=True, check=True).stdout)

    def click(self, x, y, button=1, count=1):
        """`count` clicks of a button (1 left, 3 right) at a point of the screen, 20 ms
        apart (a double click for count=2). The pointer goes there first, and the buttons
        are pressed once the shell has it there (pressed with the motion, they could reach
        whatever the pointer was over before)."""
        self.eval(POINTER_SCRIPT + f"pointer.notify_absolute_motion(now, {x}, {y})")
        assert wait_for(lambda: self.eval("global.get_pointer().slice(0, 2)") == [x, y], timeout=5), \
            f"the pointer reaches {(x, y)}"
        self.eval(POINTER_SCRIPT + f"""
for (let i = 0; i < {count}; i++) {{
    pointer.notify_button(now + i * 20000, {button}, Clutter.ButtonState.PRESSED);
    pointer.notify_button(now + 1000 + i * 20000, {button}, Clutter.ButtonState.RELEASED);
}}""")


class GnomeProgram(WaylandProgram):
    """The traced program (see WaylandProgram) on GNOME Shell."""

    def window(self, title="Marovi音乐盒", timeout=15):
        """Its window of this title as the shell shows it (see GnomeDesktop.windows)."""
        return wait_for(lambda: next((w for w in self.desktop.windows(self.process.pid) if w["title"] == title), None),
                        timeout=timeout)


class MutterX11Desktop(Desktop):
    """The X test desktop with mutter in place of openbox (on a session bus of its own), and
    tint2 at the top of the screen."""

    def __init__(self):
        super().__init__(panel="top center horizontal")
        try:
            self.start_session_bus()
            self.log = tempfile.NamedTemporaryFile(prefix="musicbox-mutter-", suffix=".log", delete=False).name
            with open(self.log, "w") as log:
                self.processes.append(subprocess.Popen(["mutter", "--x11", "--replace", "--sm-disable"],
                                                       env=self.env, stdout=log, stderr=log))
            assert wait_for(lambda: self.window_manager_name() == "Mutter", timeout=30), "mutter manages the screen"
        except BaseException:
            self.close()
            raise

    def window_manager_name(self):
        check = re.search(r"window id # (0x[0-9a-f]+)", self.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK"))
        name = check and re.search(r'= "([^"]*)"', self.run("xprop", "-id", check.group(1), "_NET_WM_NAME"))
        return name.group(1) if name else None

    def close(self):
        super().close()
        if getattr(self, "log", None) and os.path.exists(self.log):
            os.unlink(self.log)

