#!/usr/bin/env python3
"""Start-up time and memory of the program beside a bare WebKitGTK probe (one view that
starts a load: the floor WebKitGTK sets) and surf (Debian's minimal WebKitGTK browser), all
under Xvfb with openbox against the demo site. Prints a table of medians.

Usage: bench/startup_report.py [BUILD_DIRECTORY] [ROUNDS]
"""
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from desktop import Desktop, Site, wait_for  # noqa: E402

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build/default"
ROUNDS = int(sys.argv[2]) if len(sys.argv) > 2 else 5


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


def main():
    desktop = Desktop()
    site = Site(desktop)
    base = f"http://127.0.0.1:{site.port}"
    welcome, main_page = base + "/music/yyh/Welcome/index.htm", base + "/music/yyh/V4.1/index.htm"
    rows = {key: [] for key in ("armed", "shown_after_armed", "shown", "welcome_paint", "pss_welcome",
                                "pss_main", "probe_loading", "probe_paint", "probe_pss", "surf_pss")}
    for _ in range(ROUNDS):
        spawned, program = start(desktop, [os.path.join(BUILD, "musicbox_timed_program")],
                                 {"MUSICBOX_VENDOR_HOST": f"127.0.0.1:{site.port}"})
        marks = Marks(program)
        armed = marks.wait("timers-armed")
        shown = marks.wait("window-shown")
        paint = marks.wait("welcome-paint")
        rows["armed"].append((armed - spawned) * 1000)
        rows["shown_after_armed"].append((shown - armed) * 1000)
        rows["shown"].append((shown - spawned) * 1000)
        rows["welcome_paint"].append((paint - spawned) * 1000)
        time.sleep(max(0.0, spawned + 3.0 - time.monotonic()))
        rows["pss_welcome"].append(pss_mib(program.pid))
        marks.wait("main-shown")
        time.sleep(4.0)
        rows["pss_main"].append(pss_mib(program.pid))
        stop(program)

        spawned, probe = start(desktop, [os.path.join(BUILD, "musicbox_bare_probe"), main_page])
        marks = Marks(probe)
        rows["probe_loading"].append((marks.wait("view-loading") - spawned) * 1000)
        rows["probe_paint"].append((marks.wait("first-paint") - spawned) * 1000)
        time.sleep(6.0)
        rows["probe_pss"].append(pss_mib(probe.pid))
        stop(probe)

        _, surf = start(desktop, ["surf", main_page])
        time.sleep(8.0)
        rows["surf_pss"].append(pss_mib(surf.pid))
        stop(surf)
    site.stop()
    desktop.close()

    m = {key: statistics.median(values) for key, values in rows.items()}
    print(f"medians of {ROUNDS} rounds (Xvfb, openbox, demo site on 127.0.0.1)")
    print(f"{'measure':58} {'value':>10}")
    line = lambda label, value, unit: print(f"{label:58} {value:>7.0f} {unit}")
    line("program: process start -> timers armed", m["armed"], "ms")
    line("bare probe: process start -> view loading (floor)", m["probe_loading"], "ms")
    print(f"{'  ratio (target <= 1.2)':58} {m['armed'] / m['probe_loading']:>10.2f}")
    line("program: timers armed -> window shown (target <= 350)", m["shown_after_armed"], "ms")
    line("program: process start -> window shown", m["shown"], "ms")
    line("program: process start -> welcome page first paint", m["welcome_paint"], "ms")
    line("bare probe: process start -> main page first paint", m["probe_paint"], "ms")
    line("program: PSS with the welcome page shown", m["pss_welcome"], "MiB")
    line("program: PSS after the switch to the main page", m["pss_main"], "MiB")
    line("bare probe: PSS showing the main page", m["probe_pss"], "MiB")
    line("surf: PSS showing the main page", m["surf_pss"], "MiB")
    print(f"{'  program after the switch / surf (target <= 1.05)':58} {m['pss_main'] / m['surf_pss']:>10.2f}")


if __name__ == "__main__":
    main()
