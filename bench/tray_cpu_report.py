#!/usr/bin/env python3
"""Processor time of the program shown and in the tray, with an animated page playing: the
program's process tree (the program, its web and network processes) under Xvfb, openbox and
tint2, with a sound server of the desktop's own whose sink plays in real time (a sink that
takes the sound as fast as it comes would make the engine decode as fast as it can). The
page is the demo site's tone page: a looping tone under a picture redrawn every frame.

For each round the program is started, measured for WINDOW seconds with its window shown,
sent to the tray with its minimise button and measured for as long again. The program is its
traced build in its place (tests/support/traced_program.cpp, as one copy on the bus), which
says where it placed the minimise button; it writes a line only when something reaches it. Prints the
medians in cores (processor seconds a second of the clock), from /proc/PID/stat (utime and
stime) of every process of the tree at the start and the end of each window.

Usage: bench/tray_cpu_report.py [BUILD_DIRECTORY] [ROUNDS] [WINDOW]
"""
import os
import re
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from desktop import Desktop, Site, TracedProgram, descendants, process_name, wait_for  # noqa: E402

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build/default"
ROUNDS = int(sys.argv[2]) if len(sys.argv) > 2 else 3
WINDOW = float(sys.argv[3]) if len(sys.argv) > 3 else 10.0
TONE_PAGE = "/music/yyh/test/tone.htm"
TICKS = os.sysconf("SC_CLK_TCK")
# How the kernel names the processes (15 characters at most), and the row each goes to.
KINDS = {"WebKitWebProces": "web", "WebKitNetworkPr": "network"}


def cpu_seconds(pid):
    """utime + stime of one process so far, or None once it has gone."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except OSError:
        return None
    return (int(fields[11]) + int(fields[12])) / TICKS  # fields 14 and 15 of stat


def tree_by_kind(pid):
    """The program and every process below it, as {pid: kind}."""
    found = {pid: "program"}
    for child in descendants(pid):
        found[child] = KINDS.get(process_name(child), "other")
    return found


def measure(processes, seconds):
    """Cores used by each kind of process over `seconds` of the clock, from {pid: kind}, and
    the program's tree in all ("total", without the sound server). A process that comes or
    goes in the window counts with what it used while both ends saw it."""
    before = {p: (kind, cpu_seconds(p)) for p, kind in processes.items()}
    start = time.monotonic()
    time.sleep(seconds)
    after = {p: cpu_seconds(p) for p in before}
    elapsed = time.monotonic() - start
    cores = {}
    for p, (kind, used) in before.items():
        if used is not None and after[p] is not None:
            cores[kind] = cores.get(kind, 0.0) + (after[p] - used) / elapsed
    cores["total"] = sum(value for kind, value in cores.items() if kind != "sound server")
    return cores


def playing(site):
    """Whether the page's tone has been reported playing past its first half second."""
    return any(paused == "false" and float(position) > 0.5 for position, paused in
               re.findall(r"tone=([\d.]+)&clock=\d+&paused=(\w+)", " ".join(site.reports())))


def one_round(rows):
    desktop = Desktop()
    try:
        server = desktop.start_sound_server()
        site = Site(desktop, main_page=TONE_PAGE)
        program = TracedProgram(desktop, site, one_copy=True,
                                binary=os.path.join(BUILD, "tests", "musicbox_traced_program"))
        try:
            window = program.shown_window()
            assert wait_for(lambda: program.tray_icon(window), timeout=20), "the icon sits in the tray"
            assert wait_for(lambda: playing(site), timeout=20), "the tone plays"
            time.sleep(2.0)  # the switch to the main page and its first frames are not the steady state
            for state in ("shown", "tray"):
                if state == "tray":
                    window.press("MinimizeButton")
                    assert wait_for(window.hidden), "the window went to the tray"
                    time.sleep(2.0)  # the engine notices that its view is hidden
                cores = measure({**tree_by_kind(program.process.pid), server.pid: "sound server"}, WINDOW)
                for kind, value in cores.items():
                    rows.setdefault((state, kind), []).append(value)
        finally:
            program.stop()
            site.stop()
    finally:
        desktop.close()


def main():
    rows = {}
    for _ in range(ROUNDS):
        one_round(rows)
    kinds = ["program", "web", "network", "other", "total", "sound server"]
    print(f"medians of {ROUNDS} rounds of {WINDOW:.0f} s each (Xvfb, openbox, tint2, a real-time null sink); "
          f"load {os.getloadavg()[0]:.2f}")
    print(f"{'cores used, tone page playing':40} {'shown':>8} {'in tray':>8}")
    names = {"program": "program (its own process)", "web": "web processes", "network": "network process",
             "other": "other processes below it", "total": "program and its processes",
             "sound server": "sound server (not the program's)"}
    for kind in kinds:
        shown, tray = rows.get(("shown", kind)), rows.get(("tray", kind))
        if shown or tray:
            value = lambda values: f"{statistics.median(values):8.3f}" if values else f"{'-':>8}"
            print(f"{names[kind]:40} {value(shown)} {value(tray)}")


if __name__ == "__main__":
    main()
