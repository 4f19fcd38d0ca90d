#!/usr/bin/env python3
"""Draws the program icon: a glossy round button, a blue ring around a white disc, with a
black pair of beamed eighth notes in the middle. Writes a one-image 32 x 32, 32-bit icon
file of exactly 4286 bytes (22 bytes of header and directory, a 40-byte bitmap header,
4096 bytes of BGRA rows bottom row first, and a 128-byte mask).

Also writes the same picture as a 32 x 32 PNG with alpha. The picture is described in
32 x 32 coordinates and sampled afresh at any other size, so the desktop's icon theme gets
a sharp PNG at each size it asks for (--png SIZE) rather than a blown-up 32 x 32 one.

Usage: draw_icon.py OUTPUT.ico [OUTPUT.png]
       draw_icon.py --png SIZE OUTPUT.png
"""
import math
import struct
import sys

from draw_skin import png

SIZE = 32  # the icon file's size, and the unit of the coordinates below
SAMPLES = 4  # supersampling per axis at 32 pixels and above, for the soft rim


def inside_note(x, y):
    """The two noteheads, their stems and the beam, in 32 x 32 coordinates."""
    def head(cx, cy):
        dx, dy = (x - cx) / 3.2, (y - cy) / 2.3
        # a slanted ellipse
        rx = dx * math.cos(0.45) + dy * math.sin(0.45)
        ry = -dx * math.sin(0.45) + dy * math.cos(0.45)
        return rx * rx + ry * ry <= 1.0
    stems = (12.6 <= x <= 14.0 and 9.5 <= y <= 20.5) or (20.6 <= x <= 22.0 and 8.0 <= y <= 19.0)
    beam_top = 9.5 - (x - 12.6) * (1.5 / 9.4)
    beam = 12.6 <= x <= 22.0 and beam_top <= y <= beam_top + 2.6
    return head(11.0, 20.8) or head(19.0, 19.3) or stems or beam


def sample(x, y):
    """Colour (r, g, b, a) of one point, a in 0..1."""
    cx = cy = 16.0
    r = math.hypot(x - cx, y - cy)
    if r > 15.5:
        return (0, 0, 0, 0.0)
    if r > 12.0:  # the blue ring, lighter towards the top left
        shade = 0.5 + 0.5 * max(0.0, min(1.0, (cy - y + cx - x) / 30 + 0.5))
        return (int(20 * shade), int(90 + 80 * shade), int(170 + 85 * shade), 1.0)
    if inside_note(x, y):
        return (0, 0, 0, 1.0)
    # the white disc with a soft gloss at the top
    gloss = max(0.0, 1.0 - math.hypot(x - 13, y - 9) / 12)
    base = int(225 + 30 * gloss)
    return (base, base, min(255, base + 5), 1.0)


def draw(size=SIZE):
    """Rows of (r, g, b, a) pixels of the picture at size x size."""
    scale = SIZE / size  # exactly 1.0 at 32, so the icon file's pixels never change
    # Smaller pictures take more samples a pixel, so that each pixel still sees about four
    # samples a side of a 32 x 32 pixel.
    samples = max(SAMPLES, math.ceil(SAMPLES * scale))
    pixels = []
    for row in range(size):
        line = []
        for col in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(samples):
                for sx in range(samples):
                    r, g, b, a = sample((col + (sx + 0.5) / samples) * scale,
                                        (row + (sy + 0.5) / samples) * scale)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            n = samples * samples
            alpha = acc[3] / n
            if alpha == 0:
                line.append((0, 0, 0, 0))
            else:
                line.append(tuple(int(round(c / acc[3])) for c in acc[:3]) + (int(round(alpha * 255)),))
        pixels.append(line)
    return pixels


def icon_file(pixels):
    header = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 32, 4264, 22)
    info = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = bytearray()
    for line in reversed(pixels):
        for r, g, b, a in line:
            colour += bytes((b, g, r, a))
    mask = bytearray()
    for line in reversed(pixels):
        bits = 0
        for col, (_, _, _, a) in enumerate(line):
            if a == 0:
                bits |= 1 << (31 - col)
        mask += struct.pack(">I", bits)
    data = header + entry + info + bytes(colour) + bytes(mask)
    assert len(data) == 4286, len(data)
    return data


def main(args):
    if len(args) == 3 and args[0] == "--png":
        size = int(args[1])
        if not 1 <= size <= 1024:
            sys.exit(f"draw_icon.py: a size from 1 to 1024 pixels, not {size}")
        with open(args[2], "wb") as out:
            out.write(png(draw(size)))
        return
    if len(args) not in (1, 2) or args[0].startswith("-"):
        sys.exit(__doc__)
    pixels = draw()
    with open(args[0], "wb") as out:
        out.write(icon_file(pixels))
    if len(args) > 1:
        with open(args[1], "wb") as out:
            out.write(png(pixels))


if __name__ == "__main__":
    main(sys.argv[1:])
