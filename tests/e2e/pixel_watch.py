"""A watch on one point of the screen: what it showed, and when, read while a program starts.
The start-up benchmark times the welcome page's pixels by it, and the real-window cases check
what the window's first frame holds. The colours are the demo site's pages'."""
import threading
import time

from desktop import load_xlib


def is_black(p):
    return max(p) <= 4


def is_white(p):
    return min(p) >= 240


def is_welcome(p):
    """The welcome page's blue."""
    r, g, b = p
    return b > r + 60


def is_desktop(p):
    """The X11 desktop's grey (grey_desktop)."""
    return p == (128, 128, 128)


def is_main(p):
    """The main page: anything drawn that is neither black, white, the welcome's blue nor the
    desktop."""
    return not (is_black(p) or is_white(p) or is_welcome(p) or is_desktop(p))


class Watch:
    """What a pixel watch saw: (CLOCK_MONOTONIC seconds, (r, g, b)) at each change, in
    `changes`."""

    def first(self, test, after=0.0):
        """When the point first showed a pixel that passes the test, at or after a moment."""
        for i, (at, pixel) in enumerate(self.changes):
            if test(pixel):
                nxt = self.changes[i + 1][0] if i + 1 < len(self.changes) else float("inf")
                if nxt >= after:
                    return max(at, after)
        return None

    def time_in(self, test, start, end):
        """How long the point showed pixels that pass the test between two moments."""
        total = 0.0
        for i, (at, pixel) in enumerate(self.changes):
            nxt = self.changes[i + 1][0] if i + 1 < len(self.changes) else end
            lo, hi = max(at, start), min(nxt, end)
            if hi > lo and test(pixel):
                total += hi - lo
        return total


class PixelWatch(Watch, threading.Thread):
    """Reads one point of the screen every 2 ms; keeps (CLOCK_MONOTONIC seconds, (r, g, b))
    at each change."""

    def __init__(self, display, point):
        super().__init__(daemon=True)
        x11 = load_xlib()
        self.x11, self.point = x11, point
        self.display = x11.XOpenDisplay(display.encode())
        self.root = x11.XDefaultRootWindow(self.display)
        self.changes, self.running = [], True
        self.start()

    def run(self):
        all_planes, z_pixmap = 0xFFFFFFFF, 2
        last = None
        while self.running:
            image = self.x11.XGetImage(self.display, self.root, self.point[0], self.point[1], 1, 1,
                                       all_planes, z_pixmap)
            now = time.monotonic()
            if image:
                value = self.x11.XGetPixel(image, 0, 0)
                self.x11.XDestroyImage(image)
                pixel = ((value >> 16) & 255, (value >> 8) & 255, value & 255)
                if pixel != last:
                    self.changes.append((now, pixel))
                    last = pixel
            time.sleep(0.002)

    def stop(self):
        if not self.running:
            return
        self.running = False
        self.join()
        self.x11.XCloseDisplay(self.display)


def grey_desktop(display, colour=0x808080):
    """The desktop's background grey (or the colour given), so that the black of a window's
    frame is told from the screen's black before the window is up."""
    x11 = load_xlib()
    connection = x11.XOpenDisplay(display.encode())
    root = x11.XDefaultRootWindow(connection)
    x11.XSetWindowBackground(connection, root, colour)
    x11.XClearWindow(connection, root)
    x11.XCloseDisplay(connection)  # flushes the requests
