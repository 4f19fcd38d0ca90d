#!/usr/bin/env python3
"""What `cmake --install` puts on the system: the program, its desktop entry, its icon in
the hicolor theme at each size and as the icon file, its AppStream metadata carrying the
program's version, its manual page, and the copyright and changelog of its package."""
import configparser
import gzip
import os
import re
import shutil
import struct
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

from test_package_files import application_id

BUILD = os.environ.get("MUSICBOX_BUILD_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "build", "default"))


class InstallTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.prefix = tempfile.mkdtemp(prefix="musicbox-install-")
        subprocess.run(["cmake", "--install", BUILD, "--prefix", cls.prefix], check=True, capture_output=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.prefix, ignore_errors=True)

    def path(self, *parts):
        return os.path.join(self.prefix, *parts)

    def test_program_and_desktop_entry(self):
        self.assertTrue(os.access(self.path("bin", "marovi-musicbox"), os.X_OK))
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(self.path("share", "applications", application_id() + ".desktop"), encoding="utf-8")
        desktop = entry["Desktop Entry"]
        self.assertEqual(desktop["Name"], "Marovi音乐盒")
        self.assertEqual(desktop["Comment"], "在线播放影视、音乐的多功能音乐盒")
        self.assertEqual(desktop["Icon"], application_id())
        self.assertEqual(desktop["Exec"].split()[0], "marovi-musicbox")
        if shutil.which("desktop-file-validate"):
            result = subprocess.run(["desktop-file-validate", self.path("share", "applications",
                                                                        application_id() + ".desktop")],
                                    capture_output=True, text=True)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_icon_in_the_hicolor_theme(self):
        for size in (16, 22, 24, 32, 48, 64, 128, 256):
            apps = self.path("share", "icons", "hicolor", f"{size}x{size}", "apps")
            self.assertEqual(os.listdir(apps), [application_id() + ".png"], "the program's icon, by its id alone")
            with open(os.path.join(apps, application_id() + ".png"), "rb") as f:
                header = f.read(24)
            self.assertEqual(header[:8], b"\x89PNG\r\n\x1a\n")
            self.assertEqual(struct.unpack(">II", header[16:24]), (size, size))
        source = os.path.join(os.path.dirname(__file__), "..", "..", "resources", "program_icon.ico")
        with open(self.path("share", "marovi-musicbox", "program_icon.ico"), "rb") as installed, \
                open(source, "rb") as kept:
            self.assertEqual(installed.read(), kept.read())

    def test_manual_page_copyright_and_changelog(self):
        with gzip.open(self.path("share", "man", "man1", "marovi-musicbox.1.gz"), "rt", encoding="utf-8") as f:
            page = f.read()
        self.assertRegex(page, r'\.TH MAROVI-MUSICBOX 1 \S+ "marovi-musicbox 4\.2\.0\.0"')
        for section in ("NAME", "SYNOPSIS", "DESCRIPTION", "ENVIRONMENT", "EXIT STATUS"):
            self.assertIn(f".SH {section}\n", page)
        exit_status = page.split(".SH EXIT STATUS\n")[1]
        self.assertEqual(re.findall(r"^\.B (\d)$", exit_status, re.M), ["0", "1", "2"])
        self.assertIn("MUSICBOX_VENDOR_HOST", page)
        if shutil.which("man"):
            result = subprocess.run(["man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z",
                                     self.path("share", "man", "man1", "marovi-musicbox.1.gz")],
                                    capture_output=True, text=True, env=dict(os.environ, MANWIDTH="80"))
            self.assertEqual(result.stderr, "", "the page formats without warnings")
        with open(self.path("share", "doc", "marovi-musicbox", "copyright"), encoding="utf-8") as f:
            self.assertEqual(f.readline(), "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n")
        with gzip.open(self.path("share", "doc", "marovi-musicbox", "changelog.gz"), "rt", encoding="utf-8") as f:
            self.assertRegex(f.readline(), r"^marovi-musicbox \(4\.2\.0\.0\) ")

    def test_metainfo_carries_the_version(self):
        component = ElementTree.parse(self.path("share", "metainfo", application_id() + ".metainfo.xml")).getroot()
        self.assertEqual(component.find("name").text, "Marovi音乐盒")
        self.assertEqual([r.get("version") for r in component.iter("release")], ["4.2.0.0"])
        self.assertEqual(component.find("launchable").text, application_id() + ".desktop")
        if shutil.which("appstreamcli"):
            result = subprocess.run(["appstreamcli", "validate", "--no-net", "--pedantic",
                                     self.path("share", "metainfo", application_id() + ".metainfo.xml")],
                                    capture_output=True, text=True)
            self.assertNotIn("E:", result.stdout, result.stdout)


if __name__ == "__main__":
    unittest.main(verbosity=2)
