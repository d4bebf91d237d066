"""The Windows shell's tray icon under Wine, docked in a system tray: left
click shows the window, right click opens the menu, the items do what they say."""
import os
import re
import unittest

from harness_wine import ENGINE_IMAGE, SHELL, WineDesktop, wait_for, windows_path

ENTRY = re.compile(r"^http://127\.0\.0\.1:\d+/desktop/enter\?token=\S+$")

ITEMS = ("Open", "Start", "Check", "Quit")


class Tray(unittest.TestCase):
    def setUp(self):
        self.desk = WineDesktop()
        self.addCleanup(self.desk.close)
        self.desk.start_tray_host()
        self.engine_record = os.path.join(self.desk.root, "engine-record.txt")

    def start(self, **engine_env):
        env = {"TAMRI_WINE_ENGINE_RECORD": windows_path(self.engine_record), **engine_env}
        self.shell = self.desk.start_shell("--minimized", extra_env=env)
        self.icon = wait_for(self.desk.tray_icon, timeout=90, what="the tray icon")
        wait_for(lambda: len(self.desk.navigations()) >= 2, timeout=90, what="the entry request")

    def engine_noted(self):
        try:
            with open(self.engine_record) as f:
                return f.read().split()
        except FileNotFoundError:
            return []

    def open_menu(self):
        self.desk.click(*self.icon, button=3)
        return wait_for(self.item_positions, what="the menu")

    def item_positions(self):
        """First word of each menu line -> its position on the screen."""
        region = self.desk.popup_region()
        if not region:
            return None
        found = {w: (x, y) for w, x, y in self.desk.read_text(*region) if w in ITEMS}
        return found if len(found) == len(ITEMS) else None

    def test_left_click_shows_the_window_and_right_click_opens_the_menu(self):
        self.start()
        self.assertEqual(self.desk.windows(), [])
        items = self.open_menu()
        self.assertEqual(sorted(ITEMS, key=lambda w: items[w][1]), list(ITEMS))
        text = self.desk.text(*self.desk.popup_region())
        self.assertRegex(text, r"Open Lumeno A.*Start when . sign in.*Check for updates.*"
                               r"Quit \(stops missions and schedules\)")
        self.assertEqual(self.desk.windows(), [])  # the menu does not show the window
        self.desk.key("Escape")
        wait_for(lambda: self.desk.popup_region() is None, what="the menu to close")
        self.desk.click(*self.icon, button=1)
        wait_for(lambda: self.desk.windows(), what="the window to show")

    def test_start_when_i_sign_in_removes_and_restores_the_run_value(self):
        self.start()
        # The first start turned it on, for this very program, minimised.
        self.assertEqual(self.desk.run_value(), f'"{windows_path(SHELL)}" --minimized')
        self.desk.click(*self.open_menu()["Start"])
        wait_for(lambda: self.desk.run_value() is None, what="the Run value to go")
        self.desk.click(*self.open_menu()["Start"])
        wait_for(lambda: self.desk.run_value() is not None, what="the Run value to come back")
        self.assertEqual(self.desk.run_value(), f'"{windows_path(SHELL)}" --minimized')

    def test_check_for_updates_reports_in_a_dialog(self):
        self.start()
        self.desk.click(*self.open_menu()["Check"])
        dialog = wait_for(lambda: self.desk.windows("^Lumeno AI update$"), timeout=90, what="the dialog")[0]
        g = self.desk.geometry(dialog)
        x, y = int(g["Absolute upper-left X"]), int(g["Absolute upper-left Y"])
        text = self.desk.text(x, y, int(g["Width"]), int(g["Height"]))
        # This build's release host does not exist here, so the check fails.
        self.assertIn("Could not check for updates:", text)
        self.assertIsNone(self.shell.poll())

    def test_quit_asks_the_engine_with_ctrl_c_and_ends_one_that_ignores_it(self):
        for ignores in (False, True):
            with self.subTest(ignores_ctrl_c=ignores):
                if ignores:
                    self.desk.close()
                    self.setUp()
                self.start(**({"TAMRI_WINE_IGNORE_CTRL_C": "1"} if ignores else {}))
                engine_exit = self.desk.watch_exit(ENGINE_IMAGE)
                self.desk.click(*self.open_menu()["Quit"])
                wait_for(lambda: "ctrl-c" in self.engine_noted(), timeout=30, what="the engine's Ctrl+C")
                if ignores:
                    # The tray answers while the engine has its five seconds:
                    # a menu can open only before the shell has ended.
                    self.desk.click(*self.icon, button=3)
                    wait_for(self.desk.popup_region, what="the menu during the stop")
                    self.desk.key("Escape")
                # It saved its work, or was ended once its time was up.
                self.assertEqual(engine_exit(), 1 if ignores else 0)
                self.assertEqual(self.shell.wait(timeout=60), 0)
                self.assertEqual(self.engine_noted(), ["ctrl-c"] if ignores else ["ctrl-c", "saved"])
                wait_for(lambda: self.desk.tray_icon() is None, what="the icon to leave the tray")

    def entries(self):
        return len([u for u in self.desk.navigations() if ENTRY.match(u)])

    def restarts_shown(self):
        return len([t for k, t in self.desk.window_requests() if k == "script" and "Restarting" in t])

    def test_quit_while_a_restart_waits_ends_with_0_and_starts_no_engine(self):
        self.start()
        self.desk.wine_output("ending the engine", "taskkill", "/F", "/IM", ENGINE_IMAGE)
        wait_for(lambda: self.entries() >= 2, timeout=90, what="the restarted engine's hand-off")
        # The menu is open before the second end, so Quit comes within the
        # five seconds that restart waits.
        quit_item = self.open_menu()["Quit"]
        self.desk.wine_output("ending the engine", "taskkill", "/F", "/IM", ENGINE_IMAGE)
        wait_for(lambda: self.restarts_shown() >= 2, timeout=60, what="the second restart's wait")
        self.desk.click(*quit_item)
        self.assertEqual(self.shell.wait(timeout=60), 0)
        # Once it has ended its requests are all written: nothing to wait for.
        self.assertEqual(self.entries(), 2)
        self.assertEqual(self.desk.count_processes(ENGINE_IMAGE), 0)


if __name__ == "__main__":
    unittest.main()
