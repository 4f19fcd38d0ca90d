#!/usr/bin/env python3
"""An XFCE desktop for the tests: the test desktop (Xvfb, a private session bus) with xfwm4
as its window manager and an xfce4-panel at the top holding only the notification area
plugin (systray), which shows XEmbed icons and StatusNotifierItems alike: it runs the
StatusNotifierWatcher and is its host, and draws an item's menu from what the item
publishes over com.canonical.dbusmenu. The panel's settings come through xfconfd, started
by the session bus."""
import os
import re

from desktop import Desktop, Window, near, wait_for

PANEL_SETTINGS = """<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="32"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
"""
PANEL_HEIGHT = 32


class XfceDesktop(Desktop):
    def __init__(self):
        super().__init__(panel=None)
        try:
            self._start_xfce()
        except BaseException:
            self.close()
            raise

    def _start_xfce(self):
        settings = os.path.join(self.home, ".config", "xfce4", "xfconf", "xfce-perchannel-xml")
        os.makedirs(settings)
        with open(os.path.join(settings, "xfce4-panel.xml"), "w") as f:
            f.write(PANEL_SETTINGS)
        self.start_session_bus()
        # xfwm4 takes over from the test desktop's openbox.
        self.spawn(["xfwm4", "--replace"])
        assert wait_for(lambda: self.window_manager_name() == "Xfwm4", timeout=30), "xfwm4 manages the screen"
        self.spawn(["xfce4-panel"])
        assert wait_for(lambda: self.work_area()[1] >= PANEL_HEIGHT, timeout=30), "the panel took its place"
        assert wait_for(lambda: self.bus_name_owned("org.kde.StatusNotifierWatcher"), timeout=30), \
            "the panel's notification area runs the watcher"

    def window_manager_name(self):
        check = re.search(r"window id # (0x[0-9a-f]+)", self.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK"))
        if not check:
            return None
        name = re.search(r'= "([^"]*)"', self.run("xprop", "-id", check.group(1), "_NET_WM_NAME"))
        return name.group(1) if name else None

    def bus_name_owned(self, name):
        return "true" in self.run("gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                                  "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner", name)

    def panel_window(self):
        """The panel's window id, once it is shown."""
        found = self.run("xdotool", "search", "--onlyvisible", "--class", "xfce4-panel").split()
        return found[0] if found else None

    def panel_icons(self):
        """The centres of what the panel's notification area shows, left to right: the runs
        of columns of the panel's strip that differ from its background."""
        shot = self.grab()
        background = shot.mean(shot.width - 4, PANEL_HEIGHT // 2, 1, 1)
        drawn = [any(not near(shot.mean(x, y, 1, 1), background, 24) for y in range(4, PANEL_HEIGHT - 4))
                 for x in range(0, shot.width // 2)]
        icons, start = [], None
        for x, filled in enumerate(drawn + [False]):
            if filled and start is None:
                start = x
            elif not filled and start is not None:
                icons.append(((start + x) // 2, PANEL_HEIGHT // 2))
                start = None
        return icons

    def panel_popup_menus(self):
        """The panel's shown popup menus (its drawing of an item's menu among them), its own
        or those of its plugins, each of which runs in a wrapper process of the panel's."""
        found = []
        for wid in self.run("xdotool", "search", "--onlyvisible", "--class", "xfce4-panel|wrapper").split():
            window = Window(self, wid)
            if window.popup_menu():
                found.append(wid)
        return found
