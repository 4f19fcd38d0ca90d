#!/usr/bin/env python3
"""The button images as the picture buttons draw them: 23 x 23, and no close image holds
the close button's transparent colour (it would cut holes in the button's shape)."""
import os
import struct
import unittest
import zlib

SKIN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources", "skin")


def read_png(path):
    """(width, height, rows of pixels) of an 8-bit RGB or RGBA PNG without interlacing; each
    pixel an RGB triple or an RGBA quadruple."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour_type = header[:4]
    assert depth == 8 and colour_type in (2, 6), "8-bit RGB or RGBA"
    n = 3 if colour_type == 2 else 4
    raw, rows, previous = zlib.decompress(idat), [], bytearray(width * n)
    for y in range(height):
        line = raw[y * (width * n + 1):(y + 1) * (width * n + 1)]
        kind, row = line[0], bytearray(line[1:])
        for i in range(len(row)):
            left = row[i - n] if i >= n else 0
            up, corner = previous[i], previous[i - n] if i >= n else 0
            if kind == 1:
                row[i] = (row[i] + left) & 255
            elif kind == 2:
                row[i] = (row[i] + up) & 255
            elif kind == 3:
                row[i] = (row[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                row[i] = (row[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append([tuple(row[i:i + n]) for i in range(0, len(row), n)])
        previous = row
    return width, height, rows


class SkinTest(unittest.TestCase):
    def test_button_images_are_23_by_23_grey_on_black(self):
        for name in ("maximize", "restore", "close", "minimize"):
            for role in ("normal", "hover", "pressed"):
                width, height, rows = read_png(os.path.join(SKIN, f"{name}_{role}.png"))
                self.assertEqual((width, height), (23, 23), f"{name}_{role}")
                pixels = [p for row in rows for p in row]
                self.assertTrue(all(r == g == b for r, g, b in pixels), f"{name}_{role} is grey")
                self.assertEqual(rows[0][0], (0, 0, 0), f"{name}_{role} on black")
                self.assertGreater(max(p[0] for p in pixels), 100, f"{name}_{role} has a glyph")

    def test_close_images_keep_the_whole_square(self):
        for role in ("normal", "hover", "pressed"):
            _, _, rows = read_png(os.path.join(SKIN, f"close_{role}.png"))
            self.assertNotIn((255, 80, 128), [p for row in rows for p in row])

    def test_the_black_strip_is_black(self):
        width, height, rows = read_png(os.path.join(SKIN, "black_strip.png"))
        self.assertEqual((width, height), (150, 4))
        self.assertEqual({p for row in rows for p in row}, {(0, 0, 0)})


if __name__ == "__main__":
    unittest.main()
