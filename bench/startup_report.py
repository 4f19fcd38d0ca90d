#!/usr/bin/env python3
"""Start-up time and memory of the program beside a bare WebKitGTK probe (one view that
starts a load: the floor WebKitGTK sets) and surf (Debian's minimal WebKitGTK browser), all
under Xvfb with openbox against the demo site. Prints a table of medians.

What is seen on screen is read by a pixel watch: one point inside the pane, read from the X
server every 2 ms. The probe's window stands where the program's does, so the same point
shows either's page. Memory is read for the program as it runs (its main pane composites,
which a film on the whole screen needs), then compared twice: with every program drawing by
the processor (compositing forced off, the program too) and with every program at the
engine's default.

At rest: the program is sent to the tray (its minimise button, the tint2 panel's tray
holding its icon; the button is where the traced program, run alone once, placed it in a
window of the same size) showing a static page (the demo site's plain test page as the main page,
nothing playing), and after a few seconds to settle, its whole process tree (the program,
its web, network and sandbox processes) is watched for a minute: the processor time it
used (the time on a processor in /proc/PID/task/TID/schedstat) and its wakeups (the context switches of each of
its threads, voluntary and not, from /proc/PID/task/TID/status). Beside it, in the same
round, the bare probe shows the same page in the same sandbox, hides its window a second
after its first paint, and is watched the same way. A thread or process that ends inside
the minute is not counted; one that starts inside it counts from its start.

With --wayland, the same under sway (headless, as tests/e2e/wayland_desktop.py runs it, the
programs as its unprivileged user): every program a native Wayland client, put at the same
place by a window rule of sway's, the point read at every frame sway shows (by the
wlr-screencopy protocol, stamped with the frame's commit; see sway_pixel_watch.py), so the
watch's resolution is sway's frame period, printed beside the figures; at rest, the program
goes to waybar's tray. surf is left out there: it is an X11 program.

The bare probe runs in the engine's sandbox, as the program's pages do.

Usage: bench/startup_report.py [--wayland] [--only=start|rest] [BUILD_DIRECTORY] [ROUNDS]
"""
import collections
import os
import statistics
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from desktop import APPLICATION_ID, Desktop, Program, Site, TracedProgram, wait_for  # noqa: E402
from pixel_watch import (PixelWatch, Watch, grey_desktop, is_black, is_main, is_welcome,  # noqa: E402
                         is_white)

WAYLAND = "--wayland" in sys.argv[1:]
ONLY = next((argument.split("=", 1)[1] for argument in sys.argv[1:] if argument.startswith("--only=")), None)
ARGUMENTS = [argument for argument in sys.argv[1:] if not argument.startswith("--")]
BUILD = os.path.abspath(ARGUMENTS[0] if len(ARGUMENTS) > 0 else "build/default")
ROUNDS = int(ARGUMENTS[1]) if len(ARGUMENTS) > 1 else 5
# A point of the pane, on the screen: the program's window stands at (170, 144) with the
# panel at the bottom, and the probe's is put there too (under sway, a rule of sway's puts
# both there).
WINDOW = (170, 144, 684, 480)
WATCHED = (WINDOW[0] + 500, WINDOW[1] + 380)
NO_COMPOSITING = {"WEBKIT_DISABLE_COMPOSITING_MODE": "1"}
# At rest: the static page, the time given to settle once hidden, and the time watched.
REST_PAGE = "/music/yyh/test/plain.htm"
REST_SETTLE, REST_WATCH = 5.0, 60.0
TICKS = os.sysconf("SC_CLK_TCK")
# How the kernel names the engine's processes (15 characters at most).
KINDS = {"WebKitWebProces": "web", "WebKitNetworkPr": "network"}


class ScreencopyWatch(Watch, threading.Thread):
    """Reads one point of a wlroots compositor's screen at every frame it shows; keeps
    (the frame's commit time, (r, g, b)) at each change, and every frame's time in
    `frames` (how far apart they lie is the watch's resolution)."""

    def __init__(self, socket, point):
        super().__init__(daemon=True)
        from sway_pixel_watch import ScreencopyClient
        self.client = ScreencopyClient(socket, point)
        self.changes, self.frames, self.running = [], [], True
        self.start()

    def run(self):
        last = None
        while self.running:
            try:
                at, pixel = self.client.capture()
            except OSError:  # the compositor has gone: the run has failed, and says why itself
                return
            if at is None:
                continue
            self.frames.append(at)
            if pixel != last:
                self.changes.append((at, pixel))
                last = pixel

    def stop(self):
        self.running = False
        self.join()
        self.client.close()
        STEPS.extend(later - earlier for earlier, later in zip(self.frames, self.frames[1:]))


# The program's moments up to the welcome pane's load, and those after it that the main loop
# waits for, as bench/startup/timed_program.cpp marks them.
STEPS_BEFORE_LOADING = ["main", "desktop-open", "window-created", "main-pane-made", "welcome-loading"]
STEPS_AFTER_LOADING = ["timers-armed", "tray-start", "tray-end", "fetch-start", "fetch-end"]

# Every step between two frames that a screencopy watch saw.
STEPS = []


def tree(pid):
    """The process and all its descendants."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    parent = int(f.read().rsplit(")", 1)[1].split()[1])
                children.setdefault(parent, []).append(int(entry))
            except (OSError, IndexError):
                pass
    found, todo = [], [pid]
    while todo:
        p = todo.pop()
        found.append(p)
        todo.extend(children.get(p, []))
    return found


def pss_mib(pid):
    total = 0
    for p in tree(pid):
        try:
            with open(f"/proc/{p}/smaps_rollup") as f:
                total += next(int(line.split()[1]) for line in f if line.startswith("Pss:"))
        except (OSError, StopIteration):
            pass
    return total / 1024


def rest_sample(pid):
    """What each thread of each process of the tree has used so far: {(pid, tid): (kind,
    processor seconds, context switches)}, from /proc/PID/task/TID/schedstat (nanoseconds
    on a processor) and status (the switches, voluntary and not)."""
    threads = {}
    for p in tree(pid):
        try:
            with open(f"/proc/{p}/comm") as f:
                kind = "program" if p == pid else KINDS.get(f.read().strip(), "other")
            for tid in os.listdir(f"/proc/{p}/task"):
                with open(f"/proc/{p}/task/{tid}/schedstat") as f:
                    seconds = int(f.read().split()[0]) / 1e9
                with open(f"/proc/{p}/task/{tid}/status") as f:
                    switches = sum(int(line.split()[1]) for line in f if line.startswith(
                        ("voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:")))
                threads[(p, tid)] = (kind, seconds, switches)
        except (OSError, IndexError, ValueError):
            pass
    return threads


def at_rest(pid, rows, who):
    """The tree's processor seconds and wakeups a minute over REST_WATCH seconds, in all and
    by kind of process."""
    before = rest_sample(pid)
    start = time.monotonic()
    time.sleep(REST_WATCH)
    after = rest_sample(pid)
    per_minute = 60.0 / (time.monotonic() - start)
    used = collections.defaultdict(float)
    for thread, (kind, seconds, switches) in after.items():
        _, seconds_before, switches_before = before.get(thread, (kind, 0.0, 0))
        used["cpu_" + kind] += (seconds - seconds_before) * per_minute
        used["wakeups_" + kind] += (switches - switches_before) * per_minute
    for kind in ("program", "web", "network", "other"):
        for what in ("cpu", "wakeups"):
            rows[f"rest_{what}_{who}_{kind}"].append(used[f"{what}_{kind}"])
    rows[f"rest_cpu_{who}"].append(sum(v for k, v in used.items() if k.startswith("cpu_")))
    rows[f"rest_wakeups_{who}"].append(sum(v for k, v in used.items() if k.startswith("wakeups_")))


class ProgramPlacedAsTraced(Program):
    """The program itself, which does not say where it placed the frame's controls: the
    traced program (the same frame on the same backend), run alone first, says where it
    placed them in its window, and its boxes are taken as the program's for a window of
    the same size."""
    boxes = None

    def __init__(self, desktop, site):
        if ProgramPlacedAsTraced.boxes is None:
            traced = TracedProgram(desktop, site, binary=os.path.join(BUILD, "tests", "musicbox_traced_program"))
            try:
                info = traced.shown_window().info()
                ProgramPlacedAsTraced.boxes = (info["width"], info["height"]), traced.boxes(info["width"], info["height"])
            finally:
                traced.stop()
        super().__init__(desktop, site, command=[os.path.join(BUILD, "marovi-musicbox")])

    def laid_out(self, width, height):
        size, boxes = self.boxes
        assert size == (width, height), f"the traced program's window was {size}, the program's is {(width, height)}"
        return boxes


def run_program_at_rest(screen, site, rows):
    """The program in the tray, showing the static page."""
    program = ProgramPlacedAsTraced(screen.desktop, site)
    try:
        window = program.shown_window()
        assert wait_for(lambda: program.tray_icon(window), timeout=20), "the icon sits in the tray"
        time.sleep(8.0)  # the switch to the main page, 6 s after the reveal, and the welcome pane gone
        window.press("MinimizeButton")
        assert wait_for(window.hidden), "the window went to the tray"
        time.sleep(REST_SETTLE)
        at_rest(program.process.pid, rows, "program")
    finally:
        program.stop()


def run_program_at_rest_wayland(screen, site, rows):
    """Under sway: the program in waybar's tray, showing the static page. Its minimise button
    is where the traced program, run alone once before, placed it in a window of the same
    size (the program itself does not say)."""
    desktop = screen.desktop
    if screen.boxes is None:
        from wayland_desktop import WaylandProgram
        traced = WaylandProgram(desktop, site)
        try:
            node = traced.window(timeout=20)
            assert node is not None, "the traced program's window shows"
            size = node["window_rect"]["width"], node["window_rect"]["height"]
            screen.boxes = size, traced.boxes(*size)
        finally:
            traced.stop()
    _, program = screen.start([os.path.join(BUILD, "marovi-musicbox")], {"MUSICBOX_VENDOR_HOST": f"127.0.0.1:{site.port}"})
    try:
        shown = lambda: next((w for w in desktop.windows(program.pid) if w.get("visible")), None)
        assert wait_for(shown, timeout=20), "the window shows"
        time.sleep(8.0)  # the switch to the main page, 6 s after the reveal, and the welcome pane gone
        node = shown()
        size, boxes = screen.boxes
        rect = node["rect"]["x"] + node["window_rect"]["x"], node["rect"]["y"] + node["window_rect"]["y"]
        assert (node["window_rect"]["width"], node["window_rect"]["height"]) == size, f"the window is {node}"
        left, top, width, height = boxes["MinimizeButton"]
        desktop.click(rect[0] + left + width // 2, rect[1] + top + height // 2)
        assert wait_for(lambda: not desktop.windows(program.pid), timeout=10), "the window went to the tray"
        time.sleep(REST_SETTLE)
        at_rest(program.pid, rows, "program")
    finally:
        stop(program)


def run_probe_at_rest(screen, page, rows):
    """The bare probe, its window hidden, showing the same page in the same sandbox."""
    _, probe = screen.start([os.path.join(BUILD, "musicbox_bare_probe"), page, "sandbox", "hide"])
    try:
        Marks(probe).wait("hidden")
        time.sleep(REST_SETTLE)
        at_rest(probe.pid, rows, "probe")
    finally:
        stop(probe)


class Marks:
    """Reads "name seconds" lines that a process prints, as they come."""

    def __init__(self, process):
        self.process, self.seen = process, {}
        os.set_blocking(process.stdout.fileno(), False)

    def wait(self, name, timeout=20):
        def poll():
            for line in (self.process.stdout.read() or b"").decode().splitlines():
                key, _, value = line.partition(" ")
                self.seen.setdefault(key, float(value))
            return self.seen.get(name)
        return wait_for(poll, timeout=timeout, step=0.005)


def start(desktop, command, env=None):
    spawned = time.monotonic()
    process = subprocess.Popen(command, env=dict(desktop.env, **(env or {})), stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL)
    return spawned, process


def stop(process):
    process.kill()
    process.wait()


class X11Screen:
    """Xvfb with openbox and a panel (tests/e2e/desktop.py)."""
    name = "Xvfb, openbox"

    def __init__(self):
        self.desktop = Desktop()
        grey_desktop(self.desktop.env["DISPLAY"])

    def watch(self, point):
        return PixelWatch(self.desktop.env["DISPLAY"], point)

    def start(self, command, env=None):
        return start(self.desktop, command, env)

    def check_placement(self, process):
        pass

    def close(self):
        self.desktop.close()


class SwayScreen:
    """sway, headless, with waybar (tests/e2e/wayland_desktop.py); the programs run as its
    user. A window rule floats the program's and the probe's windows where the program's
    stands under X11, without a border of sway's, from their first frame."""
    name = "sway headless (pixman), waybar"
    APP_IDS = (APPLICATION_ID, "musicbox_bare_probe")  # the timed program carries the program's id
    boxes = None  # the traced program's window size and boxes, once asked (run_program_at_rest_wayland)

    def __init__(self):
        from wayland_desktop import WaylandDesktop
        self.desktop = WaylandDesktop()
        rule = "|".join(self.APP_IDS)
        answer = self.desktop.swaymsg(f'for_window [app_id="^({rule})$"] "floating enable, border none, '
                                      f'move absolute position {WINDOW[0]} {WINDOW[1]}"')
        if not (answer and all(reply.get("success") for reply in answer)):
            self.desktop.close()
            raise RuntimeError(f"sway refused the window rule: {answer}")
        self.socket = os.path.join(self.desktop.env["XDG_RUNTIME_DIR"], self.desktop.env["WAYLAND_DISPLAY"])

    def watch(self, point):
        return ScreencopyWatch(self.socket, point)

    def start(self, command, env=None):
        spawned = time.monotonic()
        return spawned, self.desktop.spawn(command, env=env, stdout=subprocess.PIPE)

    def check_placement(self, process):
        """The process's window stands where the watched point expects it."""
        windows = self.desktop.windows(process.pid)
        places = [(w["rect"]["x"] + w["window_rect"]["x"], w["rect"]["y"] + w["window_rect"]["y"],
                   w["window_rect"]["width"], w["window_rect"]["height"], w.get("app_id")) for w in windows]
        assert any(place[:4] == WINDOW for place in places), f"windows at {places}, not at {WINDOW}"

    def close(self):
        self.desktop.close()


def run_program(screen, site, rows, suffix, env):
    """One start of the program: the moments, the pixels, and memory after the switch."""
    watch = screen.watch(WATCHED)
    spawned, program = screen.start([os.path.join(BUILD, "musicbox_timed_program")],
                                    dict(env, MUSICBOX_VENDOR_HOST=f"127.0.0.1:{site.port}"))
    marks = Marks(program)
    shown = marks.wait("window-shown")
    marks.wait("main-shown", timeout=30)
    main_shown = marks.seen["main-shown"]
    wait_for(lambda: watch.first(is_main, main_shown), timeout=5)
    screen.check_placement(program)
    time.sleep(4.0)
    rows["pss_main" + suffix].append(pss_mib(program.pid))
    stop(program)
    watch.stop()
    if suffix:
        return
    welcome = watch.first(is_welcome)
    for mark in STEPS_BEFORE_LOADING + STEPS_AFTER_LOADING:
        if mark in marks.seen:
            rows["at_" + mark].append((marks.seen[mark] - spawned) * 1000)
    rows["welcome_loading"].append((marks.seen["welcome-loading"] - spawned) * 1000)
    rows["armed"].append((marks.seen["timers-armed"] - spawned) * 1000)
    rows["shown"].append((shown - spawned) * 1000)
    rows["start_welcome_pixels"].append((welcome - spawned) * 1000)
    rows["shown_welcome_pixels"].append((welcome - shown) * 1000)
    rows["white_before_welcome"].append(watch.time_in(is_white, shown, welcome) * 1000)
    # The point's first change after the window is marked shown is its first frame on the
    # screen: GDK marks a Wayland window shown as it asks for it, before the compositor has
    # shown anything, and an X11 window is mapped before the window manager and the server
    # have put it up. What is black from then on is the window's own.
    first_frame = next((at for at, _ in watch.changes if at >= shown), welcome)
    rows["before_first_frame"].append((first_frame - shown) * 1000)
    rows["black_before_welcome"].append(watch.time_in(is_black, first_frame, welcome) * 1000)
    # The switch: from the last welcome pixel to the first main-page pixel.
    main = watch.first(is_main, main_shown)
    last_welcome = max((at for at, p in watch.changes if is_welcome(p) and at <= main), default=main)
    neither = watch.time_in(lambda p: is_black(p) or is_white(p), last_welcome, main)
    rows["switch_gap"].append(neither * 1000)


def run_probe(screen, page, rows, key, env, compositing=True):
    watch = screen.watch(WATCHED)
    command = [os.path.join(BUILD, "musicbox_bare_probe"), page, "sandbox"] + ([] if compositing else ["no-compositing"])
    spawned, probe = screen.start(command, env)
    marks = Marks(probe)
    marks.wait("first-paint")
    own = wait_for(lambda: watch.first(is_welcome if "welcome" in key else is_main), timeout=10)
    screen.check_placement(probe)
    if key:
        rows[key].append((own - spawned) * 1000 if own else float("nan"))
        rows["probe_loading"].append((marks.seen["view-loading"] - spawned) * 1000)
    time.sleep(6.0)
    pss = pss_mib(probe.pid)
    stop(probe)
    watch.stop()
    return pss


def main():
    screen = SwayScreen() if WAYLAND else X11Screen()
    desktop = screen.desktop
    site = Site(desktop)
    rest_site = Site(desktop, main_page=REST_PAGE) if ONLY != "start" else None
    base = f"http://127.0.0.1:{site.port}"
    welcome, main_page = base + "/music/yyh/Welcome/index.htm", base + "/music/yyh/V4.1/index.htm"
    rows = collections.defaultdict(list)
    try:
        for _ in range(ROUNDS):
            rows["load"].append(os.getloadavg()[0])
            if rest_site is not None:
                (run_program_at_rest_wayland if WAYLAND else run_program_at_rest)(screen, rest_site, rows)
                run_probe_at_rest(screen, f"http://127.0.0.1:{rest_site.port}{REST_PAGE}", rows)
            if ONLY == "rest":
                continue
            run_program(screen, site, rows, "", {})
            run_program(screen, site, rows, "_off", NO_COMPOSITING)
            run_program(screen, site, rows, "_engine", {"MUSICBOX_BENCH_ENGINE_RENDERING": "1"})
            run_probe(screen, welcome, rows, "probe_welcome_pixels", {}, compositing=False)
            rows["probe_pss"].append(run_probe(screen, main_page, rows, "", {}, compositing=False))
            rows["probe_pss_engine"].append(run_probe(screen, main_page, rows, "", {}))
            if WAYLAND:
                continue
            for suffix, env in (("", NO_COMPOSITING), ("_engine", {})):
                _, surf = start(desktop, ["surf", main_page], env)
                time.sleep(8.0)
                rows["surf_pss" + suffix].append(pss_mib(surf.pid))
                stop(surf)
    finally:
        site.stop()
        if rest_site is not None:
            rest_site.stop()
        screen.close()

    m = {key: statistics.median(values) for key, values in rows.items() if values}
    loads = rows["load"] + [os.getloadavg()[0]]
    print(f"medians of {ROUNDS} rounds ({screen.name}, demo site on 127.0.0.1); load (1 min) at each round "
          f"{', '.join(f'{load:.2f}' for load in loads)}")
    print(f"{'measure':64} {'value':>10}")
    line = lambda label, value, unit: print(f"{label:64} {value:>7.0f} {unit}")
    ratio = lambda label, value: print(f"{label:64} {value:>10.2f}")
    if STEPS:
        steps = sorted(STEPS)
        line("pixel watch: one sample a frame sway shows; median step", statistics.median(steps) * 1000, "ms")
        line("  95th percentile step (sway's own pacing under this load)", steps[len(steps) * 95 // 100] * 1000, "ms")
    if ONLY != "rest":
        print_start(m, line, ratio)
    if rest_site is not None:
        print(f"at rest in the tray, a static page, over {REST_WATCH:.0f} s (a minimal program: the bare probe, "
              "hidden, same page and sandbox):")
        precise = lambda label, value, unit: print(f"{label:64} {value:>7.3f} {unit}")
        names = {"program": "its own process", "web": "web processes", "network": "network process",
                 "other": "sandbox (bwrap, xdg-dbus-proxy)"}
        for what, unit, label in (("cpu", "s/min", "processor time"), ("wakeups", "/min", "wakeups")):
            show = precise if what == "cpu" else line
            for who, name in (("program", "program's tree"), ("probe", "minimal program's tree")):
                show(f"  {name}: {label}", m[f"rest_{what}_{who}"], unit)
                for kind in ("program", "web", "network", "other"):
                    show(f"    {names[kind]}", m[f"rest_{what}_{who}_{kind}"], unit)
            ratio("  ratio (target <= 1.2)", m[f"rest_{what}_program"] / m[f"rest_{what}_probe"])


def print_start(m, line, ratio):
    print("program: process start -> each step of the start (bench/startup/timed_program.cpp):")
    for mark in STEPS_BEFORE_LOADING + STEPS_AFTER_LOADING:
        if "at_" + mark in m:
            line(f"  {mark}", m["at_" + mark], "ms")
    line("program: process start -> welcome pane loading", m["welcome_loading"], "ms")
    line("bare probe: process start -> view loading", m["probe_loading"], "ms")
    ratio("  ratio", m["welcome_loading"] / m["probe_loading"])
    line("program: process start -> timers armed", m["armed"], "ms")
    line("program: process start -> window shown (the splash shows 300 ms after arming)",
         m["shown"], "ms")
    line("program: process start -> welcome page's pixels on screen", m["start_welcome_pixels"], "ms")
    line("bare probe: process start -> welcome page's pixels on screen", m["probe_welcome_pixels"], "ms")
    ratio("  ratio (target <= 1.05)", m["start_welcome_pixels"] / m["probe_welcome_pixels"])
    line("program: window shown -> welcome page's pixels", m["shown_welcome_pixels"], "ms")
    line("  of which before the window's first frame on screen", m["before_first_frame"], "ms")
    line("  of which white", m["white_before_welcome"], "ms")
    line("  of which black, in the window's frames (target 0)", m["black_before_welcome"], "ms")
    line("program: at the switch, time with neither page on screen (target 0)", m["switch_gap"], "ms")
    print("memory (PSS) after the switch / showing the main page:")
    line("  program as it runs (main pane compositing)", m["pss_main"], "MiB")
    print("memory (PSS), compositing off everywhere:")
    line("  program", m["pss_main_off"], "MiB")
    line("  bare probe", m["probe_pss"], "MiB")
    if not WAYLAND:
        line("  surf", m["surf_pss"], "MiB")
    ratio("  program / probe (target <= 1.05)", m["pss_main_off"] / m["probe_pss"])
    print("memory (PSS), every program at the engine's default rendering:")
    line("  program", m["pss_main_engine"], "MiB")
    line("  bare probe", m["probe_pss_engine"], "MiB")
    if not WAYLAND:
        line("  surf", m["surf_pss_engine"], "MiB")
    ratio("  program / probe (target <= 1.05)", m["pss_main_engine"] / m["probe_pss_engine"])


if __name__ == "__main__":
    main()
