"""A Wayland desktop without a display for tests: sway on its headless backend with a
pixman renderer, waybar with its tray (a StatusNotifierItem host) on a private session bus,
grim for screenshots. sway refuses to run as root, so the compositor, the bus, the bar and
the programs under test run as an unprivileged user (USER, made when missing) with a runtime
folder of their own (mode 0700). What they run from the source or build tree is run from a
copy that user can read where the tree lies in a folder closed to it (root's home, say).

The pointer: the headless backend has no input devices, and a seat without a pointer gives
its clients no pointer at all. A virtual pointer (the wlr-virtual-pointer protocol, spoken
by a small client of the tests' own, virtual_pointer.py) gives the seat one. Clicks go through sway's own seat
commands (`swaymsg seat - cursor ...`); a drag moves through the virtual pointer, since
sway's `cursor set` does not send the motion to the client while a button is held."""
import json
import os
import pwd
import re
import shutil
import subprocess
import sys
import tempfile
import time

from desktop import APPLICATION_ID, BINARY, SOURCE, TRACED, Screenshot, TracedProgram, check_sanitizer_logs, wait_for

USER = "musicbox-test"
# The system's interpreter: one of root's own may lie where the user cannot read it.
PYTHON = "/usr/bin/python3"
OUTPUT = "HEADLESS-1"
SCREEN = (1280, 800)
BAR_HEIGHT = 30
# Every build of the program floats (a tiled window cannot be moved by a drag); the tests
# tile it with sway's own command where they need it tiled. Each build carries the program's
# id, whatever its file is called.
APP_IDS = (APPLICATION_ID,)
# The sanitizers' settings of the e2e-sanitize preset, handed on to the programs.
SANITIZER_VARIABLES = ("ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS")


def ensure_user():
    """The unprivileged user, made when missing (the tests run as root)."""
    try:
        return pwd.getpwnam(USER)
    except KeyError:
        subprocess.run(["useradd", "--system", "--create-home", USER], check=True)
        return pwd.getpwnam(USER)


class WaylandDesktop:
    """sway with waybar (its tray on the right of a bar at the top), a private session bus
    and a virtual pointer, all run as USER. `scale` is the output's scale."""

    def __init__(self, scale=1):
        self.processes = []
        self.account = ensure_user()
        self.home = tempfile.mkdtemp(prefix="musicbox-wayland-home-")
        self.runtime = tempfile.mkdtemp(prefix="musicbox-wayland-run-")  # made 0700
        for folder in (self.home, self.runtime):
            os.chown(folder, self.account.pw_uid, self.account.pw_gid)
        # Copies of the tree's files for USER where the tree is closed to it (see reach), and
        # the sanitizers' logs, which USER writes.
        self.stage = tempfile.mkdtemp(prefix="musicbox-wayland-tree-")
        os.chmod(self.stage, 0o755)
        self.reachable = {}
        self.sanitizer_logs = None
        try:
            self._start(scale)
        except BaseException:
            self.close()
            raise

    def _start(self, scale):
        config = os.path.join(self.home, "sway.conf")
        rule = "|".join(APP_IDS)
        with open(config, "w") as f:
            # sway's own decorations stay as they are: a title bar would show on a window that
            # does not draw its own frame.
            f.write(f"output {OUTPUT} resolution {SCREEN[0]}x{SCREEN[1]} scale {scale}\n"
                    f'for_window [app_id="^({rule})$"] floating enable\n')
        bar = os.path.join(self.home, "waybar.json")
        with open(bar, "w") as f:
            json.dump({"layer": "top", "position": "top", "height": BAR_HEIGHT, "modules-left": [],
                       "modules-center": [], "modules-right": ["tray"],
                       "tray": {"icon-size": 20, "spacing": 4}}, f)
        self.env = {"HOME": self.home, "USER": USER, "XDG_RUNTIME_DIR": self.runtime, "PATH": "/usr/local/bin:/usr/bin:/bin",
                    "LANG": "C.UTF-8", "NO_AT_BRIDGE": "1", **self.sanitizer_environment()}
        with open(os.path.join(self.home, ".asoundrc"), "w") as f:
            f.write("pcm.!default { type null }\nctl.!default { type hw card 0 }\n")
        for name in os.listdir(self.home):
            os.chown(os.path.join(self.home, name), self.account.pw_uid, self.account.pw_gid)

        bus = self.spawn(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                         stdout=subprocess.PIPE, text=True)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
        self.log = os.path.join(self.home, "sway.log")
        with open(self.log, "w") as log:
            self.sway = self.spawn(["sway", "-c", config], stderr=log,
                                   env=dict(WLR_BACKENDS="headless", WLR_RENDERER="pixman",
                                            WLR_LIBINPUT_NO_DEVICES="1"))
        found = wait_for(lambda: [n for n in os.listdir(self.runtime) if n.startswith("sway-ipc.")], timeout=30)
        assert found, "sway is up: " + self.tail_log()
        self.env["SWAYSOCK"] = os.path.join(self.runtime, found[0])
        sockets = wait_for(lambda: [n for n in os.listdir(self.runtime)
                                    if n.startswith("wayland-") and not n.endswith(".lock")], timeout=10)
        self.env["WAYLAND_DISPLAY"] = sockets[0]
        assert wait_for(lambda: self.outputs(), timeout=30), "sway answers: " + self.tail_log()
        self.spawn(["waybar", "-c", bar])
        self.pointer = self.spawn([PYTHON, os.path.join(os.path.dirname(os.path.abspath(__file__)), "virtual_pointer.py"),
                                   *map(str, SCREEN)],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        assert self.pointer.stdout.readline().strip() == "ready", "the virtual pointer is there"
        assert wait_for(lambda: self.bar_shown(self.screenshot()), timeout=30), "waybar shows"

    def tail_log(self):
        with open(self.log, errors="replace") as f:
            return f.read()[-2000:]

    def spawn(self, command, env=None, **kwargs):
        """A process run as USER in the desktop's environment (with `env` added). A Python
        script (such as the demo site's server) runs with the system's interpreter; files of
        the tree are run as USER can reach them (see reach)."""
        if command[0] == sys.executable:
            command = [PYTHON, *command[1:]]
        command = [self.reach(part) if part.startswith(SOURCE + os.sep) and os.path.isfile(part) else part
                   for part in command]
        kwargs.setdefault("stdout", subprocess.DEVNULL)
        kwargs.setdefault("stderr", subprocess.DEVNULL)
        process = subprocess.Popen(command, env=dict(self.env, **(env or {})), user=self.account.pw_uid,
                                   group=self.account.pw_gid, extra_groups=[], cwd=self.home, **kwargs)
        self.processes.append(process)
        return process

    def run(self, *command):
        return subprocess.run(command, env=self.env, user=self.account.pw_uid, group=self.account.pw_gid,
                              extra_groups=[], capture_output=True, text=True, cwd=self.home).stdout

    def swaymsg(self, *arguments):
        return json.loads(self.run("swaymsg", "-r", *arguments) or "null")

    def outputs(self):
        return self.swaymsg("-t", "get_outputs")

    def windows(self, pid=None):
        """The windows sway manages (tiled and floating), each as its node in get_tree, of
        one process when `pid` is given."""
        found = []

        def walk(node):
            if node.get("pid") and (pid is None or node["pid"] == pid):
                found.append(node)
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)
        walk(self.swaymsg("-t", "get_tree") or {})
        return found

    def screenshot(self):
        return Screenshot(subprocess.run(["grim", "-t", "ppm", "-"], env=self.env, user=self.account.pw_uid,
                                         group=self.account.pw_gid, extra_groups=[], capture_output=True,
                                         cwd=self.home).stdout)

    def bar_shown(self, shot):
        """Whether waybar's bar is drawn over the top of the screen (its stock style: a dark
        grey bar, not the desktop's background)."""
        return shot.mean(0, 5, 200, 20) != shot.mean(0, BAR_HEIGHT + 40, 200, 20)

    # --- The pointer -----------------------------------------------------------------------

    def seat(self, *command):
        return self.swaymsg("seat", "-", "cursor", *command)

    def click(self, x, y, button="button1"):
        """A click (left unless told) at a point of the screen, by sway's seat commands."""
        self.seat("set", str(x), str(y))
        self.seat("press", button)
        self.seat("release", button)

    def _pointer(self, line):
        self.pointer.stdin.write(line + "\n")
        self.pointer.stdin.flush()
        assert self.pointer.stdout.readline().strip() == "ok", line

    def drag(self, start, end, steps=10, arrived=None, started=None):
        """A left-button drag in small steps, through the virtual pointer; with `started`,
        the pointer goes on after its first step only once the drag has started (a program
        slowed down, by a sanitizer say, would otherwise start the compositor's move with
        part of the way already gone); with `arrived`, the button is let go only once the
        window has followed (or 5 seconds have passed)."""
        self._pointer(f"move {start[0]} {start[1]}")
        self._pointer("press")
        for step in range(1, steps + 1):
            self._pointer(f"move {start[0] + (end[0] - start[0]) * step // steps} "
                          f"{start[1] + (end[1] - start[1]) * step // steps}")
            if step == 1 and started:
                wait_for(started, timeout=10)
            time.sleep(0.03)
        if arrived:
            wait_for(arrived, timeout=5)
        self._pointer("release")

    def close(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        shutil.rmtree(self.home, ignore_errors=True)
        shutil.rmtree(self.runtime, ignore_errors=True)
        shutil.rmtree(self.stage, ignore_errors=True)

    def install_program_entry(self):
        """The program's desktop entry, installed for USER as a package installs it for all,
        starting the program built here (a desktop passes over an entry whose command it
        cannot find). Before the desktop's files are given to USER."""
        applications = os.path.join(self.home, ".local/share/applications")
        os.makedirs(applications, exist_ok=True)
        with open(os.path.join(SOURCE, "resources", APPLICATION_ID + ".desktop"), encoding="utf-8") as f:
            entry = re.sub(r"^Exec=\S+", "Exec=" + self.reach(BINARY), f.read(), flags=re.M)
        with open(os.path.join(applications, APPLICATION_ID + ".desktop"), "w", encoding="utf-8") as f:
            f.write(entry)

    def start_through_symlink(self, site):
        """The program (not the traced one) started through a symlink of another name
        ("music-box") against `site`: a desktop must still know it by its id."""
        folder = tempfile.mkdtemp(dir=self.stage)
        os.chmod(folder, 0o755)
        link = os.path.join(folder, "music-box")
        os.symlink(self.reach(BINARY), link)
        return self.spawn([link], env={"MUSICBOX_VENDOR_HOST": f"127.0.0.1:{site.port}"})

    def reach(self, path):
        """A file of the source or build tree as USER can open it: the file itself where
        USER may, else a copy (a script with its whole folder, for what it imports or
        serves)."""
        if path in self.reachable:
            return self.reachable[path]
        reached = path
        if subprocess.run(["test", "-r", path], user=self.account.pw_uid, group=self.account.pw_gid,
                          extra_groups=[]).returncode != 0:
            if path.endswith(".py"):
                folder = os.path.dirname(path)
                copy = os.path.join(self.stage, os.path.relpath(folder, SOURCE).replace(os.sep, "_"))
                if not os.path.isdir(copy):
                    shutil.copytree(folder, copy, ignore=shutil.ignore_patterns("__pycache__"))
                reached = os.path.join(copy, os.path.basename(path))
            else:
                copy = os.path.join(self.stage, "files", str(len(self.reachable)))
                os.makedirs(copy)
                reached = shutil.copy2(path, copy)
            subprocess.run(["chmod", "-R", "a+rX", self.stage], check=True)
        self.reachable[path] = reached
        return reached

    def sanitizer_environment(self):
        """The sanitizers' settings for USER's programs: suppressions read from where USER
        can, logs written to a folder of USER's (checked as the preset's are)."""
        settings = {}
        for variable in SANITIZER_VARIABLES:
            value = os.environ.get(variable)
            if value is None:
                continue
            options = []
            for option in value.split(":"):
                name, _, given = option.partition("=")
                if name == "suppressions":
                    option = "suppressions=" + self.reach(given)
                elif name == "log_path":
                    if self.sanitizer_logs is None:
                        self.sanitizer_logs = os.path.join(self.stage, "sanitizer-logs")
                        os.makedirs(self.sanitizer_logs)
                        os.chmod(self.sanitizer_logs, 0o1777)
                    option = "log_path=" + os.path.join(self.sanitizer_logs, os.path.basename(given))
                options.append(option)
            settings[variable] = ":".join(options)
        return settings


class WaylandProgram(TracedProgram):
    """The traced program (see TracedProgram) run as USER on the compositor, with its side
    of the Wayland protocol logged (WAYLAND_DEBUG) to `protocol_log`."""

    def __init__(self, desktop, site, env=None, without=()):
        self.desktop = desktop
        self.protocol_log = tempfile.mktemp(prefix="musicbox-wayland-protocol-")
        env = dict(MUSICBOX_VENDOR_HOST=f"127.0.0.1:{site.port}", WAYLAND_DEBUG="client", **(env or {}))
        with open(self.protocol_log, "w") as log:
            self.process = desktop.spawn([TRACED], env=env, stdout=subprocess.PIPE, stderr=log)
        os.set_blocking(self.process.stdout.fileno(), False)
        self.lines = []
        self._partial = b""

    def protocol(self):
        with open(self.protocol_log, errors="replace") as f:
            return f.read()

    def window(self, title="Marovi音乐盒", timeout=15):
        """Its window of this title as sway has it (see WaylandDesktop.windows), once shown."""
        def shown():
            return next((w for w in self.desktop.windows(self.process.pid)
                         if w.get("name") == title and w.get("visible")), None)
        return wait_for(shown, timeout=timeout)

    def stop(self):
        super().stop()
        if self.desktop.sanitizer_logs:
            check_sanitizer_logs(self.process.pid, self.desktop.sanitizer_logs)
        if os.path.exists(self.protocol_log):
            os.unlink(self.protocol_log)
