"""On a Wayland desktop (here weston, headless, with no X display at all) the
shell starts, its engine gets its variables, the window goes to the engine,
a second start reveals the window, and the tray is a StatusNotifierItem."""
import unittest

from gi.repository import GLib

from harness import Desktop, pid_alive, wait_for
from sni_host import ITEM, Host, registrations


class Wayland(unittest.TestCase):
    def setUp(self):
        self.desk = Desktop(wayland=True)
        self.addCleanup(self.desk.close)
        self.host = Host(self.desk.start_session_bus())
        self.watcher = self.desk.start_sni_watcher()
        self.shell = self.desk.start_shell("--minimized")
        wait_for(lambda: "token accepted" in Desktop.output(self.shell), what="the hand-off")
        self.host.use(wait_for(lambda: registrations(self.watcher), what="the registration")[0])

    def window_shown(self):
        """The screen is black but for windows: a shown window lights a good part of it."""
        return self.desk.lit_fraction(self.desk.wayland_screenshot()) > 0.1

    def test_the_engine_gets_its_variables_and_a_second_start_reveals_the_window(self):
        engine = self.desk.engine_records()[0]
        self.assertEqual(engine["TAMRI_MODE"], "desktop")
        self.assertRegex(engine["TAMRI_DESKTOP_TOKEN"], r"^[0-9a-f]{48}$")
        self.assertEqual(engine["TAMRI_PARENT_PID"], str(self.shell.pid))
        self.assertEqual(engine["WAYLAND_DISPLAY"], self.desk.display)
        self.assertNotIn("DISPLAY", engine)

        self.assertFalse(self.window_shown())  # started minimised
        second = self.desk.start_shell()
        self.assertEqual(second.wait(timeout=20), 0)
        wait_for(self.window_shown, what="the window on the screen")
        self.assertIsNone(self.shell.poll())

    def test_the_tray_is_a_status_notifier_item(self):
        self.assertEqual(self.host.properties()["Id"], "tamri")
        self.assertFalse(self.window_shown())
        self.host.call(self.host.item[1], ITEM, "Activate", GLib.Variant("(ii)", (0, 0)))
        wait_for(self.window_shown, what="the window on the screen")

        engine = self.desk.engine_records()[0]
        self.host.click("Quit (stops missions and schedules)")
        self.assertEqual(self.shell.wait(timeout=20), 0)
        self.assertFalse(pid_alive(engine["pid"]))


if __name__ == "__main__":
    unittest.main()
