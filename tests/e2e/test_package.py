#!/usr/bin/env python3
"""The Debian package on a fresh Debian root (12 or 13): apt installs it with everything it depends
on, the program there finds every library it links, starts from its desktop entry and shows
its window with the welcome page and then the main page of the demo site, whose music
plays; a purge then takes away every file the package brought.

scripts/test-package makes the root with debootstrap, mounts what programs in it need and
takes it all down again; run it, not this file. The X server, the window manager and the
demo site run outside the root; the root shares the network and the X socket folder.

Environment: MUSICBOX_TEST_ROOT (the root), MUSICBOX_PACKAGE (the .deb),
MUSICBOX_SCREENSHOTS (where pictures go).
"""
import os
import shutil
import signal
import subprocess
import unittest

from desktop import APPLICATION_ID, SHOTS, Desktop, Site, main_page_shows, main_window, wait_for

ROOT = os.path.realpath(os.environ.get("MUSICBOX_TEST_ROOT", "/nonexistent"))
PACKAGE = os.environ.get("MUSICBOX_PACKAGE", "")
NAME = "marovi-musicbox"
WELCOME_PAGE = "/music/yyh/Welcome/index.htm"
MAIN_PAGE = "/music/yyh/V4.1/index.htm"
# What a person's session would have, and nothing of the host's.
SESSION = {"PATH": "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin", "HOME": "/root",
           "LANG": "C.UTF-8", "NO_AT_BRIDGE": "1"}
# Folders of the root that are mounts or caches, not files of the system.
NOT_WALKED = {"/proc", "/sys", "/dev", "/tmp", "/var/cache/apt/archives"}


def in_root(*command, env=None, output=None):
    """Runs a command inside the root and returns the finished process, with its output
    unless it goes to the file given (a program started from it keeps the output open)."""
    chroot = ["chroot", ROOT, "env", "-i", *(f"{k}={v}" for k, v in dict(SESSION, **(env or {})).items()), *command]
    if output:
        return subprocess.run(chroot, stdout=output, stderr=output, stdin=subprocess.DEVNULL)
    return subprocess.run(chroot, capture_output=True, text=True, stdin=subprocess.DEVNULL)


def files_in_root():
    """Every path of the root, as the root sees it."""
    paths = set()
    for folder, folders, files in os.walk(ROOT):
        inside = "/" + os.path.relpath(folder, ROOT) if folder != ROOT else ""
        folders[:] = [f for f in folders if inside + "/" + f not in NOT_WALKED]
        paths.update(inside + "/" + name for name in folders + files)
    return paths


def owned_in_root():
    """Every path that a package installed in the root lists."""
    info = os.path.join(ROOT, "var/lib/dpkg/info")
    owned = set()
    for name in os.listdir(info):
        if name.endswith(".list"):
            with open(os.path.join(info, name), encoding="utf-8", errors="surrogateescape") as f:
                owned.update(line.rstrip("\n") for line in f)
    return owned


def processes_in_root():
    """Ids of the processes whose root is the test root."""
    pids = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                if os.readlink(f"/proc/{entry}/root") == ROOT:
                    pids.append(int(entry))
            except OSError:
                pass
    return pids


def program_pids():
    """Ids of the program's processes in the root."""
    pids = []
    for pid in processes_in_root():
        try:
            if os.path.basename(os.readlink(f"/proc/{pid}/exe")) == NAME:
                pids.append(pid)
        except OSError:
            pass
    return pids


def end_processes_in_root():
    for pid in processes_in_root():
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
    if not wait_for(lambda: not processes_in_root(), timeout=5):
        for pid in processes_in_root():
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass


class PackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # Not a test to run alone: scripts/test-package makes the root and names the package.
        assert os.path.isfile(os.path.join(ROOT, "etc/debian_version")), f"no Debian root at {ROOT}"
        assert PACKAGE.endswith(".deb") and os.path.isfile(PACKAGE), f"no package at '{PACKAGE}'"

    def tearDown(self):
        end_processes_in_root()

    def test_install_start_from_the_menu_and_purge(self):
        before = files_in_root()
        listed = self.install()
        self.assert_every_library_is_found()
        self.start_from_the_menu_and_watch()
        self.purge(before, listed)

    def install(self):
        """apt installs the package and all it depends on, and nothing it only recommends."""
        name = os.path.basename(PACKAGE)
        shutil.copy(PACKAGE, os.path.join(ROOT, "tmp", name))
        result = in_root("sh", "-c", 'cd /tmp && exec apt-get install -y --no-install-recommends "./$1"', "sh", name,
                         env={"DEBIAN_FRONTEND": "noninteractive"})
        self.assertEqual(result.returncode, 0, "apt-get install failed:\n" + (result.stdout + result.stderr)[-4000:])
        os.remove(os.path.join(ROOT, "tmp", name))

        listed = in_root("dpkg-query", "--listfiles", NAME).stdout.split("\n")
        listed = {path for path in listed if path.startswith("/")}
        expected = {"/usr/bin/marovi-musicbox", f"/usr/share/applications/{APPLICATION_ID}.desktop",
                    f"/usr/share/metainfo/{APPLICATION_ID}.metainfo.xml",
                    "/usr/share/man/man1/marovi-musicbox.1.gz", "/usr/share/doc/marovi-musicbox/copyright",
                    "/usr/share/marovi-musicbox/program_icon.ico"}
        expected |= {f"/usr/share/icons/hicolor/{s}x{s}/apps/{APPLICATION_ID}.png" for s in (16, 22, 24, 32, 48, 64, 128, 256)}
        self.assertEqual(expected - listed, set(), "files the package should have installed")
        for path in expected:
            self.assertTrue(os.path.isfile(os.path.join(ROOT, path.lstrip("/"))), path)

        fonts = in_root("dpkg-query", "--show", "--showformat=${Package} ${Status}\n", "fonts-wqy-microhei",
                        "fonts-noto-cjk").stdout
        self.assertRegex(fonts, r"install ok installed", "a font with Chinese characters came with the package")
        return listed

    def assert_every_library_is_found(self):
        """Each library the program links is there, and the program really starts: without
        a display it ends with 1, with a malformed server setting with 2."""
        ldd = in_root("ldd", "/usr/bin/marovi-musicbox")
        self.assertEqual(ldd.returncode, 0, ldd.stdout + ldd.stderr)
        missing = [line.split()[0] for line in ldd.stdout.splitlines() if "not found" in line]
        self.assertEqual(missing, [], "libraries the program links that the package's Depends did not bring "
                                      "into the clean root")
        no_display = in_root("marovi-musicbox")
        self.assertEqual(no_display.returncode, 1, no_display.stderr)
        self.assertIn("cannot open the X display", no_display.stderr)
        bad_host = in_root("marovi-musicbox", env={"MUSICBOX_VENDOR_HOST": "example.org/path"})
        self.assertEqual(bad_host.returncode, 2, bad_host.stderr)
        self.assertIn("MUSICBOX_VENDOR_HOST", bad_host.stderr)

    def start_from_the_menu_and_watch(self):
        """The desktop's launcher starts the program by its desktop entry's id, as a menu
        does; the window shows the welcome page, then the main page, whose music plays."""
        # The launcher is GTK's own, from the package a desktop has it in.
        result = in_root("apt-get", "install", "-y", "--no-install-recommends", "libgtk-3-bin",
                         env={"DEBIAN_FRONTEND": "noninteractive"})
        self.assertEqual(result.returncode, 0, (result.stdout + result.stderr)[-4000:])
        # No sound card here: the music plays into a null device.
        with open(os.path.join(ROOT, "root/.asoundrc"), "w") as f:
            f.write("pcm.!default { type null }\nctl.!default { type hw card 0 }\n")

        desktop = Desktop(panel=False)
        self.addCleanup(desktop.close)
        site = Site(desktop)
        self.addCleanup(site.stop)
        log_path = os.path.join(SHOTS, "program_in_root.log")
        with open(log_path, "w") as log:
            launch = in_root("gtk-launch", APPLICATION_ID, output=log,
                             env={"DISPLAY": desktop.env["DISPLAY"], "MUSICBOX_VENDOR_HOST": f"127.0.0.1:{site.port}"})
        self.assertEqual(launch.returncode, 0, f"gtk-launch failed; see {log_path}")

        def program_window():
            """The shown window of the program in the root, past its tray icon."""
            for pid in program_pids():
                found = main_window(desktop, pid, shown_only=True)
                if found:
                    return found
            return None
        window = wait_for(program_window, timeout=30)
        self.assertIsNotNone(window, f"no window of the program in the root showed; its output is in {log_path}")
        x, y, width, height = window.geometry()
        self.assertEqual((width, height), (684, 480))

        def welcome_shows(shot):
            r, g, b = shot.mean(x + 330, y + 236, 40, 40)
            return b > r + 60
        self.assertTrue(welcome_shows(desktop.screenshot_when("package_welcome", welcome_shows, timeout=15)),
                        "the welcome page never showed")
        self.assertTrue(site.requests(WELCOME_PAGE))

        self.assertTrue(wait_for(lambda: site.requests(MAIN_PAGE), timeout=15), "the main page was never asked for")
        main = desktop.screenshot_when("package_main", lambda shot: main_page_shows(shot, x, y), timeout=15)
        self.assertTrue(main_page_shows(main, x, y), "the main page never replaced the welcome page")
        self.assertTrue(wait_for(lambda: len(set(site.audio_positions()) - {0.0}) >= 2, timeout=15),
                        f"the main page's music does not play: {site.audio_positions()[-5:]}")
        self.assertTrue(site.requests("/"), "the home page was read for the latest-version notice")

        # A close request from the window manager ends it.
        desktop.run("xdotool", "windowactivate", "--sync", window.id, "key", "alt+F4")
        self.assertTrue(wait_for(lambda: not program_pids(), timeout=10), "the program did not end on a close request")

    def purge(self, before, listed):
        """apt-get purge leaves no file or folder that the package brought, except folders
        that packages still installed (its dependencies) share."""
        end_processes_in_root()
        result = in_root("apt-get", "purge", "-y", NAME, env={"DEBIAN_FRONTEND": "noninteractive"})
        self.assertEqual(result.returncode, 0, (result.stdout + result.stderr)[-4000:])
        status = in_root("dpkg-query", "--show", "--showformat=${Status}", NAME)
        self.assertIn(status.stdout.strip(), ("", "unknown ok not-installed"), "dpkg forgot the package")
        after = files_in_root()
        brought = listed - before
        self.assertIn("/usr/bin/marovi-musicbox", brought)
        self.assertEqual(sorted(path for path in brought & after if path not in owned_in_root()), [],
                         "files and folders of the package left after the purge")
        # The program's own data in the home folder is the user's, and stays.
        self.assertEqual(sorted(path for path in after - before if NAME in path and not path.startswith("/root/")), [],
                         "files named after the package left after the purge")


if __name__ == "__main__":
    unittest.main(verbosity=2)
