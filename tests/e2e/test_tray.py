"""The shell lives in a system tray: left click shows the window, right click
opens the menu, the menu's items do what they say."""
import os
import signal
import unittest

from harness import Desktop, pid_alive, wait_for

MENU_REGION = (1300, 0, 620, 260)  # the menu opens below the icon, top right


class Tray(unittest.TestCase):
    def setUp(self):
        self.desk = Desktop()
        self.addCleanup(self.desk.close)
        self.desk.start_tray_host()
        self.shell = self.desk.start_shell("--minimized")
        self.icon = wait_for(self.desk.tray_icon, what="the tray icon")
        self.desk.wait_for_handoff(self.shell, what="the hand-off")

    def open_menu(self):
        self.desk.click(*self.icon, button=3)
        return wait_for(lambda: self.item_positions() or None, what="the menu")

    def item_positions(self):
        """First word of each menu line -> its position on the screen."""
        words = self.desk.read_text(*MENU_REGION)
        return {w: (x, y) for w, x, y in words if w in ("Open", "Start", "Check", "Quit")}

    def autostart_entry(self):
        return os.path.join(self.desk.env["XDG_CONFIG_HOME"], "autostart", "Lumeno AI.desktop")

    def test_left_click_shows_the_window_and_right_click_opens_the_menu(self):
        self.assertEqual(self.desk.windows(), [])
        self.open_menu()
        text = self.desk.text(*MENU_REGION)
        self.assertRegex(text, r"Open Lumeno A.*Start when . sign in.*Check for updates.*"
                               r"Quit \(stops missions and schedules\)")
        self.assertEqual(self.desk.windows(), [])  # the menu does not show the window
        self.desk.key("Escape")
        self.desk.click(*self.icon, button=1)
        wait_for(lambda: self.desk.windows(), what="the window to show")
        # Docking the icon once made GTK warn at every start.
        self.assertNotIn("CRITICAL", Desktop.output(self.shell))

    def test_start_when_i_sign_in_toggles_the_autostart_entry(self):
        # The first start turned it on.
        self.assertTrue(os.path.exists(self.autostart_entry()))
        self.desk.click(*self.open_menu()["Start"])
        wait_for(lambda: not os.path.exists(self.autostart_entry()), what="the entry to go")
        self.desk.click(*self.open_menu()["Start"])
        wait_for(lambda: os.path.exists(self.autostart_entry()), what="the entry to come back")
        with open(self.autostart_entry()) as f:
            self.assertIn("--minimized", f.read())

    def test_check_for_updates_reports_in_a_dialog(self):
        self.desk.click(*self.open_menu()["Check"])
        dialog = wait_for(lambda: self.desk.windows("^Lumeno AI update$"), timeout=60, what="the dialog")[0]
        g = self.desk.geometry(dialog)
        x, y = int(g["Absolute upper-left X"]), int(g["Absolute upper-left Y"])
        text = self.desk.text(x, y, int(g["Width"]), int(g["Height"]))
        # This build's release host does not exist here, so the check fails.
        self.assertIn("Could not check for updates:", text)
        # The information icon stands left of the text, on the dialog's plain background.
        left = self.desk.pixels(x, y, 90, 60)
        self.assertGreater(sum(1 for p in left if max(abs(a - b) for a, b in zip(p, left[0])) > 40), 50)
        self.assertIsNone(self.shell.poll())

    def test_quit_stops_the_engine_and_ends_with_zero(self):
        engine = self.desk.engine_records()[0]
        self.desk.click(*self.open_menu()["Quit"])
        self.assertEqual(self.shell.wait(timeout=20), 0)
        self.assertFalse(pid_alive(engine["pid"]))


if __name__ == "__main__":
    unittest.main()
