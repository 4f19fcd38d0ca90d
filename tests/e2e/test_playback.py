#!/usr/bin/env python3
"""The music plays on from the tray, at its own pace: on a desktop with a sound server of
its own whose sink takes the sound as a sound card does, in real time, a page plays a tone
while the window sits in the tray and after it comes back, and the stream bears the
program's name and icon.

The pace is the page's: it reports the position of its tone with its own clock, and over a
stretch of time the position moves on as that clock does (a sink that takes the sound
faster than real time would let it run ahead; a stopped stream, behind).

The program is the traced one in the program's place (one copy on the bus, its streams named
as the program names them), which says where it placed its minimise button.

Environment: MUSICBOX_TRACED_PROGRAM, MUSICBOX_SCREENSHOTS.
"""
import re
import time
import unittest

from desktop import APPLICATION_ID, DesktopTest, TracedProgram, wait_for

TONE_PAGE = "/music/yyh/test/tone.htm"
TONE_SECONDS = 60  # the length of the page's tone, which loops
PRODUCT_NAME = "Marovi音乐盒"  # as the program's desktop entry names it
ICON_NAME = APPLICATION_ID  # the icon the package installs
PACE = (0.9, 1.1)  # the tone's seconds for each second of the clock


def reports(site):
    """What the tone page has reported: (position in seconds, page's clock in seconds,
    paused), in order."""
    return [(float(position), int(clock) / 1000, paused == "true") for position, clock, paused in
            re.findall(r"tone=([\d.]+)&clock=(\d+)&paused=(\w+)", " ".join(site.reports()))]


def pace(reported, start, end):
    """The tone's seconds played for each second of the clock between the first and the last
    report from start to end, and those reports; a loop of the tone is counted in."""
    within = [r for r in reported if start <= r[1] <= end]
    if len(within) < 2:
        return None, within
    played = sum((b[0] - a[0]) % TONE_SECONDS for a, b in zip(within, within[1:]))
    return played / (within[-1][1] - within[0][1]), within


class PlaybackTest(DesktopTest):
    sound_server = True
    with_site = False

    def stream(self):
        """The page's stream on the sound server, the only one there, or None."""
        streams = self.desktop.sink_inputs()
        self.assertLessEqual(len(streams), 1, f"one stream: {streams}")
        return streams[0] if streams else None

    def assert_plays_at_pace(self, site, seconds, where):
        """For `seconds` of the clock from now: the stream is there and never corked or
        muted (looked at twice a second), and the tone's position moves on with the clock."""
        start = time.time()
        while time.time() < start + seconds:
            stream = self.stream()
            self.assertIsNotNone(stream, f"{where}: the stream is gone")
            self.assertEqual((stream["Corked"], stream["Mute"]), ("no", "no"), f"{where}: the stream plays")
            time.sleep(0.5)
        end = time.time()
        # The page's last report of the stretch reaches the server a little later.
        self.assertTrue(wait_for(lambda: any(r[1] > end for r in reports(site)), timeout=5),
                        f"{where}: the page reports after the stretch")
        rate, within = pace(reports(site), start, end)
        self.assertTrue(within and within[0][1] < start + 2 and within[-1][1] > end - 2,
                        f"{where}: the page reported through the stretch: {within}")
        self.assertFalse(any(paused for _, _, paused in within), f"{where}: never paused: {within}")
        self.assertTrue(PACE[0] <= rate <= PACE[1],
                        f"{where}: {rate:.3f} seconds of the tone a second, over {end - start:.1f} s: {within}")

    def test_the_music_plays_on_at_its_pace_from_the_tray_under_the_programs_name(self):
        site = self.start_site(main_page=TONE_PAGE)
        program = self.start(TracedProgram, site=site, one_copy=True)
        window = program.shown_window()
        icon = wait_for(lambda: program.tray_icon(window), timeout=20)
        self.assertIsNotNone(icon, "the icon sits in the tray")

        # It plays: the stream is there and the position has begun to move (the sink fills
        # its buffer first, a second or two, while the position stays).
        self.assertTrue(wait_for(self.stream, timeout=20), "the page's stream reaches the sound server")
        self.assertTrue(wait_for(lambda: any(not paused and position > 0.5 for position, _, paused in reports(site)),
                                 timeout=20), f"the tone plays: {reports(site)[-5:]}")
        properties = self.stream()["Properties"]
        self.assertEqual((properties.get("application.name"), properties.get("application.icon_name")),
                         (PRODUCT_NAME, ICON_NAME), f"the stream's properties: {properties}")

        window.press("MinimizeButton")
        self.assertTrue(wait_for(window.hidden), f"in the tray, not {window.wm_state()}")
        self.assert_plays_at_pace(site, 10, "in the tray")

        self.desktop.click(*icon)
        self.assertTrue(wait_for(lambda: window.info()["mapped"]), "the icon brings the window back")
        self.assert_plays_at_pace(site, 4, "back on the screen")


if __name__ == "__main__":
    unittest.main()
