"""KDE Plasma 6 for the tests: KWin as a Wayland compositor that draws its output into a
window of an X server of its own (its nested X11 backend, on Xvfb: no GPU needed), with
plasmashell, its default panel at the foot of the screen and the system tray in it, a
StatusNotifierItem host that draws an item's icon and its menu from what the item publishes
over com.canonical.dbusmenu. plasmashell and the program are Wayland clients only (no
DISPLAY, no Xwayland). Like the sway desktop (see wayland_desktop.py) it all runs as an
unprivileged user with a runtime folder and a session bus of its own; a second private bus
stands for the system bus, where plasmashell finds none of the system's services.

The session is set up as Plasma's own start sets one up: XDG_MENU_PREFIX=plasma- (without it
the application database holds no applications) and KWin's permission checks on. KWin gives
its privileged interfaces (the window management that the task manager uses, fake input)
only to a client whose desktop entry, found by the client's executable, names them.
plasmashell's entry names them, so KWin counts it as the shell and grants it the activation
token (xdg-activation) that it hands to an item with a click (ProvideXdgActivationToken),
whatever window is active. Where KWin does not find that entry (the menu prefix unset) or
never looks (KWIN_WAYLAND_NO_PERMISSION_CHECKS=1), plasmashell is a client like any other:
a token it asks for while another window is active is refused ("not-granted-666"), and a
minimised window that the program asks forward with it stays minimised (KWin only marks it
as demanding attention). A window that comes back from the tray is a new window, which KWin
activates without a token.

The desktop is looked at and driven through KWin and its X server: a script run through
KWin's D-Bus scripting interface tells the windows as KWin has them (and minimises one);
screenshots are of the X server's screen (KWin's own screenshot interface needs OpenGL, and
this KWin composites with QPainter); the pointer and the keyboard are KWin's fake input
(fake_input.py), run by a copy of the interpreter that a desktop entry of the session's own
lets use it, as a desktop's tool would be."""
import json
import os
import re
import shutil
import subprocess
import time

from desktop import Screenshot, centre, near, wait_for
from wayland_desktop import PYTHON, USER, WaylandDesktop, WaylandProgram

SCREEN = (1280, 800)
SOCKET = "wayland-kde"
PROGRAMS = ("kwin_wayland", "plasmashell")
SHELL_PACKAGE = "/usr/share/plasma/shells/org.kde.plasma.desktop"


def missing():
    """What of KDE Plasma the machine lacks, by name; empty where the tests can run."""
    return [name for name in PROGRAMS if shutil.which(name) is None]


# Linux key codes for the fake keyboard.
KEY_DOWN, KEY_ENTER = 108, 28

# plasmashell's desktop scripting: its system tray shows none of its own applets (extraItems,
# in the configuration of the containment the tray keeps its items in).
TRAY_ITEMS_ALONE = """
let trays = 0;
panels().forEach(panel => panel.widgets("org.kde.plasma.systemtray").forEach(tray => {
    const items = desktopById(tray.readConfig("SystrayContainmentId"));
    items.currentConfigGroup = ["General"];
    items.writeConfig("extraItems", []);
    items.reloadConfig();
    trays += 1;
}));
print("trays=" + trays);
"""
# The windows KWin manages, each as the tests look at them (see KdeDesktop.windows).
WINDOWS_SCRIPT = """
const active = workspace.activeWindow;
return workspace.windowList().map(w => ({
    caption: w.caption, pid: w.pid, resourceClass: String(w.resourceClass),
    desktopFileName: String(w.desktopFileName),
    frame: [w.frameGeometry.x, w.frameGeometry.y, w.frameGeometry.width, w.frameGeometry.height],
    client: [w.clientGeometry.x, w.clientGeometry.y, w.clientGeometry.width, w.clientGeometry.height],
    minimized: w.minimized, active: w === active, noBorder: w.noBorder, normal: w.normalWindow,
    dock: w.dock, popup: w.popupWindow, hidden: w.hidden, demandsAttention: w.demandsAttention,
    internalId: String(w.internalId)}));
"""


class KdeDesktop(WaylandDesktop):
    """kwin_wayland (nested in Xvfb, 1280 x 800) with plasmashell and its default panel at the
    foot of the screen, its tray showing the items alone, all run as USER."""

    def _start(self, scale):
        self.scripts = 0
        # plasmashell's desktop shell comes in a package of its own (plasma-desktop).
        assert os.path.isdir(SHELL_PACKAGE), f"plasmashell's desktop shell is installed: no {SHELL_PACKAGE}"
        self.env = {"HOME": self.home, "USER": USER, "XDG_RUNTIME_DIR": self.runtime,
                    "PATH": "/usr/local/bin:/usr/bin:/bin", "LANG": "C.UTF-8", "NO_AT_BRIDGE": "1",
                    "XDG_CURRENT_DESKTOP": "KDE", "XDG_SESSION_TYPE": "wayland", "KDE_FULL_SESSION": "true",
                    "KDE_SESSION_VERSION": "6", "XDG_MENU_PREFIX": "plasma-", "QT_FORCE_STDERR_LOGGING": "1",
                    **self.sanitizer_environment()}
        # The tests' input client may use KWin's fake input, named in a desktop entry of the
        # session's own that KWin finds by the client's executable: a copy of the interpreter
        # of its own (the interpreter itself has entries of the system's, which KWin could
        # find first).
        self.input_client = os.path.join(self.stage, "musicbox-tests-input")
        shutil.copy2(os.path.realpath(PYTHON), self.input_client)
        applications = os.path.join(self.home, ".local/share/applications")
        os.makedirs(applications)
        with open(os.path.join(applications, "musicbox-tests-input.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=The tests' pointer and keyboard\nNoDisplay=true\n"
                    f"Exec={self.input_client}\nX-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n")
        self.install_program_entry()
        with open(os.path.join(self.home, ".asoundrc"), "w") as f:
            f.write("pcm.!default { type null }\nctl.!default { type hw card 0 }\n")
        subprocess.run(["chown", "-R", f"{self.account.pw_uid}:{self.account.pw_gid}", self.home], check=True)
        for name in ("DBUS_SESSION_BUS_ADDRESS", "DBUS_SYSTEM_BUS_ADDRESS"):
            bus = self.spawn(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                             stdout=subprocess.PIPE, text=True)
            self.env[name] = bus.stdout.readline().strip()
        # KWin's output: a window on an X server of its own, filling its screen.
        read, write = os.pipe()
        self.spawn(["Xvfb", "-displayfd", str(write), "-screen", "0", f"{SCREEN[0]}x{SCREEN[1]}x24", "-nolisten", "tcp"],
                   pass_fds=(write,))
        os.close(write)
        with os.fdopen(read) as f:
            self.x_display = ":" + f.readline().strip()
        self.log = os.path.join(self.home, "kwin.log")
        with open(self.log, "w") as log:
            self.kwin = self.spawn(["kwin_wayland", "--x11-display", self.x_display, "--width", str(SCREEN[0]),
                                    "--height", str(SCREEN[1]), "--socket", SOCKET, "--no-lockscreen"],
                                   stdout=log, stderr=log,
                                   env={"QT_LOGGING_RULES": "kwin_scripting.debug=true;kwin_core.debug=true"})
        assert wait_for(lambda: os.path.exists(os.path.join(self.runtime, SOCKET)), timeout=60), \
            "KWin is up: " + self.tail_log()
        self.env["WAYLAND_DISPLAY"] = SOCKET
        assert wait_for(lambda: self.bus_name_owned("org.kde.KWin"), timeout=30), "KWin answers: " + self.tail_log()
        # What the bus starts on demand (the activity manager that plasmashell needs, kded
        # with its modules) is a client of KWin's too, as in a session.
        self.run("gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                 "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.UpdateActivationEnvironment",
                 f"{{'WAYLAND_DISPLAY': '{SOCKET}', 'QT_QPA_PLATFORM': 'wayland'}}")
        self.shell_log = os.path.join(self.home, "plasmashell.log")
        with open(self.shell_log, "w") as log:
            self.shell = self.spawn(["plasmashell", "--no-respawn"], stdout=log, stderr=log,
                                    env={"QT_QPA_PLATFORM": "wayland"})
        assert wait_for(lambda: self.bus_name_owned("org.kde.StatusNotifierWatcher"), timeout=60), \
            "the system tray runs the watcher: " + self.tail_log(self.shell_log)
        assert wait_for(self.panel, timeout=60), "the panel shows: " + self.tail_log(self.shell_log)
        # The tray shows the items alone, none of its own applets (the media player's
        # controls among them, which come and go with what the program plays and move the
        # items when they come), as XFCE's notification area does.
        answer = subprocess.run(["qdbus6", "org.kde.plasmashell", "/PlasmaShell", "org.kde.PlasmaShell.evaluateScript",
                                 TRAY_ITEMS_ALONE], env=self.env, user=self.account.pw_uid, group=self.account.pw_gid,
                                extra_groups=[], capture_output=True, text=True, cwd=self.home)
        assert answer.stdout.split() == ["trays=1"], f"the tray's applets are out: {answer.stdout} {answer.stderr}"
        assert self.settled_screenshot(), "the panel has settled"
        self.pointer = self.spawn([self.input_client, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                                   "fake_input.py")],
                                  env={"PYTHONHOME": "/usr"},  # the home of PYTHON, whose copy it is
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        answer = self.pointer.stdout.readline().strip()
        assert answer == "ready", f"KWin gives the tests fake input: {answer}"

    def tail_log(self, path=None):
        with open(path or self.log, errors="replace") as f:
            return f.read()[-3000:]

    def bus_name_owned(self, name):
        return "true" in self.run("gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                                  "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner", name)

    # --- KWin's view ---------------------------------------------------------------------

    def script(self, body, timeout=10):
        """What a script run in KWin returns (the body of a function), as JSON gives it; None
        when it gives nothing within the timeout. The script prints it to KWin's log, marked
        as its own."""
        self.scripts += 1
        name = f"musicbox-tests-{self.scripts}"
        path = os.path.join(self.home, name + ".js")
        with open(path, "w") as f:
            f.write(f'print("{name}=" + JSON.stringify((function() {{ {body} }})()));\n')
        os.chown(path, self.account.pw_uid, self.account.pw_gid)
        loaded = self.run("gdbus", "call", "--session", "--dest", "org.kde.KWin", "--object-path", "/Scripting",
                          "--method", "org.kde.kwin.Scripting.loadScript", path, name)
        number = re.search(r"\((?:int32 )?(\d+),\)", loaded)
        assert number, f"KWin loads the script: {loaded!r}"
        self.run("gdbus", "call", "--session", "--dest", "org.kde.KWin", "--object-path",
                 f"/Scripting/Script{number.group(1)}", "--method", "org.kde.kwin.Script.run")
        pattern = re.compile(re.escape(name) + r"=(.*)$", re.M)

        def printed():
            with open(self.log, errors="replace") as f:
                return pattern.search(f.read())
        found = wait_for(printed, timeout=timeout)
        self.run("gdbus", "call", "--session", "--dest", "org.kde.KWin", "--object-path", "/Scripting",
                 "--method", "org.kde.kwin.Scripting.unloadScript", name)
        os.unlink(path)
        return json.loads(found.group(1)) if found else None

    def windows(self, pid=None):
        """The windows KWin has (a window in the tray has none), of one process when `pid` is
        given, each as a dict: caption, pid, resourceClass, desktopFileName (the desktop entry
        KWin matched it to, without .desktop), frame and client (x, y, width,
        height of its frame and of the client's own surface), minimized, active, noBorder,
        normal, dock, popup, hidden, demandsAttention, internalId."""
        return [w for w in self.script(WINDOWS_SCRIPT) or [] if pid is None or w["pid"] == pid]

    def minimise(self, internal_id):
        """Minimises a window by KWin's own minimise (as a script or a shortcut asks it)."""
        return self.script(f"""
const w = workspace.windowList().find(w => String(w.internalId) === {json.dumps(internal_id)});
if (w) w.minimized = true;
return !!w;""")

    def panel(self):
        """The panel's frame (x, y, width, height), once KWin shows it."""
        docks = [w for w in self.windows() if w["dock"] and not w["hidden"]]
        return tuple(docks[0]["frame"]) if docks else None

    def new_icons(self, before, shot, half="right"):
        """What a half of the panel shows in `shot` that it did not in `before`: each run of
        columns that differ, as a box (x, y, width, height) over the panel's middle rows,
        left to right. The right half holds the system tray and the clock, the left half the
        task manager."""
        x, y, width, height = self.panel()
        rows = range(y + height // 4, y + height * 3 // 4)
        left, right = (x + width // 2, x + width) if half == "right" else (x, x + width // 2)
        # The panel's own background is one flat colour; an icon's paler parts come close to it.
        changed = [any(not near(shot.mean(column, row, 1, 1), before.mean(column, row, 1, 1), 8) for row in rows)
                   for column in range(left, right)]
        icons, start = [], None
        for at, differs in enumerate(changed + [False]):
            if differs and start is None:
                start = at
            elif not differs and start is not None:
                icons.append((left + start, rows[0], at - start, len(rows)))
                start = None
        return icons

    def settled_screenshot(self, timeout=10):
        """A screenshot once the panel has stopped changing (two screenshots half a second
        apart show the same in both its halves), or None: the tray and the task manager take
        an icon away with an animation, and move the others as they do."""
        last = [self.screenshot()]

        def settled():
            time.sleep(0.5)
            shot = self.screenshot()
            same = not self.new_icons(last[0], shot, "left") and not self.new_icons(last[0], shot, "right")
            last[0] = shot
            return shot if same else None
        return wait_for(settled, timeout=timeout, step=0)

    def item_colour(self, service):
        """The mean colour (r, g, b) of the opaque pixels of an item's largest picture
        (IconPixmap: ARGB, 8 bits a channel, in network order)."""
        out = self.run("gdbus", "call", "--session", "--dest", service, "--object-path", "/StatusNotifierItem",
                       "--method", "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierItem", "IconPixmap")
        pictures = [(int(w) * int(h), bytes(int(b, 16) for b in data.split(", ")))
                    for w, h, data in re.findall(r"\((\d+), (\d+), \[byte ([^\]]*)\]\)", out)]
        assert pictures, f"the item has a picture: {out[:200]}"
        pixels = max(pictures)[1]
        opaque = [pixels[i + 1:i + 4] for i in range(0, len(pixels), 4) if pixels[i] > 200]
        return tuple(sum(p[c] for p in opaque) // len(opaque) for c in range(3))

    def tray_icon(self, before, colour):
        """The centre of what the panel's right half shows now and did not in `before` (a
        screenshot), of the things it shows there (see new_icons), whose new pixels come
        nearest to `colour` in the mean (see item_colour): the tray may show other icons,
        and moves them as it adds one; the clock's time changes. None if none comes within
        a small distance of it."""
        shot = self.screenshot()
        best, found = 40, None  # at most this far in any channel
        for box in self.new_icons(before, shot):
            drawn = [shot.mean(column, row, 1, 1) for column in range(box[0], box[0] + box[2])
                     for row in range(box[1], box[1] + box[3])
                     if not near(shot.mean(column, row, 1, 1), before.mean(column, row, 1, 1), 8)]
            mean = [sum(pixel[c] for pixel in drawn) / len(drawn) for c in range(3)]
            distance = max(abs(a - b) for a, b in zip(mean, colour))
            if distance < best:
                best, found = distance, centre(box)
        return found

    def task_button(self, before):
        """The centre of the one button that the task manager shows now and did not in
        `before` (a screenshot), or None."""
        buttons = self.new_icons(before, self.screenshot(), half="left")
        return centre(buttons[0]) if len(buttons) == 1 else None

    # --- Screenshots -----------------------------------------------------------------------

    def screenshot(self):
        """The whole screen: KWin's output window on its X server."""
        return Screenshot(subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"],
                                         env=dict(self.env, DISPLAY=self.x_display), user=self.account.pw_uid,
                                         group=self.account.pw_gid, extra_groups=[], capture_output=True,
                                         cwd=self.home).stdout)

    # --- The pointer and the keyboard ------------------------------------------------------

    def _input(self, line):
        self.pointer.stdin.write(line + "\n")
        self.pointer.stdin.flush()
        assert self.pointer.stdout.readline().strip() == "ok", line

    def point(self, x, y):
        self._input(f"move {x} {y}")

    def click(self, x, y, button="left"):
        """A click (left unless told) at a point of the screen. The pointer goes there first,
        and the button is pressed once KWin has moved it (a roundtrip of the fake input): the
        client under it hears of the pointer before the press, in order on its connection."""
        self._input(f"move {x} {y}")
        self._input(f"press {button}")
        self._input(f"release {button}")

    def key(self, *codes):
        for code in codes:
            self._input(f"key {code}")


class KdeProgram(WaylandProgram):
    """The traced program (see WaylandProgram) on KWin, as a native Wayland client."""

    def window(self, title="Marovi音乐盒", timeout=15):
        """Its window of this title as KWin has it (see KdeDesktop.windows), or None."""
        return wait_for(lambda: next((w for w in self.desktop.windows(self.process.pid)
                                      if w["caption"] == title and w["normal"]), None), timeout=timeout)
