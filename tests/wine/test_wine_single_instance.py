"""One Windows shell per session under Wine: later starts hand over to the
running one and end."""
import time
import unittest

from harness_wine import ENGINE_IMAGE, SHELL_IMAGE, WineDesktop, wait_for


class SingleInstance(unittest.TestCase):
    def setUp(self):
        self.desk = WineDesktop()
        self.addCleanup(self.desk.close)

    def handed_over(self):
        wait_for(lambda: len(self.desk.navigations()) >= 2, timeout=90, what="the entry request")

    def test_a_second_start_reveals_the_hidden_window_and_ends_with_zero(self):
        first = self.desk.start_shell("--minimized")
        self.handed_over()
        self.assertEqual(self.desk.windows(), [])
        second = self.desk.start_shell("--minimized", "--other")  # its arguments play no part
        self.assertEqual(second.wait(timeout=90), 0)
        wait_for(lambda: self.desk.windows(), what="the running window to show")
        self.assertIsNone(first.poll())
        self.assertEqual(self.desk.count_processes(ENGINE_IMAGE), 1)

    def test_ten_simultaneous_starts_leave_one_shell_and_one_engine(self):
        shells = [self.desk.start_shell() for _ in range(10)]
        deadline = time.monotonic() + 180
        while time.monotonic() < deadline and sum(s.poll() is not None for s in shells) < 9:
            time.sleep(0.5)
        ended = [s for s in shells if s.poll() is not None]
        self.assertEqual(len(ended), 9)
        self.assertEqual([s.returncode for s in ended], [0] * 9)
        self.handed_over()
        self.assertEqual(self.desk.count_processes(SHELL_IMAGE), 1)
        self.assertEqual(self.desk.count_processes(ENGINE_IMAGE), 1)
        self.assertEqual(len(self.desk.windows()), 1)


if __name__ == "__main__":
    unittest.main()
