#!/usr/bin/env python3
"""The web pane as a browser host, on a real desktop: new windows, sessions, crashes, keys,
downloads, the engine's dialogs. Each case puts one of the demo site's test pages
(demo-site/music/yyh/test/) into the main pane and acts on it with the real pointer and
keyboard. The desktop's handlers are a recorder set up through the XDG settings of the
test, for every scheme and type a page could try to hand over, so that a refused address
is seen to reach nobody.

The cases that press the frame's controls or look at them run the traced program, which
says where it placed them (see TracedProgram.boxes).

Environment: MUSICBOX_BINARY, MUSICBOX_TRACED_PROGRAM, MUSICBOX_SCREENSHOTS.
"""
import os
import re
import subprocess
import tempfile
import unittest
import urllib.request

from desktop import (APPLICATION_ID, BINARY, CAPTION_BUTTONS, SOURCE, DesktopTest, Program, TracedProgram, UrlRecorder,
                     moved, near, process_name, settled, wait_for)

MAIN = "/music/yyh/V4.1/index.htm"
TEST = "/music/yyh/test/"
PANE = (-2, 25)  # where the main pane's page begins in the window
PAGE_BACKGROUND = (0x20, 0x30, 0x40)  # test.css
BESIDE_THE_ROWS = (PANE[0] + 670, PANE[1] + 300, 10, 10)  # in the window: no page puts anything there


def row(n, column=0):
    """The middle of row n of a test page (of its second column if told), in the window's
    coordinates."""
    return PANE[0] + 20 + 100 + 420 * column, PANE[1] + 20 + 50 * n + 20


def inside_page(colour):
    """Whether a colour is inside.htm's red, the page a plain link leads to."""
    r, g, _ = colour
    return r > g + 100


def handler_world():
    """A recorder as the desktop's handler for every scheme and type a page could hand over:
    web and mail addresses, local files, inline data, scripts, HTML and other documents."""
    schemes = ["http", "https", "mailto", "file", "data", "javascript"]
    types = ["text/html", "text/plain", "application/octet-stream"]
    return UrlRecorder(["x-scheme-handler/" + s for s in schemes] + types)


class WebPaneTest(DesktopTest):
    with_site = False
    sound_server = True  # films play at a sound card's pace, as on a desktop with sound

    def open_page(self, page, world=None, site=None, shown=True, env=None, command=None, traced=False):
        """The program with a test page as its main page, once the main pane shows it (or,
        unless `shown`, once the pane is switched to: a page whose script never ends never
        paints); `env` adds to its environment, `command` runs it otherwise; `traced` runs the
        traced program in its place (as one copy on the bus, as the program), for a case that
        presses the frame's controls or looks at them."""
        self.world = world or handler_world()
        self.site = site or self.start_site(main_page=TEST + page)
        env = dict(self.world.env, **(env or {}))
        program = self.start(TracedProgram, env=env, one_copy=True) if traced else \
            self.start(Program, env=env, command=command)
        window = program.shown_window()
        self.assertTrue(wait_for(lambda: program.web_processes() == 1, timeout=12), "the switch happened")
        if shown:
            self.assertTrue(wait_for(lambda: self.showing_page(window)), f"{page} shows")
        return program, window

    def showing_page(self, window):
        """Whether the main pane shows a test page now: their background where they have nothing."""
        return near(self.desktop.grab().mean(*moved(BESIDE_THE_ROWS, *window.geometry()[:2])), PAGE_BACKGROUND)

    def press(self, window, n, column=0):
        window.click(*row(n, column))

    # --- New windows ---------------------------------------------------------------------

    def test_new_windows_go_to_the_desktop_for_web_and_mail_addresses_only(self):
        program, window = self.open_page("new-windows.htm")
        base = f"http://127.0.0.1:{self.site.port}"
        # row, column, what the desktop is handed (None: nothing)
        cases = [
            (0, 0, base + TEST + "opened.htm?via=blank"),
            (1, 0, base + TEST + "opened.htm?via=open"),
            (2, 0, None),  # a file: target
            (3, 0, None),  # window.open of a file: address
            # a web address that its server sends on to a file: the browser refuses that itself
            (4, 0, base + TEST + "redirect-to-file"),
            (5, 0, "mailto:music@example.com"),
            (6, 0, None),  # window.open of a data: address
            (8, 0, base + TEST + "redirect-to-page"),  # sent on to a page: the browser follows
            (0, 1, base + TEST + "redirect-to-mail"),  # the browser hands the mail address on
            (1, 1, base + TEST + "protected.htm"),  # asks for a password: the browser asks
            (2, 1, base + TEST + "opened.htm?via=fragment#part"),  # with its fragment
            (3, 1, base + TEST + "opened.htm?via=empty-then-sent"),  # opened empty, then sent
            (4, 1, base + TEST + "once"),  # a one-time address
            (5, 1, None),  # opened empty, then sent to a file: address
        ]
        addresses = {(n, column): handed for n, column, handed in cases}
        # A row that hands nothing over is followed by one that is handed over the same way,
        # which is then the only one handed over: a link's own target, a script's window.open,
        # a window opened empty and then sent somewhere.
        sentinels = {(2, 0): (5, 0), (3, 0): (1, 0), (6, 0): (1, 0), (5, 1): (3, 1)}
        for n, column, handed in cases:
            before = len(self.world.opened())
            self.press(window, n, column)
            if handed:
                self.assertTrue(wait_for(lambda: len(self.world.opened()) > before),
                                f"row {n}, {column}: nothing handed over")
                self.assertEqual(self.world.opened()[before:], [handed], f"row {n}, {column}")
            else:
                after = sentinels[(n, column)]

                def handed_after():
                    """The row after it, handed over the same way, is handed over."""
                    self.press(window, *after)
                    return lambda: len(self.world.opened()) > before
                settled(handed_after)
                self.assertTrue(wait_for(lambda: program.web_processes() == 1),
                                f"row {n}, {column}: no window is left behind")
                self.assertEqual(self.world.opened()[before:], [addresses[after]], f"row {n}, {column}")
        self.assertFalse([a for a in self.world.opened() if not a.startswith(("http:", "mailto:"))])
        # The program asked for none of the addresses it handed over: the browser is the first
        # to, and a one-time address still works there. The pane kept its page.
        for path in ["opened.htm?via=blank", "opened.htm?via=open", "redirect-to-file",
                     "redirect-to-page", "redirect-to-mail", "protected.htm",
                     "opened.htm?via=fragment", "opened.htm?via=empty-then-sent", "once"]:
            self.assertEqual(self.site.requests(TEST + path), 0, path)
        direct = urllib.request.build_opener(urllib.request.ProxyHandler({}))
        with direct.open(base + TEST + "once", timeout=10) as once:
            self.assertEqual(once.status, 200, "the one-time address is unused")
        self.assertEqual(self.site.requests(MAIN), 1)
        self.assertEqual(program.web_processes(), 1, "no view of a new window is left behind")

        # A link without a target of its own navigates in the pane.
        self.press(window, 7)
        self.assertTrue(wait_for(lambda: self.site.requests(TEST + "inside.htm") == 1))
        x, y = window.geometry()[:2]
        middle = (x + 300, y + 300, 20, 20)
        shot = self.desktop.screenshot_when("web_pane_inside", lambda shot: inside_page(shot.mean(*middle)))
        self.assertTrue(inside_page(shot.mean(*middle)), f"the linked page shows in the pane: {shot.mean(*middle)}")

    def test_fifty_pop_ups_without_a_click_open_nothing(self):
        program, window = self.open_page("popups.htm")
        self.assertTrue(wait_for(lambda: "popups=tried" in self.site.reports()))

        def clicked():
            """A window opened by a click after them goes the way theirs would have gone."""
            self.press(window, 1)
            return self.world.opened
        settled(clicked)
        self.assertEqual(self.world.opened(), [f"http://127.0.0.1:{self.site.port}{TEST}opened.htm?via=click"])
        self.assertFalse([r for r in self.site.reports() if "via=popup" in r])

    # --- Sessions ------------------------------------------------------------------------

    def sessions(self):
        """(id set, ids seen as cookies, ids seen in local storage) for each visit, in order."""
        found = []
        for report in self.site.reports():
            m = re.fullmatch(r"session=(\w+)&seen=([\w.]*)&stored=([\w.]*)", report)
            if m:
                found.append((m.group(1), set(filter(None, m.group(2).split("."))),
                              set(filter(None, m.group(3).split(".")))))
        return found

    def close(self, program, window):
        self.desktop.run("xdotool", "windowactivate", "--sync", window.id, "key", "alt+F4")
        self.assertEqual(program.process.wait(10), 0)

    def test_cookies_and_local_storage_outlive_the_program_even_with_two_copies_at_once(self):
        world = handler_world()
        site = self.start_site(main_page=TEST + "session.htm")
        program, window = self.open_page("session.htm", world, site)
        self.assertTrue(wait_for(lambda: len(self.sessions()) == 1))
        first = self.sessions()[0][0]
        self.close(program, window)

        # Two copies at once: each sees the first run's values and adds its own. The copy whose
        # page runs second may already see what the other one's page set (they share the store);
        # it must never see anything else.
        pair = [self.start(site=site, env=world.env) for _ in range(2)]
        windows = [p.shown_window() for p in pair]
        self.assertTrue(wait_for(lambda: len(self.sessions()) == 3, timeout=15), self.sessions())
        visits = self.sessions()[1:]
        for (_, cookies, stored), (other, _, _) in zip(visits, reversed(visits)):
            for seen in (cookies, stored):
                self.assertIn(first, seen)
                self.assertLessEqual(seen, {first, other}, visits)
        for p, w in zip(pair, windows):
            self.close(p, w)

        program, window = self.open_page("session.htm", world, site)
        self.assertTrue(wait_for(lambda: len(self.sessions()) == 4))
        everyone = {s[0] for s in self.sessions()[:3]}
        self.assertEqual(self.sessions()[3][1], everyone, "no copy lost the other's cookie")
        # Local storage is the engine's own file per site, which one copy holds while it runs:
        # what the first run stored is kept (two copies at once keep only one copy's values).
        self.assertIn(first, self.sessions()[3][2])
        self.close(program, window)

        # Everything went into the program's own folders.
        self.assertEqual(sorted(os.listdir(world.data)), ["applications", "marovi-musicbox"])
        self.assertTrue(os.path.exists(os.path.join(world.data, "marovi-musicbox", "cookies.sqlite")))
        self.assertIn("marovi-musicbox", os.listdir(world.cache))

    # --- Crashes -------------------------------------------------------------------------

    def kill_web_process(self, program):
        for pid in program.web_process_pids():
            os.kill(pid, 9)

    def stopped_page(self, window):
        """A test of a screenshot: whether it shows the program's own page for a page that
        stopped, its reload link's blue where the test pages have their background."""
        x, y = window.geometry()[:2]
        area = (x + PANE[0] + 350, y + PANE[1] + 80, 10, 10)

        def blue(shot):
            r, _, b = shot.mean(*area)
            return b > r + 60
        return blue

    def stopped_page_shows(self, window, name, timeout):
        """Whether the program's own page for a page that stopped comes."""
        blue = self.stopped_page(window)
        return blue(self.desktop.screenshot_when(name, blue, timeout))

    def crash_sentinel(self, program, window):
        """A sentinel (see settled) for the program's way with its pane's crashes: one more
        crash in the same minute, which it answers with its own page again. The picture of
        the page before it stays on the screen meanwhile; that the page has come back shows
        in its link, which takes the pointer only in a web process that has it loaded."""
        def crash_again():
            """One more crash in the minute: the program's own page comes back, its link live."""
            x, y = window.geometry()[:2]
            self.desktop.point(x + PANE[0] + 600, y + PANE[1] + 300)  # off the link
            self.assertTrue(wait_for(lambda: self.desktop.cursor_name() == "left_ptr"), self.desktop.cursor_name())
            self.kill_web_process(program)
            link = row(1)
            moves = iter(range(1000))

            def live_link():
                self.desktop.point(x + link[0] + next(moves) % 2, y + link[1])  # each look a move over it
                return self.desktop.cursor_name() == "pointer"
            return live_link
        return crash_again

    def test_a_killed_web_process_brings_its_page_back_three_times_a_minute(self):
        program, window = self.open_page("plain.htm")
        self.assertEqual(self.site.requests(MAIN), 1)
        for n in (2, 3, 4):
            self.kill_web_process(program)
            self.assertTrue(wait_for(lambda: self.site.requests(MAIN) == n), f"reload {n - 1}")
            self.assertTrue(wait_for(lambda: program.web_processes() == 1))
        # The fourth time in a minute the program's own page stays, and nothing is fetched.
        self.kill_web_process(program)
        self.assertTrue(self.stopped_page_shows(window, "web_pane_stopped_page", timeout=10))
        settled(self.crash_sentinel(program, window))
        self.assertEqual(self.site.requests(MAIN), 4)
        self.assertTrue(window.info()["mapped"])
        # Its link loads the page again.
        self.press(window, 1)
        self.assertTrue(wait_for(lambda: self.site.requests(MAIN) == 5), "the link reloads")
        self.close(program, window)

    # --- The engine's sandbox -------------------------------------------------------------

    def test_web_processes_run_in_the_engines_sandbox_unless_it_cannot_start(self):
        # A session bus address whose folder does not exist, as one left from a session that
        # has ended, would stop the engine's bus filter and with it the first page: the
        # program says so once and shows its pages without the sandbox.
        cases = [("where it can start", {}, True),
                 ("a session bus address that leads nowhere",
                  {"DBUS_SESSION_BUS_ADDRESS": "unix:path=/nonexistent/bus"}, False)]
        for name, env, sandboxed in cases:
            with self.subTest(name):
                errors = tempfile.mktemp(prefix="musicbox-stderr-")
                self.addCleanup(lambda path=errors: os.path.exists(path) and os.remove(path))
                program, window = self.open_page("plain.htm", env=env,
                                                 command=["sh", "-c", 'exec "$0" 2>>"$1"', BINARY, errors])
                own = self.isolation(program.process.pid)
                pids = program.web_process_pids()
                self.assertTrue(pids, "a web process runs")
                for pid in pids:
                    namespace, filters = self.isolation(pid)
                    # A mount namespace of its own, and a system-call filter beyond any that
                    # the program runs under.
                    self.assertEqual((namespace != own[0], filters > own[1]), (sandboxed, sandboxed),
                                     f"{name}: web process {pid}")
                self.close(program, window)
                with open(errors) as f:
                    said = [line for line in f if "sandbox" in line]
                self.assertEqual(len(said), 0 if sandboxed else 1, said)

    @staticmethod
    def isolation(pid):
        """A process's mount namespace, and how many system-call filters it runs under."""
        with open(f"/proc/{pid}/status") as f:
            status = dict(line.split(":", 1) for line in f.read().splitlines() if ":" in line)
        return os.readlink(f"/proc/{pid}/ns/mnt"), int(status["Seccomp_filters"])

    def test_a_page_that_takes_memory_without_end_is_stopped_and_then_left_alone(self):
        program, window = self.open_page("hog.htm", shown=False)
        # Each load is stopped at the limit: three reloads, then the program's own page.
        self.assertTrue(wait_for(lambda: self.site.reports().count("hog=started") == 4, timeout=90),
                        self.site.reports().count("hog=started"))
        self.assertTrue(self.stopped_page_shows(window, "web_pane_memory_stopped", timeout=30))
        settled(self.crash_sentinel(program, window))
        self.assertEqual(self.site.reports().count("hog=started"), 4)
        self.assertEqual(self.site.requests(MAIN), 4)
        self.close(program, window)

    def test_a_page_that_loops_for_ever_leaves_the_frame_usable_and_ends_with_it(self):
        program, window = self.open_page("loop.htm", shown=False, traced=True)
        self.assertTrue(wait_for(lambda: "loop=started" in self.site.reports()))
        self.assertTrue(wait_for(lambda: "loop=looping" in self.site.reports()), "the script is in its loop")
        pids = program.web_process_pids()
        self.assertEqual(len(pids), 1)
        # The frame answers: maximise and restore with its buttons.
        before = window.geometry()
        area = self.desktop.work_area()
        window.press("MaximizeButton")
        maximised = wait_for(lambda: window.geometry() == area)
        self.desktop.screenshot("web_pane_loop_maximised")
        self.assertTrue(maximised, f"the maximise button answers: {window.geometry()}")
        window.press("RestoreButton")
        self.assertTrue(wait_for(lambda: window.geometry()[2:] == before[2:]))
        self.close(program, window)

        def gone(pid):
            try:
                with open(f"/proc/{pid}/stat") as f:
                    return f.read().rsplit(")", 1)[1].split()[0] == "Z"
            except OSError:
                return True
        self.assertTrue(wait_for(lambda: all(gone(p) for p in pids), timeout=2),
                        "the web process ends with the program")

    # --- Keys ----------------------------------------------------------------------------

    def colour_at(self, window, x, y, name):
        wx, wy = window.geometry()[:2]
        return self.desktop.screenshot(name).mean(wx + x, wy + y, 4, 4)

    def keys(self, window, *keys):
        self.desktop.run("xdotool", "windowactivate", "--sync", window.id, "key", "--delay", "60", *keys)

    def test_reload_back_forward_and_zoom_keys_and_buttons(self):
        program, window = self.open_page("plain.htm")
        window.click(500, 300)  # into the page: the keys go to it
        # Reload: the server sees the page again.
        for n, key in ((2, "F5"), (3, "ctrl+r")):
            self.keys(window, key)
            self.assertTrue(wait_for(lambda: self.site.requests(MAIN) == n), key)

        # Back and forward, by keys and by the mouse's side buttons; the inside page is red.
        def red():
            return inside_page(self.colour_at(window, 500, 300, "web_pane_history"))
        self.press(window, 0)
        self.assertTrue(wait_for(red), "the link navigates")
        for action, expected in (("alt+Left", False), ("alt+Right", True), ("8", False), ("9", True)):
            if action.isdigit():
                window.click(500, 300)
                window.click(500, 300, button=action)
            else:
                self.keys(window, action)
            self.assertTrue(wait_for(lambda: red() == expected, timeout=5), action)

        # Zoom: row 0 (400 px wide from 20) reaches past 440 only when the page is larger.
        self.keys(window, "alt+Left")
        self.assertTrue(wait_for(lambda: not red()))
        edge = (PANE[0] + 470, PANE[1] + 40)

        def zoomed():
            r, g, b = self.colour_at(window, *edge, "web_pane_zoom")
            return b > 140  # the row's blue, not the page's dark background
        for keys, expected in ((["ctrl+plus", "ctrl+plus"], True), (["ctrl+0"], False),
                               (["ctrl+equal", "ctrl+equal"], True), (["ctrl+minus", "ctrl+minus"], False)):
            self.keys(window, *keys)
            self.assertTrue(wait_for(lambda: zoomed() == expected, timeout=5), keys)
        i = window.info()
        self.desktop.run("xdotool", "mousemove", str(i["x"] + 500), str(i["y"] + 300), "keydown", "ctrl",
                         "click", "--repeat", "2", "--delay", "100", "4", "keyup", "ctrl")
        self.assertTrue(wait_for(lambda: zoomed(), timeout=5), "ctrl and the wheel zoom")

    # --- Downloads -----------------------------------------------------------------------

    def window_titled(self, program, title):
        """The program's shown window with this title (a pattern), once there is one, or None."""
        found = wait_for(lambda: program.windows(title))
        return found[0] if found else None

    def gone(self, program, window, title=None):
        """Whether the program's dialogs over the window (those with this title only, if
        given) have gone and the window has the keyboard back, as a user sees it before
        pressing on the page again."""
        if not wait_for(lambda: not program.windows(title, transient_for=window)):
            return False
        return wait_for(lambda: self.desktop.run("xdotool", "getwindowfocus").strip() == window.id)

    def save_dialog(self, program, window):
        dialog = self.window_titled(program, "^另存为$")
        self.assertIsNotNone(dialog, "the save dialog shows")
        self.assertEqual(dialog.transient_for(), window.id, "it belongs to the window")
        return dialog

    def downloads(self):
        return sorted(os.listdir(self.world.downloads))

    def save_where_offered(self, program, window, n):
        """Row n's download saved where the save dialog offers it: the message that then
        tells the user where the file is."""
        self.press(window, n)
        dialog = self.save_dialog(program, window)
        self.desktop.run("xdotool", "windowactivate", "--sync", dialog.id, "key", "Return")
        told = self.window_titled(program, "^下载完成$")
        self.assertIsNotNone(told, f"row {n}: the user is told where the file is")
        self.assertEqual(told.transient_for(), window.id)
        return told

    def test_a_download_asks_where_and_keeps_nothing_it_did_not_finish(self):
        program, window = self.open_page("downloads.htm")
        # Cancelled in the save dialog: nothing written, nothing fetched beyond the headers.
        self.press(window, 0)
        dialog = self.save_dialog(program, window)
        self.desktop.screenshot("web_pane_save_dialog")
        self.assertEqual(self.downloads(), [])
        self.desktop.run("xdotool", "windowactivate", "--sync", dialog.id, "key", "Escape")
        self.assertTrue(self.gone(program, window, "^另存为$"))
        self.assertEqual(self.downloads(), [])

        # Saved where the dialog starts, the user's download folder, whole; then told where.
        # It goes the cancelled one's way after it: anything that one wrote would be beside it.
        told = self.save_where_offered(program, window, 0)
        self.desktop.screenshot("web_pane_downloaded")
        self.assertEqual(self.downloads(), ["song.bin"])
        with open(os.path.join(self.world.downloads, "song.bin"), "rb") as f:
            self.assertEqual(f.read(), bytes(range(256)) * 4096)
        self.desktop.run("xdotool", "windowactivate", "--sync", told.id, "key", "Return")
        self.assertTrue(self.gone(program, window, "^下载完成$"))
        os.remove(os.path.join(self.world.downloads, "song.bin"))

        # Hostile names end as plain names in the chosen folder; a type the pane cannot
        # show is saved too.
        for n, expected in ((2, "bashrc"), (3, "passwd"), (4, "table.dat")):
            told = self.save_where_offered(program, window, n)
            self.assertEqual(self.downloads(), [expected])
            self.desktop.run("xdotool", "windowactivate", "--sync", told.id, "key", "Return")
            self.assertTrue(self.gone(program, window, "^下载完成$"))
            os.remove(os.path.join(self.world.downloads, expected))
        self.assertFalse(os.path.exists(os.path.join(self.desktop.home, ".bashrc")))

        # Without end: its window shows it going; Cancel stops it and leaves nothing.
        self.press(window, 1)
        dialog = self.save_dialog(program, window)
        self.desktop.run("xdotool", "windowactivate", "--sync", dialog.id, "key", "Return")
        progress = self.window_titled(program, "^正在下载$")
        self.assertIsNotNone(progress, "the download's window shows")
        self.assertEqual(progress.transient_for(), window.id)
        def written():
            return sum(os.path.getsize(os.path.join(self.world.downloads, f)) for f in self.downloads())
        self.assertTrue(wait_for(lambda: written() > 100000), self.downloads())
        self.desktop.screenshot("web_pane_download_progress")
        _, _, width, height = progress.geometry()
        progress.click(width // 2, height - 20)  # Cancel
        self.assertTrue(self.gone(program, window, "^正在下载$"))
        self.assertTrue(wait_for(lambda: "endless=closed" in self.site.reports()), "the transfer stops")
        self.assertEqual(self.downloads(), [])

        # No message after Cancel: a download saved after it is told about, and nothing else.
        told = self.save_where_offered(program, window, 0)
        self.assertEqual([w.id for w in program.windows("^下载")], [told.id], "no message after Cancel")
        self.assertEqual(self.downloads(), ["song.bin"])
        self.desktop.run("xdotool", "windowactivate", "--sync", told.id, "key", "Return")
        self.close(program, window)

    # --- The engine's dialogs ------------------------------------------------------------

    def answer(self, program, window, keys=(), text=None, what=""):
        dialogs = wait_for(lambda: program.windows(transient_for=window))
        if not dialogs:
            self.desktop.screenshot("web_pane_dialog_missing")
        self.assertEqual(len(dialogs or []), 1, f"{what}: one dialog, transient for the window")
        self.desktop.run("xdotool", "windowactivate", "--sync", dialogs[0].id)
        # The keys go where the X server's focus is once they are sent, and reach the dialog
        # after the focus did, in the order the X server sent them.
        self.assertTrue(wait_for(lambda: self.desktop.run("xdotool", "getwindowfocus").strip() == dialogs[0].id),
                        f"{what}: the dialog has the keyboard")
        if text:
            self.desktop.run("xdotool", "type", "--delay", "30", text)
        if keys:
            self.desktop.run("xdotool", "key", "--delay", "60", *keys)
        gone = self.gone(program, window)
        if not gone:
            self.desktop.screenshot("web_pane_dialog_left")
        self.assertTrue(gone, f"{what}: the dialog goes")

    def test_alert_confirm_prompt_login_upload_and_print_dialogs_belong_to_the_window(self):
        program, window = self.open_page("dialogs.htm")
        # row, keys, what the page reports
        cases = [
            (0, ["Return"], "alert=closed"),
            (1, ["Return"], "confirm=true"),
            (1, ["Escape"], "confirm=false"),
            (2, ["Return"], "prompt=marovi"),
        ]
        for n, keys, report in cases:
            self.press(window, n)
            if n == 0:
                wait_for(lambda: program.windows(transient_for=window))
                self.desktop.screenshot("web_pane_alert")
            self.answer(program, window, keys, what=report)
            self.assertTrue(wait_for(lambda: report in self.site.reports()), report)

        # The upload field's chooser, and the print dialog of the engine.
        self.press(window, 4)
        self.answer(program, window, ["Escape"], what="upload")
        self.press(window, 5)
        self.answer(program, window, ["Escape"], what="print")
        self.assertTrue(wait_for(lambda: "print=closed" in self.site.reports()), "the page goes on")

        # A page behind HTTP authentication: name and password, then the page.
        self.press(window, 3)
        self.answer(program, window, ["Return"], text="marovi\tportal", what="login")
        wx, wy = window.geometry()[:2]

        def protected_page(shot):
            return shot.mean(wx + 500, wy + 300, 4, 4)[0] > 150
        self.assertTrue(protected_page(self.desktop.screenshot_when("web_pane_login", protected_page, timeout=10)),
                        "the protected page shows")

    # --- Films ---------------------------------------------------------------------------

    def film_positions(self, film):
        found = []
        for report in self.site.reports():
            m = re.fullmatch(r"film=(\w+)&at=([\d.]+)&paused=(\w+)", report)
            if m and m.group(1) == film and m.group(3) == "false":
                found.append(float(m.group(2)))
        return found

    def film_paused(self):
        reports = [r for r in self.site.reports() if r.startswith("film=")]
        return bool(reports) and reports[-1].endswith("paused=true")

    def test_films_play_and_fill_the_screen_until_escape(self):
        subprocess.run([os.path.join(SOURCE, "demo-site/make_films.py")], check=True)
        program, window = self.open_page("film.htm", traced=True)
        self.assertTrue(wait_for(lambda: max(self.film_positions("mp4"), default=0) >= 1.0, timeout=15),
                        f"mp4: {self.film_positions('mp4')[-5:]}")
        self.assertTrue(self.desktop.sink_inputs(), "its sound plays on the desktop's sound server")
        before = window.geometry()
        buttons = {name: window.control(name) for name in CAPTION_BUTTONS}
        frame = self.desktop.screenshot("web_pane_film")
        # Playing, then paused: a paused film decodes no further frame, so its picture on the
        # whole screen is the one it already had. The middle of the screen is then the test
        # picture's green bar.
        def film_green(shot):
            r, g, b = shot.mean(500, 250, 20, 20)  # the middle of the screen
            return g > 200 and r < 60 and b < 60
        for state, pause_row in (("playing", None), ("paused", 1)):
            if pause_row is not None:
                self.press(window, pause_row)
                self.assertTrue(wait_for(self.film_paused, timeout=5), f"{state}: the film pauses")
            self.press(window, 0)  # the film's own fullscreen, after a click
            self.assertTrue(wait_for(lambda: window.geometry() == (0, 0, 1024, 768)),
                            f"{state}: {window.geometry()}")
            shot = self.desktop.screenshot_when(f"web_pane_film_fullscreen_{state}", film_green)
            self.assertTrue(film_green(shot), f"{state}: the film shows on the whole screen")
            # The film covers the screen: the frame's buttons are gone from the top right corner,
            # where the layout has put them for the whole screen.
            self.assertNotEqual(shot.mean(*window.control("MaximizeButton")),
                                frame.mean(*buttons["MaximizeButton"]), state)
            self.desktop.run("xdotool", "key", "Escape")
            self.assertTrue(wait_for(lambda: window.geometry() == before), f"{state}: {window.geometry()}")
            self.assertEqual({name: window.control(name) for name in CAPTION_BUTTONS}, buttons, state)
            back = self.desktop.screenshot_when(f"web_pane_film_back_{state}", lambda shot: all(
                shot.mean(*b) == frame.mean(*b) for b in buttons.values()))
            for b in buttons.values():  # are where they were
                self.assertEqual(back.mean(*b), frame.mean(*b), f"{state}: {b}")
        program.stop()

        program, window = self.open_page("film.htm?film=webm")
        # The other kind of film plays too.
        self.assertTrue(wait_for(lambda: max(self.film_positions("webm"), default=0) >= 1.0, timeout=15),
                        f"webm: {self.film_positions('webm')[-5:]}")


class MediaControlsTest(DesktopTest):
    """The engine's media controls on the session bus, as a desktop panel sees them."""

    session_bus = True
    with_site = False
    # The film plays to a sound server of the desktop's own, which gives the session its own
    # runtime folder, as a login does: the engine's bus filter puts the page's end of the
    # session bus there. Without it the engine uses the cache folder, which it also opens
    # whole to the page, over that end.
    sound_server = True

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.desktop.env["LC_ALL"] = "C.UTF-8"  # gdbus prints the name as it is
        subprocess.run([os.path.join(SOURCE, "demo-site/make_films.py")], check=True)

    def setUp(self):
        self.site = self.start_site(main_page=TEST + "film.htm")

    def call(self, name, interface, method, *args):
        return self.desktop.run("gdbus", "call", "--session", "--dest", name, "--object-path",
                                "/org/mpris/MediaPlayer2", "--method", interface + "." + method, *args)

    def get(self, name, interface, prop):
        return self.call(name, "org.freedesktop.DBus.Properties", "Get", interface, prop)

    def players(self):
        names = self.desktop.run("gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                                 "--object-path", "/org/freedesktop/DBus", "--method",
                                 "org.freedesktop.DBus.ListNames")
        return re.findall(r"'(org\.mpris\.MediaPlayer2\.[^']*)'", names)

    def paused(self):
        reports = [r for r in self.site.reports() if r.startswith("film=")]
        return reports[-1].endswith("paused=true") if reports else None

    def test_a_panel_pauses_and_plays_the_film(self):
        program = self.start(env=handler_world().env)
        program.shown_window()
        players = wait_for(self.players, timeout=15)
        self.assertEqual(len(players or []), 1, "one player on the bus")
        player = players[0]
        # The engine names the player after the program; it passes a name of Chinese
        # characters on as question marks, so the program leaves its plain name there.
        self.assertIn("'marovi-musicbox'", self.get(player, "org.mpris.MediaPlayer2", "Identity"))
        # The engine names the player's bus name after the program's id; its DesktopEntry it
        # leaves empty, with no way for the program to set it.
        self.assertTrue(player.startswith(f"org.mpris.MediaPlayer2.{APPLICATION_ID}."), player)
        # The page's process is in the engine's sandbox: its player is on the bus through
        # the engine's filter, which owns the name for it.
        owner = self.desktop.run("gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                                 "/org/freedesktop/DBus", "--method",
                                 "org.freedesktop.DBus.GetConnectionUnixProcessID", player)
        self.assertEqual(process_name(int(re.search(r"uint32 (\d+)", owner).group(1))), "xdg-dbus-proxy", owner)
        self.assertTrue(wait_for(lambda: "Playing" in self.get(player, "org.mpris.MediaPlayer2.Player",
                                                                 "PlaybackStatus")))
        self.assertTrue(wait_for(self.desktop.sink_inputs), "its sound plays on the desktop's sound server")
        self.call(player, "org.mpris.MediaPlayer2.Player", "Pause")
        self.assertTrue(wait_for(lambda: self.paused() is True, timeout=5), "the film pauses")
        self.assertTrue(wait_for(lambda: "Paused" in self.get(player, "org.mpris.MediaPlayer2.Player",
                                                                "PlaybackStatus"), timeout=5))
        self.call(player, "org.mpris.MediaPlayer2.Player", "Play")
        self.assertTrue(wait_for(lambda: self.paused() is False, timeout=5), "and plays again")


if __name__ == "__main__":
    unittest.main()
