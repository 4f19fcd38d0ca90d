"""A desktop without a display for tests and benchmarks: Xvfb, openbox and a tint2 panel,
the demo site on a port of its own, and screenshots read without ImageMagick's convert."""
import os
import re
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time
import zlib

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SHOTS = os.environ.get("MUSICBOX_SCREENSHOTS") or tempfile.mkdtemp(prefix="musicbox-shots-")
os.makedirs(SHOTS, exist_ok=True)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(predicate, timeout=10.0, step=0.05):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    return predicate()


class Desktop:
    """Xvfb, openbox and a tint2 panel; a null sound device where there is no sound card."""

    def __init__(self):
        self.processes = []
        read, write = os.pipe()
        self.processes.append(subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
            pass_fds=(write,), stderr=subprocess.DEVNULL))
        os.close(write)
        with os.fdopen(read) as f:
            display = f.readline().strip()
        self.env = dict(os.environ, DISPLAY=":" + display, NO_AT_BRIDGE="1")
        self.home = tempfile.mkdtemp(prefix="musicbox-home-")
        self.env["HOME"] = self.home
        with open(os.path.join(self.home, ".asoundrc"), "w") as f:
            f.write("pcm.!default { type null }\nctl.!default { type hw card 0 }\n")
        self.spawn(["openbox"])
        wait_for(lambda: "window id" in self.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK"))
        self.spawn(["tint2"])
        wait_for(lambda: self.work_area()[3] < 768, timeout=5)

    def spawn(self, command, **kwargs):
        process = subprocess.Popen(command, env=self.env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, **kwargs)
        self.processes.append(process)
        return process

    def run(self, *command):
        return subprocess.run(command, env=self.env, capture_output=True, text=True).stdout

    def work_area(self):
        numbers = re.findall(r"\d+", self.run("xprop", "-root", "_NET_WORKAREA").split("=")[-1])
        return tuple(int(n) for n in numbers[:4]) if len(numbers) >= 4 else (0, 0, 1024, 768)

    def screenshot(self, name):
        """The whole screen, kept as a PNG in the screenshot folder to look at."""
        ppm = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], env=self.env,
                             capture_output=True).stdout
        shot = Screenshot(ppm)
        shot.save(os.path.join(SHOTS, name + ".png"))
        return shot

    @staticmethod
    def colour(shot, x, y, width=1, height=1):
        return shot.mean(x, y, width, height)

    def close(self):
        for process in reversed(self.processes):
            process.terminate()
        for process in self.processes:
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                process.kill()
        shutil.rmtree(self.home, ignore_errors=True)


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
        rows = b"".join(b"\0" + self.pixels[r * self.width * 3:(r + 1) * self.width * 3]
                        for r in range(self.height))

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n"
                    + chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0))
                    + chunk(b"IDAT", zlib.compress(rows, 6)) + chunk(b"IEND", b""))


class Site:
    """The demo site on a port of its own, with a log of what the pages report."""

    def __init__(self, desktop, home_page_delay=0.0):
        self.port = free_port()
        self.log = tempfile.mktemp(prefix="musicbox-report-")
        self.process = desktop.spawn([sys.executable, os.path.join(SOURCE, "demo-site/serve.py"),
                                      str(self.port), self.log, str(home_page_delay)])
        wait_for(self.answers)

    def answers(self):
        try:
            socket.create_connection(("127.0.0.1", self.port), timeout=0.2).close()
            return True
        except OSError:
            return False

    def audio_positions(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log) as f:
            return [float(m.group(1)) for m in re.finditer(r"audio=([\d.]+)&paused=false", f.read())]

    def stop(self):
        self.process.terminate()
        self.process.wait()
