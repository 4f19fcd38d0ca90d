#!/usr/bin/env python3
"""The frame as assistive technology reads it: the program's tree on the accessibility bus
(AT-SPI), read with pyatspi as a screen reader reads it, and the default actions of its
buttons and links, which must do what a press does without holding up the caller.

The desktop has a private session bus whose accessibility bus (at-spi2-core) starts on the
first request. Only the programs started here have the toolkit's bridge to it: the other
real-window tests keep it off. The desktop's default handler for web addresses is a
recorder.

Environment: MUSICBOX_BINARY, MUSICBOX_SCREENSHOTS.
"""
import os
import re
import unittest
import warnings

from gi.repository import GLib

from desktop import DIALOG_TITLE, DesktopTest, UrlRecorder, moved, near, settled, wait_for

TITLE = "Marovi音乐盒"
# The drawn controls a screen reader finds on the frame, top of the stack first: role, name
# (none for LatestVersionLabel, whose caption is the notice the site gives).
CONTROLS = [("link", "Marovi音乐盒"), ("link", "下载音乐"), ("link", "购买光盘"),
            ("push button", "最大化"), ("push button", "关闭"), ("push button", "最小化"),
            ("push button", "还原"),
            ("label", "Marovi音乐盒"), ("label", None), ("label", "V 4.2")]
HIDDEN_AT_START = {"还原", None}  # RestoreButton; LatestVersionLabel, whose text is the site's
LINK_PATHS = {"Marovi音乐盒": "/music/yyh/down/index.htm", "下载音乐": "/music/yyh/dj/index.htm",
              "购买光盘": "/music/yyh/buy/index.htm"}
ACTIONS = {"link": "jump", "push button": "click"}
MAIN_PAGE_BODY = (0x10, 0x18, 0x20)  # the demo site's style.css

pyatspi = None  # imported once the accessibility bus is in the environment


def children(accessible):
    return [accessible.getChildAtIndex(i) for i in range(accessible.childCount)]


def showing(accessible):
    states = accessible.getState()
    return states.contains(pyatspi.STATE_SHOWING), states.contains(pyatspi.STATE_VISIBLE)


class AccessibilityTest(DesktopTest):
    session_bus = True

    @classmethod
    def setUpClass(cls):
        global pyatspi
        super().setUpClass()
        # pyatspi itself calls functions that Atspi has since renamed.
        warnings.filterwarnings("ignore", category=DeprecationWarning, module="pyatspi")
        cls.recorder = UrlRecorder()
        reply = cls.desktop.run("gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path",
                                "/org/a11y/bus", "--method", "org.a11y.Bus.GetAddress")
        address = re.search(r"'([^']+)'", reply)
        assert address, f"the accessibility bus starts: {reply!r}"
        # The test reads the same bus as the program writes: one bus for this process.
        os.environ["AT_SPI_BUS_ADDRESS"] = address.group(1)
        cls.bridge_env = dict(cls.recorder.env, AT_SPI_BUS_ADDRESS=address.group(1))
        import pyatspi as module
        pyatspi = module

    def start_focused(self, **env):
        """The program with the bridge to the accessibility bus, once its window has the focus."""
        program = self.start(env=dict(self.bridge_env, **env), without=["NO_AT_BRIDGE"])
        window = program.shown_window()
        # Acted on as soon as the X server maps it, the program may not have heard of the map
        # yet, and a minimise then gets lost in the toolkit. A user's press comes after the
        # map; so does the focus the window manager gives a new window, which the tree shows.
        frame, _ = self.frame_controls(program)
        self.assertTrue(wait_for(lambda: frame.getState().contains(pyatspi.STATE_ACTIVE)),
                        "the window takes the focus")
        return program, window

    def application(self, program):
        """The program's own application on the bus, once it has registered."""
        def search():
            try:
                for app in children(pyatspi.Registry.getDesktop(0)):
                    if app is not None and app.get_process_id() == program.process.pid:
                        return app
            except GLib.Error:  # an application going away while it is listed
                return None
        app = wait_for(search, timeout=20)
        self.assertIsNotNone(app, "the program is on the accessibility bus")
        return app

    def frame_controls(self, program):
        """The frame and its children, once the start-up has named the version label."""
        app = self.application(program)

        def read():
            try:
                frames = [f for f in children(app) if f.getRole() == pyatspi.ROLE_FRAME]
                if len(frames) != 1 or not frames[0].childCount:
                    return None
                panel = frames[0].getChildAtIndex(0)
                found = children(panel)
                if not any(c.getRole() == pyatspi.ROLE_LABEL and c.name == "V 4.2" for c in found):
                    return None
                return frames[0], found
            except GLib.Error:  # the tree changing while it is read
                return None
        found = wait_for(read, timeout=20)
        self.assertIsNotNone(found, "the frame shows its controls")
        return found

    def control(self, program, role, name):
        _, found = self.frame_controls(program)
        matches = [c for c in found if c.getRoleName() == role and c.name == name]
        self.assertEqual(len(matches), 1, f"one {role} {name}")
        return matches[0]

    def do_action(self, accessible):
        """The default action, as a screen reader invokes it. The bridge answers the call
        before the program acts, so its answer says nothing: the effects are checked."""
        accessible.queryAction().doAction(0)

    def question_button(self, program, labels):
        """A push button of the close question, found through the tree by its label in
        English or Chinese ("No", "否(_N)")."""
        app = self.application(program)

        def search():
            try:
                for top in children(app):
                    if top.name == "Marovi音乐盒消息":
                        found = pyatspi.findAllDescendants(
                            top, lambda a: a.getRole() == pyatspi.ROLE_PUSH_BUTTON
                            and a.name.replace("_", "").startswith(labels))
                        return found[0] if found else None
            except GLib.Error:
                return None
        button = wait_for(search)
        self.assertIsNotNone(button, f"the question's {labels[0]} button")
        return button

    # --- The tree ---------------------------------------------------------------------------

    def test_roles_names_states_texts_and_addresses(self):
        program, _ = self.start_focused()
        frame, found = self.frame_controls(program)
        self.assertEqual(frame.name, TITLE)
        self.assertEqual(showing(frame), (True, True))

        # The drawn controls in stacking order; besides them only the two web panes. The
        # strips and the picture boxes are not there, nor any anonymous drawing area.
        drawn = [c for c in found if c.getRoleName() in ("link", "push button", "label")]
        self.assertEqual(len(drawn), len(CONTROLS), [(c.getRoleName(), c.name) for c in drawn])
        self.assertEqual([(c.getRoleName(), c.name if name is not None else None)
                          for c, (_, name) in zip(drawn, CONTROLS)], CONTROLS)
        others = [c for c in found if c not in drawn]
        self.assertLessEqual(len(others), 2, [c.getRoleName() for c in others])
        self.assertNotIn(pyatspi.ROLE_DRAWING_AREA, [c.getRole() for c in found])

        for accessible, (role, name) in zip(drawn, CONTROLS):
            with self.subTest(role=role, name=name):
                expected = name not in HIDDEN_AT_START
                self.assertEqual(showing(accessible), (expected, expected))
                self.assertEqual(accessible.getIndexInParent(), found.index(accessible))
                if role in ACTIONS:
                    action = accessible.queryAction()
                    self.assertEqual((action.nActions, action.getName(0)), (1, ACTIONS[role]))
                if role == "link":
                    link = accessible.queryHyperlink()
                    self.assertEqual(link.nAnchors, 1)
                    self.assertEqual(link.getURI(0), f"http://127.0.0.1:{self.site.port}{LINK_PATHS[name]}")
                if role == "label":
                    self.assertEqual(accessible.queryText().getText(0, -1), accessible.name)
        self.desktop.screenshot("accessibility")

    # --- The actions --------------------------------------------------------------------------

    def test_the_close_buttons_action_asks_and_no_keeps_the_window(self):
        program, window = self.start_focused()
        close = self.control(program, "push button", "关闭")
        self.do_action(close)
        dialog = program.find(DIALOG_TITLE)
        self.assertIsNotNone(dialog, "the question shows")
        self.assertTrue(wait_for(lambda: (dialog.info() or {}).get("mapped")))
        # While the question holds the program a press cannot reach the button, so its
        # action asks nothing more. Had it asked, the second question would be up before
        # the answer below is taken.
        self.do_action(close)

        # The program answers the bus while the question is up: its No is found and pressed.
        self.do_action(self.question_button(program, ("No", "否")))
        self.assertTrue(wait_for(lambda: not program.windows(DIALOG_TITLE, shown=False)), "no question is left")
        self.assertIsNone(program.process.poll())
        self.assertTrue(window.info()["mapped"])

        # Asked again and answered Yes, the program ends.
        self.do_action(close)
        self.do_action(self.question_button(program, ("Yes", "是")))
        self.assertEqual(program.process.wait(10), 0)

    def test_the_maximise_and_restore_buttons_actions_swap_them(self):
        program, window = self.start_focused()
        area = self.desktop.work_area()
        self.do_action(self.control(program, "push button", "最大化"))
        self.assertTrue(wait_for(lambda: window.geometry() == area), f"{window.geometry()} != {area}")
        shown = lambda name: showing(self.control(program, "push button", name))
        self.assertTrue(wait_for(lambda: shown("还原") == (True, True)), "restore shows")
        self.assertEqual(shown("最大化"), (False, False))
        self.desktop.screenshot("accessibility_maximised")

        self.do_action(self.control(program, "push button", "还原"))
        self.assertTrue(wait_for(lambda: window.geometry() == (378, 200, 684, 480)),
                        f"restored to {window.geometry()}")
        self.assertTrue(wait_for(lambda: shown("最大化") == (True, True)))
        self.assertEqual(shown("还原"), (False, False))

    def test_the_minimise_buttons_action_minimises(self):
        program, window = self.start_focused()
        self.do_action(self.control(program, "push button", "最小化"))
        self.assertTrue(wait_for(lambda: not window.info()["mapped"]))
        self.assertIsNone(program.process.poll())

    def test_the_pages_context_menu_offers_navigation_and_no_inspector(self):
        # The engine's labels in English, whatever the machine's language; the program's
        # own texts do not depend on it.
        program, window = self.start_focused(LANGUAGE="C", LC_ALL="C.UTF-8")
        self.assertTrue(wait_for(lambda: program.web_processes() == 1, timeout=12), "the switch happened")
        # The main pane takes the click once it shows its page: the body below the page's text.
        body = moved((560, 420, 20, 20), *window.geometry()[:2])
        self.assertTrue(wait_for(lambda: near(self.desktop.grab().mean(*body), MAIN_PAGE_BODY)),
                        "the main page shows")
        window.click(400, 300, button=3)
        app = self.application(program)

        def items():
            try:
                menus = pyatspi.findAllDescendants(app, lambda a: a.getRole() == pyatspi.ROLE_MENU
                                                   and a.getState().contains(pyatspi.STATE_SHOWING))
                return [i.name.replace("_", "") for m in menus for i in children(m)
                        if i.getRole() == pyatspi.ROLE_MENU_ITEM] or None
            except GLib.Error:
                return None
        names = wait_for(items)
        self.assertIsNotNone(names, "the context menu shows")
        for name in ("Back", "Forward", "Reload"):
            self.assertIn(name, names)
        # The engine adds its inspector whenever its developer extras are on.
        self.assertFalse([n for n in names if "Inspect" in n], names)
        self.desktop.run("xdotool", "key", "Escape")

    def test_a_links_action_opens_its_address(self):
        program, _ = self.start_focused()
        before = len(self.recorder.opened())
        self.do_action(self.control(program, "link", "下载音乐"))
        self.assertTrue(wait_for(lambda: len(self.recorder.opened()) > before), "the browser is asked")
        self.assertEqual(self.recorder.opened()[before:],
                         [f"http://127.0.0.1:{self.site.port}/music/yyh/dj/index.htm"])

    def test_the_action_of_a_hidden_button_does_nothing(self):
        program, window = self.start_focused()
        before = window.geometry()
        self.assertNotEqual(before[:2], (378, 200))
        self.do_action(self.control(program, "push button", "还原"))  # would move it there

        def link_action():
            """A link's action taken after it: the program has come past the button's."""
            opened = len(self.recorder.opened())
            self.do_action(self.control(program, "link", "购买光盘"))
            return lambda: len(self.recorder.opened()) > opened
        settled(link_action)
        settled(self.desktop.window_manager_sentinel)  # had the window been asked to move
        self.assertEqual(window.geometry(), before)


if __name__ == "__main__":
    unittest.main(verbosity=2)
