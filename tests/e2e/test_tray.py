#!/usr/bin/env python3
"""The tray icon, its menu and the maker's links on a real desktop: a StatusNotifierItem
seen by a test watcher on a private session bus, the XEmbed fallback in trayer, and the
minimise button with no tray at all. The desktop's default handler for web addresses is a
recorder set up through the XDG settings of the test, never a real browser.

The cases that press the frame's controls run the traced program, which says where it placed
them (see TracedProgram.boxes); in the program's place, as one copy on the bus.

Environment: MUSICBOX_BINARY, MUSICBOX_TRACED_PROGRAM, MUSICBOX_SNI_WATCHER (the test watcher),
MUSICBOX_SCREENSHOTS.
"""
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from desktop import (APPLICATION_ID, BINARY, DIALOG_TITLE, MENU_TEXTS, SOURCE, Desktop, DesktopTest, Program, Site,
                     TracedProgram, UrlRecorder, settled, wait_for)

WATCHER = os.environ.get("MUSICBOX_SNI_WATCHER", os.path.join(SOURCE, "build/default/tests/sni_test_watcher"))
ICON_SIZES = [16, 22, 24, 32, 48]
LINKS = ["/music/yyh/down/index.htm", "/music/yyh/taobao/index.htm", "/music/yyh/Movie/index.htm",
         "/music/yyh/csw/index.htm", "/music/yyh/djw/index.htm"]


class Watcher:
    def __init__(self, desktop, host=True, options=()):
        """`options`: those of a watcher or panel that misbehaves (see sni_test_watcher.c)."""
        self.process = desktop.spawn([WATCHER] + ([] if host else ["--no-host"]) + list(options),
                                     stdout=subprocess.PIPE, stdin=subprocess.PIPE)
        os.set_blocking(self.process.stdout.fileno(), False)
        self.lines = []
        assert wait_for(lambda: "ready" in self.read()), "the test watcher owns its name"

    def read(self):
        chunk = self.process.stdout.read()
        if chunk:
            self.lines += chunk.decode().split()
        return " ".join(self.lines)

    def registered(self):
        self.read()
        return [self.lines[i + 1] for i, word in enumerate(self.lines[:-1]) if word == "registered"]

    def unregistered(self):
        self.read()
        return [self.lines[i + 1] for i, word in enumerate(self.lines[:-1]) if word == "unregistered"]

    def set_host(self, present):
        """A panel registers with the watcher, or goes; returns once an item has asked the
        watcher again after its signal."""
        self.read()
        asked = self.lines.count("host-asked")
        self.process.stdin.write(b"host\n" if present else b"no-host\n")
        self.process.stdin.flush()
        assert wait_for(lambda: self.read() and self.lines.count("host-asked") > asked), "an item asks anew"

    def tell(self, line, reply):
        """A line on the watcher's input (such as "hold"); returns once it has said `reply`."""
        self.process.stdin.write(line.encode() + b"\n")
        self.process.stdin.flush()
        assert wait_for(lambda: reply in self.read()), f"the watcher says {reply}"

    def stop(self):
        self.process.terminate()
        self.process.wait()


class StatusNotifierItemTest(DesktopTest):
    session_bus = True

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.recorder = UrlRecorder()

    def start_watched(self, kind=Program, site=None, host=True, options=(), env=None, **kwargs):
        """A watcher (with a host unless told, and the options given), then the program
        (plain unless told; `kwargs` go to its constructor) against the test's site or the one
        given, once its item has registered."""
        watcher = Watcher(self.desktop, host=host, options=options)
        self.addCleanup(watcher.stop)
        program = self.start(kind, site, env=dict(self.recorder.env, **(env or {})), **kwargs)
        self.assertTrue(wait_for(lambda: watcher.registered(), timeout=10), "the item registers")
        return watcher, program, watcher.registered()[-1]

    def call(self, service, method, *args):
        return self.desktop.run("gdbus", "call", "--session", "--dest", service, "--object-path",
                                "/StatusNotifierItem", "--method", "org.kde.StatusNotifierItem." + method, *args)

    def menu_call(self, service, method, *args):
        """A call of the item's published menu, as a panel makes it; the reply's text, or the
        error's with --print-reply (dbus-send sends exactly the arguments it is given, right
        or wrong)."""
        menu = re.search(r"objectpath '([^']*)'", self.item_property(service, "Menu")).group(1)
        result = subprocess.run(["dbus-send", "--session", "--print-reply", "--reply-timeout=5000",
                                 "--dest=" + service, menu, "com.canonical.dbusmenu." + method, *args],
                                env=self.desktop.env, capture_output=True, text=True)
        return result.stdout + result.stderr

    def menu_entries(self, service):
        """The published menu's entries as a panel reads them: (id, text) in order."""
        layout = self.desktop.run("gdbus", "call", "--session", "--dest", service, "--object-path",
                                  re.search(r"objectpath '([^']*)'", self.item_property(service, "Menu")).group(1),
                                  "--method", "com.canonical.dbusmenu.GetLayout", "--", "0", "-1", "[]")
        return [(int(number), text) for number, text in re.findall(r"\((\d+), \{[^}]*'label': <'([^']*)'>", layout)]

    def item_property(self, service, name):
        return self.desktop.run("gdbus", "call", "--session", "--timeout", "2", "--dest", service,
                                "--object-path", "/StatusNotifierItem", "--method",
                                "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierItem", name)

    def test_activate_brings_a_minimised_window_back_in_place(self):
        watcher, program, item = self.start_watched(TracedProgram, one_copy=True)
        self.assertIn("false", self.item_property(item, "ItemIsMenu"))
        self.assertIn("Marovi音乐盒", self.item_property(item, "ToolTip"))
        pixmaps = self.item_property(item, "IconPixmap")
        self.assertEqual(re.findall(r"\((\d+), (\d+), ", pixmaps), [(str(n), str(n)) for n in ICON_SIZES])
        window = program.shown_window()
        before = window.geometry()
        window.press("MinimizeButton")  # into the tray
        self.assertTrue(wait_for(window.hidden), f"withdrawn, not {window.wm_state()}")
        self.call(item, "Activate", "0", "0")
        self.assertTrue(wait_for(lambda: window.info()["mapped"]), "Activate shows it again")
        self.assertTrue(wait_for(lambda: window.geometry() == before), f"{window.geometry()} != {before}")
        self.call(item, "SecondaryActivate", "0", "0")  # gives no event
        self.call(item, "Scroll", "1", "vertical")

        def menu():
            """The menu asked for after them shows: the program has taken the calls before."""
            self.call(item, "ContextMenu", "400", "300")
            return program.popup_menus
        settled(menu)
        self.desktop.run("xdotool", "key", "Escape")
        self.assertTrue(wait_for(lambda: not program.popup_menus()))
        settled(self.desktop.window_manager_sentinel)  # had the window been asked to move
        self.assertEqual(window.geometry(), before)

    def test_the_menu_opens_at_the_pointer_and_its_items_open_the_makers_pages(self):
        watcher, program, item = self.start_watched()
        program.shown_window()
        run = self.desktop.run
        base = len(self.recorder.opened())

        # Dismissed: nothing happens. The items chosen after it go the same way to the
        # browser, and are all that reach it.
        self.call(item, "ContextMenu", "400", "300")
        self.assertTrue(wait_for(lambda: program.popup_menus()))
        run("xdotool", "key", "Escape")
        self.assertTrue(wait_for(lambda: not program.popup_menus()))
        self.assertIsNone(program.process.poll())

        # Where the panel asked for it, not at the pointer; off every monitor, on the nearest.
        self.desktop.point(100, 100)
        self.call(item, "ContextMenu", "--", "-500", "-500")  # not options of gdbus
        self.assertTrue(wait_for(lambda: program.popup_menus()))
        self.assertIn((3, 3), program.popup_menus())
        run("xdotool", "key", "Escape")
        self.assertTrue(wait_for(lambda: not program.popup_menus()))

        for position, path in enumerate(LINKS, start=1):
            self.call(item, "ContextMenu", "400", "300")
            self.assertTrue(wait_for(lambda: program.popup_menus()), "the menu shows")
            if position == 1:
                self.assertIn((403, 303), program.popup_menus())
                self.desktop.screenshot("tray_menu")
            run("xdotool", "key", *(["Down"] * position), "Return")
            self.assertTrue(wait_for(lambda: len(self.recorder.opened()) >= base + position),
                            f"opened: {self.recorder.opened()}")
            self.assertEqual(self.recorder.opened()[base + position - 1],
                             f"http://127.0.0.1:{self.site.port}{path}")
            # Closed before the next one is asked for: a menu still open would pass for it.
            self.assertTrue(wait_for(lambda: not program.popup_menus()), "the menu closes with the choice")
        self.assertEqual(len(self.recorder.opened()), base + len(LINKS))

        # The exit item ends the program at once, and the icon goes with it.
        self.call(item, "ContextMenu", "400", "300")
        self.assertTrue(wait_for(lambda: program.popup_menus()))
        run("xdotool", "key", *(["Down"] * 6), "Return")
        self.assertEqual(program.process.wait(10), 0)
        self.assertTrue(wait_for(lambda: item in watcher.unregistered()), "the item is gone")

    def test_the_published_menu_has_the_six_texts_and_its_choices_act_as_the_programs_own(self):
        watcher, program, item = self.start_watched(TracedProgram)
        program.shown_window()
        entries = self.menu_entries(item)
        self.assertEqual([text for _, text in entries], MENU_TEXTS)
        ids = [number for number, _ in entries]
        base = len(self.recorder.opened())

        # Refused with an error, and nothing chosen: an entry it does not have, the wrong
        # arguments. The item's thread still answers after them.
        for case, arguments in (("no such entry", [f"int32:{max(ids) + 100}", "string:clicked", "variant:int32:0", "uint32:0"]),
                                ("too few", ["string:clicked"]),
                                ("wrong types", ["string:3", "string:clicked", "variant:int32:0", "uint32:0"])):
            with self.subTest(case):
                self.assertIn("Error", self.menu_call(item, "Event", *arguments))
                self.assertIn("Marovi音乐盒", self.item_property(item, "ToolTip"))

        # The film site's item: the program's own menu event, and its page to the browser.
        self.assertIn("method return", self.menu_call(item, "Event", f"int32:{ids[2]}", "string:clicked",
                                                      "variant:int32:0", "uint32:0"))
        self.assertTrue(wait_for(lambda: program.lines_starting("event MovieSiteItem OnMenuSelected")))
        self.assertTrue(wait_for(lambda: len(self.recorder.opened()) > base))
        self.assertEqual(self.recorder.opened()[base:], [f"http://127.0.0.1:{self.site.port}{LINKS[2]}"])
        self.assertEqual(program.lines_starting("input menu "), ["input menu MovieSiteItem"])

        # The exit item ends the program, and the icon goes with it.
        self.menu_call(item, "Event", f"int32:{ids[5]}", "string:clicked", "variant:int32:0", "uint32:0")
        self.assertEqual(program.process.wait(10), 0)
        self.assertTrue(wait_for(lambda: item in watcher.unregistered()), "the item is gone")

    def test_the_window_answers_while_a_panel_floods_the_menu_with_layout_requests(self):
        watcher, program, item = self.start_watched(TracedProgram, one_copy=True)
        window = program.shown_window()
        base = len(self.recorder.opened())
        watcher.tell("flood 5", "flooding")
        presses = 0
        while "flooded" not in watcher.read():
            window.press("HomeLink")
            presses += 1
            self.assertTrue(wait_for(lambda: len(self.recorder.opened()) >= base + presses),
                            f"press {presses} during the flood is answered")
        self.assertGreater(presses, 0)
        sent, answered = (int(n) for n in re.search(r"flooded (\d+) (\d+)", watcher.read()).groups())
        self.assertGreaterEqual(sent, 1000)
        self.assertEqual(answered, sent, "and the menu answered every request")

    def test_a_watcher_that_does_not_list_the_item_keeps_the_window_on_the_taskbar(self):
        watcher, program, _ = self.start_watched(TracedProgram, options=["--unlisted"], one_copy=True)
        window = program.shown_window()
        self.assertTrue(wait_for(lambda: "items-asked" in watcher.read()), "the item reads the list")
        window.press("MinimizeButton")
        self.assertTrue(wait_for(window.minimised), f"minimised, not {window.wm_state()}")
        self.assertFalse(window.hidden(), "no panel shows an item the watcher does not list")
        self.desktop.run("xdotool", "windowactivate", "--sync", window.id)
        self.assertTrue(wait_for(lambda: window.wm_state() == "Normal"), "the taskbar brings it back")

    def test_an_item_the_watcher_dropped_registers_again_and_the_window_stays_reachable(self):
        watcher, program, item = self.start_watched(TracedProgram, options=["--drop-after", "1000"], one_copy=True)
        window = program.shown_window()
        self.assertTrue(wait_for(lambda: "dropped" in watcher.read(), timeout=10))
        self.assertTrue(wait_for(lambda: watcher.registered() == [item, item], timeout=10), "registered again")
        window.press("MinimizeButton")
        self.assertTrue(wait_for(window.hidden), f"into the tray, not {window.wm_state()}")
        self.call(item, "Activate", "0", "0")
        self.assertTrue(wait_for(lambda: window.wm_state() == "Normal"), "Activate brings it back")
        self.assertTrue(wait_for(lambda: window.info()["mapped"]))

    def test_activate_hands_the_panels_token_to_the_display(self):
        watcher, program, item = self.start_watched(TracedProgram, one_copy=True)
        window = program.shown_window()
        window.press("MinimizeButton")
        self.assertTrue(wait_for(window.hidden), f"withdrawn, not {window.wm_state()}")
        self.call(item, "ProvideXdgActivationToken", "tray-click_TIME4242")
        self.call(item, "Activate", "0", "0")
        self.assertTrue(wait_for(lambda: window.wm_state() == "Normal"), "Activate brings it back")
        self.assertTrue(wait_for(lambda: window.info()["mapped"]))
        active = lambda: re.search(r"# (0x[0-9a-f]+)", self.desktop.run("xprop", "-root", "_NET_ACTIVE_WINDOW"))
        self.assertTrue(wait_for(lambda: active() and int(active().group(1), 16) == int(window.id)), "in front")
        leader = re.search(r"window id # (0x[0-9a-f]+)", self.desktop.run("xprop", "-id", window.id, "WM_CLIENT_LEADER"))
        self.assertIsNotNone(leader)
        self.assertIn('"tray-click_TIME4242"', self.desktop.run("xprop", "-id", leader.group(1), "_NET_STARTUP_ID"))

    def test_the_item_names_its_theme_icon_where_the_theme_has_it(self):
        themed = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, themed)
        apps = os.path.join(themed, "icons", "hicolor", "48x48", "apps")
        os.makedirs(apps)
        shutil.copy(os.path.join(SOURCE, "resources", "tray", "icon_48.png"), os.path.join(apps, APPLICATION_ID + ".png"))
        beside = os.path.join(os.path.dirname(os.path.realpath(BINARY)), "icons")
        # The traced program has no theme folder beside it; the program in the build tree has.
        for kind, data_dirs, name, path in ((TracedProgram, None, "", ""),
                                            (TracedProgram, themed + ":/usr/share", APPLICATION_ID, ""),
                                            (Program, None, APPLICATION_ID, beside)):
            with self.subTest(kind=kind.__name__, data_dirs=data_dirs):
                env = {"XDG_DATA_DIRS": data_dirs} if data_dirs else {}
                watcher, program, item = self.start_watched(kind, env=env)
                self.assertIn(f"<'{name}'>", self.item_property(item, "IconName"))
                self.assertIn(f"<'{path}'>", self.item_property(item, "IconThemePath"))
                program.stop()
                watcher.stop()

    def test_hyperlink_boxes_open_on_the_press_with_a_fallback_to_the_html_application(self):
        watcher, program, item = self.start_watched(TracedProgram, one_copy=True)
        window = program.shown_window()
        before = len(self.recorder.opened())
        window.press("HomeLink")
        self.assertTrue(wait_for(lambda: len(self.recorder.opened()) > before))
        self.assertEqual(self.recorder.opened()[-1], f"http://127.0.0.1:{self.site.port}/music/yyh/down/index.htm")

        # No handler for web addresses: the box hands the URL to the HTML application.
        html_only = UrlRecorder(types=["text/html"])
        self.assertIn("No default applications", html_only.handlers(self.desktop, "x-scheme-handler/http"))
        self.assertIn("url-recorder.desktop", html_only.handlers(self.desktop, "text/html"))
        # A second copy beside the first on the bus: the traced build, which does not hand over
        # to a running copy as the program does.
        other = self.start(TracedProgram, env=html_only.env)
        self.assertTrue(wait_for(lambda: len(set(watcher.registered())) == 2, timeout=10))
        other_window = other.shown_window()
        other_window.press("BuyDiscLink")
        self.assertTrue(wait_for(lambda: html_only.opened(), timeout=10), "the HTML application opened it")
        self.assertEqual(html_only.opened(), [f"http://127.0.0.1:{self.site.port}/music/yyh/buy/index.htm"])

    def test_the_icon_is_up_and_answers_before_the_start_up_fetch_ends(self):
        slow = self.start_site(hold_home_page=True)
        _, program, item = self.start_watched(TracedProgram, slow)
        window = program.find()
        self.assertTrue(wait_for(slow.fetching_home_page))
        self.assertFalse(window.info()["mapped"], "registered while the window is still hidden")
        self.assertIsNone(program.tray_icon(window), "the item alone, none in the panel's XEmbed tray")
        # A panel reads the picture and the tip while the thread blocks in the fetch.
        self.assertIn("Marovi音乐盒", self.item_property(item, "ToolTip"))
        self.assertIn("32, 32", self.item_property(item, "IconPixmap"))
        # A click meanwhile waits for the loop: nothing reaches the program yet.
        self.call(item, "Activate", "0", "0")
        self.assertNotIn("input tray 1", program.trace())
        self.assertFalse(window.info()["mapped"], "still fetching")
        slow.release_home_page()
        self.assertTrue(program.wait_for_line("input tray 1", timeout=15), "taken up once the loop runs")
        trace = program.trace()
        self.assertLess(trace.index("event MainWindow OnSizeChanged 684 480"), trace.index("input tray 1"),
                        "after start-up and its first layout")
        self.assertTrue(wait_for(lambda: window.info()["mapped"], timeout=10))

    def test_a_watcher_without_a_host_keeps_the_window_on_the_taskbar(self):
        watcher, program, _ = self.start_watched(TracedProgram, host=False, one_copy=True)
        window = program.shown_window()
        window.press("MinimizeButton")
        self.assertTrue(wait_for(window.minimised), f"minimised, not {window.wm_state()}")
        self.assertFalse(window.hidden(), "nothing would show the icon to bring it back")
        self.desktop.run("xdotool", "windowactivate", "--sync", window.id)
        self.assertTrue(wait_for(lambda: window.wm_state() == "Normal"), "the taskbar brings it back")

        # A panel comes: from now on the window goes into the tray; then it goes again.
        watcher.set_host(True)
        window.press("MinimizeButton")
        self.assertTrue(wait_for(window.hidden), f"withdrawn, not {window.wm_state()}")
        item = watcher.registered()[-1]
        self.call(item, "Activate", "0", "0")
        self.assertTrue(wait_for(lambda: window.wm_state() == "Normal"), "Activate brings it back")
        watcher.set_host(False)
        window.press("MinimizeButton")
        self.assertTrue(wait_for(window.minimised), f"minimised, not {window.wm_state()}")

        # The panel goes while the window is in the tray: the window comes back onto the
        # taskbar, still minimised, instead of being lost.
        self.desktop.run("xdotool", "windowactivate", "--sync", window.id)
        self.assertTrue(wait_for(lambda: window.wm_state() == "Normal"))
        watcher.set_host(True)
        window.press("MinimizeButton")
        self.assertTrue(wait_for(window.hidden), f"withdrawn, not {window.wm_state()}")
        watcher.set_host(False)
        self.assertTrue(wait_for(window.minimised), f"back on the taskbar, not {window.wm_state()}")

    def test_the_window_answers_while_the_watcher_keeps_the_program_waiting(self):
        watcher, program, _ = self.start_watched(TracedProgram, one_copy=True)
        window = program.shown_window()
        self.assertTrue(wait_for(lambda: "host-asked" in watcher.read()), "the item knows of the panel")
        watcher.tell("hold", "holding")
        watcher.set_host(False)  # the item asks whether a panel is left, and hears nothing yet
        window.press("MinimizeButton")
        self.assertTrue(wait_for(window.hidden), f"into the tray it last knew of, not {window.wm_state()}")
        watcher.tell("answer", "answered")
        self.assertTrue(wait_for(window.minimised), f"no panel: back on the taskbar, not {window.wm_state()}")

    def test_a_watcher_that_comes_takes_the_icon_over_with_the_window_in_the_tray(self):
        program = self.start(TracedProgram, env=self.recorder.env)
        window = program.shown_window()
        self.assertIsNotNone(wait_for(lambda: program.tray_icon(window), timeout=20), "in the panel's XEmbed tray")
        window.press("MinimizeButton")
        self.assertTrue(wait_for(window.hidden), f"withdrawn, not {window.wm_state()}")
        watcher = Watcher(self.desktop)
        self.addCleanup(watcher.stop)
        self.assertTrue(wait_for(lambda: watcher.registered(), timeout=10), "the item registers")
        self.assertTrue(wait_for(lambda: program.tray_icon(window) is None), "the XEmbed icon gives way")
        self.call(watcher.registered()[-1], "Activate", "0", "0")
        self.assertTrue(wait_for(lambda: window.wm_state() == "Normal"), "Activate brings it back")
        trace = program.trace()
        self.assertNotIn("input state minimised", trace[:trace.index("input tray 1")],
                         "in the tray until then, never on the taskbar")

    def test_the_systems_requests_to_end_end_it_as_a_close_request(self):
        for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=number.name):
                watcher, program, item = self.start_watched(TracedProgram)
                program.shown_window()
                program.process.send_signal(number)
                self.assertEqual(program.process.wait(10), 0)
                trace = program.trace()
                self.assertEqual(trace.count("input close-request"), 1)
                self.assertEqual(trace.count("event MainWindow OnWillBeDestroyed 684 480"), 1)
                self.assertEqual(trace[-1], "exit 0")
                self.assertIsNone(program.find(DIALOG_TITLE, timeout=0.1), "no question")
                self.assertTrue(wait_for(lambda: item in watcher.unregistered()), "the icon is gone")
                watcher.stop()

    def test_the_item_registers_again_when_the_watcher_comes_back(self):
        watcher, program, item = self.start_watched()
        program.shown_window()
        watcher.stop()
        again = Watcher(self.desktop)
        self.addCleanup(again.stop)
        self.assertTrue(wait_for(lambda: item in again.registered(), timeout=10), "registered anew")

    def test_two_copies_at_once_give_two_icons(self):
        watcher, first, item = self.start_watched()
        # The program itself would hand over to the first copy: the traced build runs beside it.
        second = self.start(TracedProgram, env=self.recorder.env)
        self.assertTrue(wait_for(lambda: len(set(watcher.registered())) == 2, timeout=10))
        self.assertIsNotNone(second.find())


class SessionBusLossTest(unittest.TestCase):
    """The session bus goes away under the running program: it runs on, and its icon moves
    to the panel's XEmbed tray, through which the window still comes back."""

    def test_the_program_outlives_its_session_bus(self):
        desktop = Desktop()
        self.addCleanup(desktop.close)
        bus = desktop.start_session_bus()
        site = Site(desktop)
        self.addCleanup(site.stop)
        watcher = Watcher(desktop)
        program = TracedProgram(desktop, site, env=UrlRecorder().env, one_copy=True)
        self.addCleanup(program.stop)
        self.assertTrue(wait_for(lambda: watcher.registered(), timeout=10), "the item registers")
        window = program.shown_window()
        self.assertIsNone(program.tray_icon(window), "the item, not the XEmbed icon, while the bus runs")
        bus.kill()
        bus.wait()
        watcher.stop()
        icon = wait_for(lambda: program.tray_icon(window), timeout=10)
        self.assertIsNone(program.process.poll(), "the program runs on")
        self.assertIsNotNone(icon, "the icon moved to the panel's tray")
        window.press("MinimizeButton")
        self.assertTrue(wait_for(window.hidden), f"withdrawn, not {window.wm_state()}")
        desktop.click(*icon)
        self.assertTrue(wait_for(lambda: window.wm_state() == "Normal"), "the tray icon brings it back")


class XEmbedTrayTest(DesktopTest):
    """No watcher: the icon sits in trayer, an XEmbed tray."""

    panel = False

    def start_trayer(self):
        trayer = self.desktop.spawn(["trayer", "--edge", "top", "--align", "left", "--height", "32"])
        self.addCleanup(trayer.terminate)
        self.assertTrue(wait_for(lambda: self.desktop.run("xdotool", "search", "--class", "trayer").split()),
                        "trayer is up")
        self.assertTrue(wait_for(lambda: self.desktop.selection_owner("_NET_SYSTEM_TRAY_S0")), "and is the tray")

    def start_with_icon_in_trayer(self, **kwargs):
        """trayer, then the traced program (`kwargs` go to its constructor) with its window
        shown and its icon in the tray."""
        self.start_trayer()
        program = self.start(TracedProgram, **kwargs)
        window = program.shown_window()
        icon = wait_for(lambda: program.tray_icon(window), timeout=20)
        self.assertIsNotNone(icon, "the icon sits in the tray")
        return program, window, icon

    def test_the_icon_acts_on_the_release(self):
        program, window, icon = self.start_with_icon_in_trayer()
        run = self.desktop.run
        codes = lambda: [int(line.split()[-1]) for line in program.lines_starting("input tray ")]
        run("xdotool", "mousemove", str(icon[0]), str(icon[1]), "mousedown", "1")
        # A held button gives nothing: not by the time the program has taken an event after it.
        settled(program.configure_sentinel(window))
        self.assertEqual(codes(), [])
        run("xdotool", "mouseup", "1")
        self.assertTrue(wait_for(lambda: codes() == [1]), f"codes {codes()}")
        # A pause longer than the toolkit's double-click time (400 ms), as a user's, so that
        # the next two clicks make a double click of their own and not one with the click before.
        time.sleep(0.5)
        run("xdotool", "click", "--repeat", "2", "--delay", "80", "1")
        self.assertTrue(wait_for(lambda: codes() == [1, 1, 2, 1]), f"a double click gives 1, 2, 1: {codes()}")

        run("xdotool", "mousedown", "3")
        settled(program.configure_sentinel(window))
        self.assertEqual(codes(), [1, 1, 2, 1], "a held right button gives nothing")
        self.assertEqual(program.popup_menus(), [])
        run("xdotool", "mouseup", "3")
        self.assertTrue(wait_for(lambda: codes() == [1, 1, 2, 1, 3]), f"codes {codes()}")
        self.assertTrue(wait_for(lambda: program.popup_menus()), "the menu shows on the release")
        run("xdotool", "key", "Escape")

    def test_the_tray_works_while_the_close_question_is_open(self):
        program, window, icon = self.start_with_icon_in_trayer()
        window.press("CloseButton")
        dialog = program.find(DIALOG_TITLE)
        self.assertIsNotNone(dialog, "the question shows")
        self.assertTrue(wait_for(lambda: dialog.info()["mapped"]))
        self.desktop.click(*icon, button=3)
        self.assertTrue(program.wait_for_line("input tray 3"), "the click reached the program")
        self.assertTrue(wait_for(lambda: program.popup_menus()), "and its menu shows")
        self.desktop.screenshot("tray_menu_over_question")
        self.desktop.run("xdotool", "key", "Escape")
        self.assertTrue(wait_for(lambda: not program.popup_menus()))
        self.assertTrue(dialog.info()["mapped"], "the question is still open")

        # The menu's exit item ends the program, and the open question goes with the window.
        self.desktop.click(*icon, button=3)
        self.assertTrue(wait_for(lambda: program.popup_menus()))
        self.desktop.run("xdotool", "key", *(["Down"] * 6), "Return")
        self.assertEqual(program.process.wait(10), 0)
        self.assertEqual(program.trace().count("event MainWindow OnWillBeDestroyed 684 480"), 1)

    def test_a_click_restores_and_a_right_click_shows_the_menu(self):
        program, window, icon = self.start_with_icon_in_trayer(one_copy=True)
        self.desktop.screenshot("xembed_tray")
        before = window.geometry()
        window.press("MinimizeButton")
        self.assertTrue(wait_for(window.hidden), f"withdrawn, not {window.wm_state()}")
        self.desktop.click(*icon)
        self.assertTrue(wait_for(lambda: window.info()["mapped"]), "a click brings it back")
        self.assertTrue(wait_for(lambda: window.geometry() == before))

        # The tray sits at the top left, so the menu fits where it is asked to go.
        self.desktop.click(*icon, button=3)
        self.assertTrue(wait_for(lambda: program.popup_menus()), "a right click shows the menu")
        self.assertIn((icon[0] + 3, icon[1] + 3), program.popup_menus())
        self.desktop.run("xdotool", "key", "Escape")

    def test_without_any_tray_minimise_keeps_the_window_on_the_taskbar(self):
        program = self.start(TracedProgram, one_copy=True)
        window = program.shown_window()
        window.press("MinimizeButton")
        self.assertTrue(wait_for(window.minimised), f"state {window.wm_state()}")
        self.desktop.run("xdotool", "windowactivate", "--sync", window.id)
        self.assertTrue(wait_for(lambda: window.info()["mapped"]), "the taskbar brings it back")


if __name__ == "__main__":
    unittest.main(verbosity=2)
