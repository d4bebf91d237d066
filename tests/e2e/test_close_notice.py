"""The first close of the window, which only hides it, says once where the
program went, as a desktop notification."""
import time
import unittest

from harness import Desktop, wait_for
from test_foundation import send_close_request

NOTICE = ("notify Lumeno AI|Lumeno AI|Lumeno AI is still running. Open it from the tray icon; "
          "use Quit there to close it.")


class CloseNotice(unittest.TestCase):
    def setUp(self):
        self.desk = Desktop()
        self.addCleanup(self.desk.close)
        self.desk.start_session_bus()
        self.server = self.desk.start_notification_service()

    def notices(self):
        return [l for l in Desktop.output(self.server).splitlines() if l.startswith("notify ")]

    def close_window(self):
        window = wait_for(lambda: self.desk.windows(), what="the window")[0]
        send_close_request(self.desk.display, window)
        wait_for(lambda: not self.desk.windows(), what="the window to hide")

    def test_once_for_the_first_close_and_never_again(self):
        shell = self.desk.start_shell()
        self.desk.wait_for_handoff(shell)
        self.close_window()
        wait_for(lambda: self.notices(), what="the notice")
        self.assertEqual(self.notices(), [NOTICE])

        self.desk.start_shell()  # a second start brings the window back
        self.close_window()
        shell.terminate()
        shell.wait(timeout=30)
        again = self.desk.start_shell()
        self.desk.wait_for_handoff(again)
        self.close_window()
        time.sleep(1)  # what a late notice would need to arrive
        self.assertEqual(self.notices(), [NOTICE])

    def test_never_in_a_session_started_minimized(self):
        shell = self.desk.start_shell("--minimized")
        self.desk.wait_for_handoff(shell)
        self.desk.start_shell()
        self.close_window()
        time.sleep(1)
        self.assertEqual(self.notices(), [])


if __name__ == "__main__":
    unittest.main()
