#!/usr/bin/env python3
"""Files the Debian package carries that the build draws or keeps: the program icon at each
size of the hicolor theme, drawn at that size (sharp, and the same picture at every size),
the Windows icon file unchanged, one version in every record of the release, and the
program's application id naming its desktop entry, its AppStream metadata and its icon.

Environment: MUSICBOX_PACKAGE_FILES (the build's folder of generated package files),
MUSICBOX_ICON_THEMES (the build's theme folder beside the program, which holds the icons).
"""
import configparser
import hashlib
import os
import re
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

from test_skin import read_png

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
RESOURCES = os.path.join(SOURCE, "resources")
PACKAGE_FILES = os.environ.get("MUSICBOX_PACKAGE_FILES", "")
ICON_THEMES = os.environ.get("MUSICBOX_ICON_THEMES", "")
THEME_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
ICON_FILE_SHA256 = "b0e012d8aef1517827dbe9663ca26ee6aaa83a41cee3e661749217b47c57f369"


def application_id():
    """The program's application id, as the program has it."""
    with open(os.path.join(SOURCE, "src", "frame", "texts.h"), encoding="utf-8") as f:
        return re.search(r'ApplicationId\[\] = "([^"]*)"', f.read()).group(1)


def theme_icon(size):
    return os.path.join(ICON_THEMES, "hicolor", f"{size}x{size}", "apps", application_id() + ".png")


def at(size, x, y):
    """The pixel of a size x size picture that holds the point (x, y) of the 32 x 32 plan."""
    return int(x * size / 32), int(y * size / 32)


class ThemeIconTest(unittest.TestCase):
    def icon(self, size):
        path = theme_icon(size)
        self.assertTrue(os.path.isfile(path), f"no {size} x {size} icon at {path}")
        width, height, rows = read_png(path)
        self.assertEqual((width, height), (size, size))
        self.assertEqual(len(rows[0][0]), 4, "RGBA")
        return rows

    def test_every_size_shows_the_ring_the_disc_and_the_notes(self):
        for size in THEME_SIZES:
            with self.subTest(size=size):
                rows = self.icon(size)
                pixel = lambda x, y: rows[at(size, x, y)[1]][at(size, x, y)[0]]
                for corner in ((0, 0), (size - 1, 0), (0, size - 1), (size - 1, size - 1)):
                    self.assertEqual(rows[corner[1]][corner[0]][3], 0, f"corner {corner} is transparent")
                r, g, b, a = pixel(2.25, 16)
                self.assertEqual(a, 255)
                self.assertGreater(b, r + 100, f"the ring is blue: {(r, g, b)}")
                self.assertGreaterEqual(min(pixel(16, 25)), 200, "the disc is white below the notes")
                r, g, b, a = pixel(11, 20.8)
                self.assertEqual(a, 255)
                self.assertLess(max(r, g, b), 60, "a notehead is black")

    def test_large_icons_are_drawn_at_their_size_not_blown_up(self):
        # A picture scaled up from 32 pixels has a rim several pixels soft; one drawn at
        # its size has a rim at most a pixel or two soft.
        for size in (128, 256):
            with self.subTest(size=size):
                rows = self.icon(size)
                middle = size // 2
                row = [rows[middle][x][3] for x in range(middle)]
                column = [rows[y][middle][3] for y in range(middle)]
                for line in (row, column):
                    self.assertLessEqual(sum(1 for a in line if 0 < a < 255), 2, line[:16])
                    self.assertEqual(line[0], 0)
                    self.assertEqual(line[-1], 255)

    def test_the_32_pixel_icon_is_the_one_in_resources(self):
        with open(theme_icon(32), "rb") as built, \
                open(os.path.join(RESOURCES, "program_icon.png"), "rb") as kept:
            self.assertEqual(built.read(), kept.read())


class IconFileTest(unittest.TestCase):
    def test_icon_file_is_unchanged_and_drawn_so(self):
        with open(os.path.join(RESOURCES, "program_icon.ico"), "rb") as f:
            icon = f.read()
        self.assertEqual(len(icon), 4286)
        self.assertEqual(icon[:22].hex(" "), "00 00 01 00 01 00 20 20 00 00 01 00 20 00 a8 10 00 00 16 00 00 00")
        self.assertEqual(hashlib.sha256(icon).hexdigest(), ICON_FILE_SHA256)
        with tempfile.TemporaryDirectory() as folder:
            subprocess.run([sys.executable, os.path.join(RESOURCES, "draw_icon.py"), os.path.join(folder, "icon.ico"),
                            os.path.join(folder, "icon.png")], check=True)
            with open(os.path.join(folder, "icon.ico"), "rb") as f:
                self.assertEqual(f.read(), icon, "the generator draws the icon file as it is kept")


class VersionTest(unittest.TestCase):
    def test_every_release_record_names_the_program_version(self):
        with open(os.path.join(SOURCE, "CMakeLists.txt"), encoding="utf-8") as f:
            version = re.search(r"project\(\s*marovi_musicbox\s+VERSION\s+([\d.]+)", f.read()).group(1)
        metainfo = ElementTree.parse(os.path.join(RESOURCES, application_id() + ".metainfo.xml")).getroot()
        self.assertEqual(next(metainfo.iter("release")).get("version"), version, "the newest AppStream release")
        with open(os.path.join(SOURCE, "packaging", "changelog"), encoding="utf-8") as f:
            self.assertRegex(f.readline(), rf"^marovi-musicbox \({re.escape(version)}\) ", "the newest changelog entry")


class ApplicationIdTest(unittest.TestCase):
    """One id for the program among the desktop's applications: the program's own (which its
    window and its application on the session bus carry) names its desktop entry, which
    names its icon and the window's class, and its AppStream component, which names the entry
    and has a home page. The command stays marovi-musicbox."""

    def test_the_id_is_reverse_dns_as_the_bus_and_appstream_ask(self):
        # Elements of letters, digits and underscores, none starting with a digit, at least
        # two, in 255 characters at most (a bus name's rules); no dash, which an id's object
        # path on the bus cannot hold.
        self.assertRegex(application_id(), r"^[A-Za-z_][A-Za-z0-9_]*(\.[A-Za-z_][A-Za-z0-9_]*)+$")
        self.assertLessEqual(len(application_id()), 255)

    def test_the_id_names_the_desktop_entry_its_icon_and_the_windows_class(self):
        found = sorted(name for name in os.listdir(RESOURCES) if name.endswith((".desktop", ".metainfo.xml")))
        self.assertEqual(found, [application_id() + ".desktop", application_id() + ".metainfo.xml"])
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(os.path.join(RESOURCES, application_id() + ".desktop"), encoding="utf-8")
        desktop = entry["Desktop Entry"]
        self.assertEqual((desktop["Icon"], desktop["StartupWMClass"]), (application_id(), application_id()))
        self.assertEqual(desktop["Exec"].split()[0], "marovi-musicbox")
        for size in THEME_SIZES:
            self.assertTrue(os.path.isfile(theme_icon(size)), theme_icon(size))

    def test_the_id_names_the_appstream_component_which_names_the_entry_and_a_home_page(self):
        component = ElementTree.parse(os.path.join(RESOURCES, application_id() + ".metainfo.xml")).getroot()
        self.assertEqual(component.find("id").text, application_id())
        self.assertEqual([(l.get("type"), l.text) for l in component.iter("launchable")],
                         [("desktop-id", application_id() + ".desktop")])
        self.assertEqual([u.text for u in component.iter("url") if u.get("type") == "homepage"],
                         ["https://example.org/"])
        self.assertEqual([b.text for b in component.iter("binary")], ["marovi-musicbox"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
