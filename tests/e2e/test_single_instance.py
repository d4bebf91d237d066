"""One shell per session: later starts hand over to the running one."""
import fcntl
import os
import socket
import time
import unittest

from harness import Desktop, wait_for


class SingleInstance(unittest.TestCase):
    def setUp(self):
        self.desk = Desktop()
        self.addCleanup(self.desk.close)

    def test_a_second_start_reveals_the_hidden_window_and_ends_with_zero(self):
        first = self.desk.start_shell("--minimized")
        self.desk.wait_for_handoff(first, what="the hand-off")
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
        self.desk.wait_for_handoff(running, what="the hand-off")
        self.assertEqual(len(self.desk.engine_records()), 1)
        self.assertEqual(len(self.desk.windows()), 1)

    def test_a_runtime_folder_made_after_the_first_start_leads_the_next_start_to_it(self):
        late = os.path.join(self.desk.root, "late-runtime")
        self.desk.env.update(XDG_RUNTIME_DIR=late, TMPDIR=self.desk._dir("tmp", mode=0o700))
        first = self.desk.start_shell("--minimized")
        self.desk.wait_for_handoff(first, what="the hand-off")
        # Made later in the session, as dconf makes it when it first writes
        # (unless that has happened already).
        os.makedirs(late, mode=0o700, exist_ok=True)
        os.chmod(late, 0o700)
        second = self.desk.start_shell()
        self.assertEqual(second.wait(timeout=20), 0)
        wait_for(lambda: self.desk.windows(), what="the running window to show")
        self.assertIsNone(first.poll())
        self.assertEqual(len(self.desk.engine_records()), 1)

    def channel(self, suffix):
        return os.path.join(self.desk.runtime, "com.kestrova.ai.desktop" + suffix)

    def test_silent_peers_on_the_hand_off_channel_do_not_hold_up_a_second_start(self):
        first = self.desk.start_shell("--minimized")
        self.desk.wait_for_handoff(first, what="the hand-off")
        silent = []
        for _ in range(3):
            peer = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            peer.connect(self.channel("-sic"))
            silent.append(peer)
            self.addCleanup(peer.close)
        started = time.monotonic()
        second = self.desk.start_shell()
        self.assertEqual(second.wait(timeout=30), 0)
        self.assertLess(time.monotonic() - started, 5, "the second start waited behind silent peers")
        self.assertEqual(Desktop.output(second), "")
        wait_for(lambda: self.desk.windows(), what="the running window to show")

    def test_a_second_start_that_gets_no_answer_says_why_and_ends_with_zero(self):
        # A running shell that holds its lock and channel but never answers.
        lock = open(self.channel("-sim"), "w")
        self.addCleanup(lock.close)
        fcntl.flock(lock, fcntl.LOCK_EX)
        hung = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        hung.bind(self.channel("-sic"))
        hung.listen(4)
        self.addCleanup(hung.close)
        second = self.desk.start_shell()
        self.assertEqual(second.wait(timeout=30), 0)
        self.assertEqual(Desktop.output(second),
                         "Lumeno AI is already running, but it did not answer in time.\n")
        self.assertEqual(self.desk.engine_records(), [])


if __name__ == "__main__":
    unittest.main()
