#!/usr/bin/env python3
"""Draws the frame's pictures: for each of the four picture buttons a normal, a hover and a
pressed image of 23 x 23 pixels (grey glyph on black; hover and pressed inside a bevelled
rounded square), and the all-black strip shown by the two picture boxes. Writes PNG files.

Usage: draw_skin.py OUTPUT_DIRECTORY
"""
import os
import struct
import sys
import zlib

SIZE = 23


def png(pixels):
    """RGB or RGBA rows to PNG bytes."""
    height, width, channels = len(pixels), len(pixels[0]), len(pixels[0][0])
    raw = b"".join(b"\0" + bytes(c for px in row for c in px) for row in pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    colour_type = 6 if channels == 4 else 2
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def glyph_maximize():
    pts = set()
    x0, y0, w, h = 5, 4, 13, 14
    for x in range(x0, x0 + w):
        for y in (y0, y0 + 1, y0 + 2, y0 + h - 1):  # a thicker top bar
            pts.add((x, y))
    for y in range(y0, y0 + h):
        pts.add((x0, y))
        pts.add((x0 + w - 1, y))
    return pts


def outline(x0, y0, w, h, pts):
    for x in range(x0, x0 + w):
        pts.add((x, y0))
        pts.add((x, y0 + 1))
        pts.add((x, y0 + h - 1))
    for y in range(y0, y0 + h):
        pts.add((x0, y))
        pts.add((x0 + w - 1, y))


def glyph_restore():
    back, front = set(), set()
    outline(8, 5, 10, 8, back)   # up and to the right
    outline(4, 9, 10, 8, front)
    # the front window hides the back one where they overlap
    hidden = {(x, y) for x in range(5, 13) for y in range(11, 16)}
    return (back - hidden) | front


def glyph_close():
    pts = set()
    for i in range(10):
        for t in (0, 1):
            pts.add((6 + i + t, 6 + i))
            pts.add((15 - i + t, 6 + i))
    return pts


def glyph_minimize():
    return {(x, y) for x in range(7, 16) for y in (12, 13)}


GLYPHS = {"maximize": glyph_maximize, "restore": glyph_restore, "close": glyph_close,
          "minimize": glyph_minimize}


def frame_colour(x, y, pressed):
    """The bevelled rounded square one pixel inside the edge, or None outside it."""
    lo, hi = 1, SIZE - 2
    if not (lo <= x <= hi and lo <= y <= hi):
        return None
    corner = (x in (lo, hi)) and (y in (lo, hi))
    if corner:
        return None
    edge = x in (lo, hi) or y in (lo, hi)
    if edge:
        v = 96 if not pressed else 70
        return (v, v, v)
    # a faint gradient from lighter at the top to black at the bottom
    t = (y - lo) / (hi - lo)
    v = int((44 if not pressed else 30) * (1 - t))
    return (v, v, v)


def image(glyph, role):
    brightness = {"normal": 160, "hover": 200, "pressed": 128}[role]
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            colour = (0, 0, 0)
            if role != "normal":
                colour = frame_colour(x, y, role == "pressed") or colour
            if (x, y) in glyph:
                colour = (brightness, brightness, brightness)
            row.append(colour)
        rows.append(row)
    return rows


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, draw in GLYPHS.items():
        glyph = draw()
        for role in ("normal", "hover", "pressed"):
            with open(os.path.join(out, f"{name}_{role}.png"), "wb") as f:
                f.write(png(image(glyph, role)))
    with open(os.path.join(out, "black_strip.png"), "wb") as f:
        f.write(png([[(0, 0, 0)] * 150 for _ in range(4)]))


if __name__ == "__main__":
    main()
