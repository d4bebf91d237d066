"""Where the desktop's panel shows StatusNotifierItems (KDE, Xfce, LXQt, waybar
and others, on X11 and Wayland), the tray icon is one: the panel's watcher on
the session bus takes it, the panel reads its icon and menu, a left click
(Activate) shows the window and the menu's items do what they say. While no
watcher runs, the XEmbed icon stands in."""
import os
import shutil
import signal
import subprocess
import time
import unittest

from gi.repository import GLib

from harness import Desktop, pid_alive, wait_for
from sni_host import ITEM, MENU, Host, registrations

ICONS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src", "ui", "icons")
APP_ID = "com.kestrova.ai.desktop"
STOPPING_ENGINE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "stopping_engine.sh")


class StatusNotifierTray(unittest.TestCase):
    def start(self, themed_icon=True, tray_host=False, engine=None, extra_env=None):
        self.desk = Desktop()
        self.addCleanup(self.desk.close)
        if themed_icon:
            # As an installed program's icon is in the hicolor theme.
            apps = os.path.join(self.desk.env["XDG_DATA_HOME"], "icons", "hicolor", "256x256", "apps")
            os.makedirs(apps)
            shutil.copy(os.path.join(ICONS, "icon-256.png"), os.path.join(apps, APP_ID + ".png"))
        if tray_host:
            self.desk.start_tray_host()
        self.host = Host(self.desk.start_session_bus())
        self.watcher = self.desk.start_sni_watcher()
        if engine:
            self.notifications = self.desk.start_notification_service()
            self.shell = self.desk.start_shell("--minimized", engine=engine, extra_env=extra_env)
        else:
            self.shell = self.desk.start_shell("--minimized")
        self.host.use(wait_for(lambda: registrations(self.watcher), what="the registration")[0])
        if not engine:
            wait_for(lambda: "token accepted" in Desktop.output(self.shell), what="the hand-off")

    def autostart_entry(self):
        return os.path.join(self.desk.env["XDG_CONFIG_HOME"], "autostart", "Lumeno AI.desktop")

    def test_the_item_carries_the_icon_the_tooltip_and_the_menu(self):
        self.start(tray_host=True)
        props = self.host.properties()
        self.assertEqual(props["Id"], "tamri")
        self.assertEqual(props["Title"], "Lumeno AI")
        self.assertEqual(props["ToolTip"][2], "Lumeno AI")
        self.assertEqual(props["Category"], "ApplicationStatus")
        self.assertEqual(props["Status"], "Active")
        self.assertIs(props["ItemIsMenu"], False)
        self.assertEqual(props["IconName"], APP_ID)

        # The pixmaps are the program's icon, ARGB in network byte order.
        pixmaps = {w: bytes(data) for w, h, data in props["IconPixmap"] if w == h}
        self.assertTrue({16, 22, 24, 32, 48} <= set(pixmaps), sorted(pixmaps))
        rgba = subprocess.run(["convert", os.path.join(ICONS, "icon-32.png"), "-depth", "8", "rgba:-"],
                              capture_output=True, check=True).stdout
        argb = b"".join(bytes((rgba[i + 3], *rgba[i:i + 3])) for i in range(0, len(rgba), 4))
        self.assertEqual(len(pixmaps[32]), len(argb))
        difference = sum(abs(a - b) for a, b in zip(pixmaps[32], argb)) / len(argb)
        self.assertLess(difference, 12)

        # The same entries, order, separator and mark as the XEmbed menu.
        entries = [props for _, props in self.host.layout()]
        self.assertEqual([p.get("label", p.get("type")) for p in entries],
                         ["Open Lumeno AI", "Start when I sign in", "Check for updates", "separator",
                          "Quit (stops missions and schedules)"])
        autostart = entries[1]
        self.assertEqual((autostart["toggle-type"], autostart["toggle-state"]), ("checkmark", 1))
        self.assertNotIn("toggle-type", entries[0])

        # One icon is enough: the XEmbed tray next to the panel stays empty.
        time.sleep(1)
        self.assertIsNone(self.desk.tray_icon())

    def test_without_the_icon_in_the_theme_only_the_pixmaps_name_it(self):
        self.start(themed_icon=False)
        props = self.host.properties()
        self.assertEqual(props["IconName"], "")
        self.assertTrue(props["IconPixmap"])

    def test_activate_shows_the_window_and_other_clicks_do_not(self):
        self.start()
        path = self.host.item[1]
        self.host.call(path, ITEM, "ContextMenu", GLib.Variant("(ii)", (10, 10)))
        self.host.call(path, ITEM, "SecondaryActivate", GLib.Variant("(ii)", (10, 10)))
        self.host.call(path, ITEM, "Scroll", GLib.Variant("(is)", (120, "vertical")))
        time.sleep(1)
        self.assertEqual(self.desk.windows(), [])
        self.host.call(path, ITEM, "Activate", GLib.Variant("(ii)", (10, 10)))
        wait_for(lambda: self.desk.windows(), what="the window to show")
        self.assertIsNone(self.shell.poll())

    def test_start_when_i_sign_in_toggles_the_autostart_entry_and_the_mark(self):
        self.start()
        self.host.listen_for_menu_changes()
        label = "Start when I sign in"
        self.assertTrue(os.path.exists(self.autostart_entry()))  # the first start turned it on
        self.host.click(label)
        wait_for(lambda: not os.path.exists(self.autostart_entry()), what="the entry to go")
        wait_for(lambda: self.host.toggle_state(label) == 0, what="the mark to clear")
        wait_for(lambda: self.host.received("ItemsPropertiesUpdated"), what="the change signal")
        changed = self.host.received("ItemsPropertiesUpdated")[-1][0]
        self.assertEqual(changed, [(self.host.entry(label), {"toggle-state": 0})])
        self.assertTrue(self.host.received("LayoutUpdated"))

        self.host.click(label)
        wait_for(lambda: os.path.exists(self.autostart_entry()), what="the entry to come back")
        wait_for(lambda: self.host.toggle_state(label) == 1, what="the mark to come back")
        with open(self.autostart_entry()) as f:
            self.assertIn("--minimized", f.read())

    def test_calls_that_name_too_many_items_are_refused_and_the_menu_goes_on(self):
        self.start()
        menu = self.host.menu_path()
        show = self.host.entry("Open Lumeno AI")
        many = [show] * 100000
        clicks = [(show, "clicked", GLib.Variant("i", 0), 0)] * 100000
        for method, args in (("GetGroupProperties", GLib.Variant("(aias)", (many, []))),
                             ("AboutToShowGroup", GLib.Variant("(ai)", (many,))),
                             ("EventGroup", GLib.Variant("(a(isvu))", (clicks,)))):
            with self.assertRaises(GLib.Error, msg=method) as refused:
                self.host.call(menu, MENU, method, args)
            self.assertIn("org.freedesktop.DBus.Error.LimitsExceeded", refused.exception.message)

        # Within the limit, an item named again and again is answered once,
        # and a long list of property names gives the ones the menu has.
        (answer,) = self.host.call(menu, MENU, "GetGroupProperties",
                                   GLib.Variant("(aias)", ([show] * 200 + [99], ["label", "x"] * 50000)),
                                   "(a(ia{sv}))")
        self.assertEqual(answer, [(show, {"label": "Open Lumeno AI"})])
        # The refused clicks did nothing; the item still answers a host.
        time.sleep(1)
        self.assertEqual(self.desk.windows(), [])
        self.host.call(self.host.item[1], ITEM, "Activate", GLib.Variant("(ii)", (0, 0)))
        wait_for(lambda: self.desk.windows(), what="the window to show")

    def test_many_check_for_updates_clicks_at_once_open_one_dialog(self):
        self.start()
        update = self.host.entry("Check for updates")
        clicks = [(update, "clicked", GLib.Variant("i", 0), 0)] * 100
        self.host.call(self.host.menu_path(), MENU, "EventGroup", GLib.Variant("(a(isvu))", (clicks,)), "(ai)")
        # This build's release host does not resolve, so the check says so.
        title = "^Lumeno AI update$"
        wait_for(lambda: self.desk.windows(title), what="the update dialog")
        time.sleep(2)
        self.assertEqual(len(self.desk.windows(title)), 1)

    def test_quit_stops_the_engine_and_ends_with_zero(self):
        self.start()
        engine = self.desk.engine_records()[0]
        self.host.click("Quit (stops missions and schedules)")
        self.assertEqual(self.shell.wait(timeout=20), 0)
        self.assertFalse(pid_alive(engine["pid"]))

    def test_quit_keeps_the_tray_answering_while_the_engine_takes_its_time_to_end(self):
        self.start(engine=STOPPING_ENGINE, extra_env={"TAMRI_E2E_TERM_DELAY": "4"})
        engine = wait_for(self.desk.engine_records, what="the engine")[0]
        self.host.call(self.host.item[1], ITEM, "Activate", GLib.Variant("(ii)", (0, 0)))
        wait_for(self.desk.windows, what="the window")
        self.host.click("Quit (stops missions and schedules)")
        asked, saved = (os.path.join(self.desk.records, name) for name in ("asked", "saved"))
        wait_for(lambda: os.path.exists(asked), what="the engine to be asked to end")
        # The window goes at once; the tray still answers the panel while the
        # engine saves its work, and says what goes on.
        wait_for(lambda: not self.desk.windows(), what="the window to go")
        self.assertEqual(self.host.properties()["Id"], "tamri")
        self.assertIn("Quit (stops missions and schedules)",
                      [props.get("label") for _, props in self.host.layout()])
        notice = "notify Lumeno AI|Lumeno AI|Closing: the engine is saving its work."
        wait_for(lambda: notice in Desktop.output(self.notifications), what="the closing notice")
        self.assertFalse(os.path.exists(saved), "the tray answered only once the engine had ended")
        self.assertTrue(pid_alive(engine["pid"]))
        self.assertIsNone(self.shell.poll())

        self.assertEqual(self.shell.wait(timeout=30), 0)
        self.assertTrue(os.path.exists(saved))
        self.assertFalse(pid_alive(engine["pid"]))
        self.assertEqual(self.desk.windows(), [])

    def test_the_xembed_icon_stands_in_while_the_watcher_restarts(self):
        self.start(tray_host=True)
        self.watcher.send_signal(signal.SIGTERM)
        self.watcher.wait(timeout=10)
        wait_for(self.desk.tray_icon, what="the XEmbed icon")

        watcher = self.desk.start_sni_watcher()
        self.host.use(wait_for(lambda: registrations(watcher), what="the new registration")[0])
        wait_for(lambda: self.desk.tray_icon() is None, what="the XEmbed icon to go")
        self.assertEqual(self.host.properties()["Id"], "tamri")
        self.host.call(self.host.item[1], ITEM, "Activate", GLib.Variant("(ii)", (0, 0)))
        wait_for(lambda: self.desk.windows(), what="the window to show")

    def test_the_item_registers_again_with_a_watcher_that_comes_back(self):
        # No XEmbed tray either: the item waits for a watcher on its own.
        self.start()
        for stop in (signal.SIGTERM, signal.SIGKILL):  # a panel restarted, a panel crashed
            self.watcher.send_signal(stop)
            self.watcher.wait(timeout=10)
            self.watcher = self.desk.start_sni_watcher()
            self.host.use(wait_for(lambda: registrations(self.watcher),
                                   what="the registration with the new watcher")[0])
            self.assertEqual(self.host.properties()["Id"], "tamri")
        self.host.call(self.host.item[1], ITEM, "Activate", GLib.Variant("(ii)", (0, 0)))
        wait_for(lambda: self.desk.windows(), what="the window to show")

    def test_a_watcher_still_starting_when_it_comes_back_gets_the_item_once_it_serves(self):
        self.start()
        self.watcher.send_signal(signal.SIGTERM)
        self.watcher.wait(timeout=10)
        # Its name is back before its object: the first registration fails.
        watcher = self.desk.start_sni_watcher("--serve-after", "1")
        self.host.use(wait_for(lambda: registrations(watcher), timeout=30,
                               what="the registration once the watcher serves")[0])
        self.assertIn("serving", Desktop.output(watcher))
        self.assertEqual(self.host.properties()["Id"], "tamri")


if __name__ == "__main__":
    unittest.main()
