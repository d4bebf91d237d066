"""One shell per session: later starts hand over to the running one."""
import time
import unittest

from harness import Desktop, wait_for


class SingleInstance(unittest.TestCase):
    def setUp(self):
        self.desk = Desktop()
        self.addCleanup(self.desk.close)

    def test_a_second_start_reveals_the_hidden_window_and_ends_with_zero(self):
        first = self.desk.start_shell("--minimized")
        wait_for(lambda: "token accepted" in Desktop.output(first), what="the hand-off")
        self.assertEqual(self.desk.windows(), [])
        second = self.desk.start_shell("--minimized", "--other")  # its arguments play no part
        self.assertEqual(second.wait(timeout=20), 0)
        wait_for(lambda: self.desk.windows(), what="the running window to show")
        self.assertIsNone(first.poll())
        self.assertEqual(len(self.desk.engine_records()), 1)

    def test_ten_simultaneous_starts_leave_one_shell_and_one_engine(self):
        shells = [self.desk.start_shell() for _ in range(10)]
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and sum(s.poll() is not None for s in shells) < 9:
            time.sleep(0.2)
        ended = [s for s in shells if s.poll() is not None]
        self.assertEqual(len(ended), 9)
        self.assertTrue(all(s.returncode == 0 for s in ended))
        running = [s for s in shells if s.poll() is None][0]
        wait_for(lambda: "token accepted" in Desktop.output(running), what="the hand-off")
        self.assertEqual(len(self.desk.engine_records()), 1)
        self.assertEqual(len(self.desk.windows()), 1)


if __name__ == "__main__":
    unittest.main()
