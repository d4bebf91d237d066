"""The logs a person can find: the engine's output and the shell's own
events in the per-user log folder, bounded, and never holding the token."""
import os
import unittest

from harness import HERE, Desktop, wait_for

CHATTY_ENGINE = os.path.join(HERE, "chatty_engine.sh")


class Logs(unittest.TestCase):
    def setUp(self):
        self.desk = Desktop()
        self.addCleanup(self.desk.close)
        self.folder = os.path.join(self.desk.home, ".local", "state", "com.kestrova.ai.desktop", "logs")

    def read(self, name):
        with open(os.path.join(self.folder, name), "rb") as f:
            return f.read().decode(errors="replace")

    def test_the_engine_output_and_the_shell_events_without_the_token(self):
        shell = self.desk.start_shell(engine=CHATTY_ENGINE)
        self.desk.wait_for_handoff(shell)
        token = self.desk.engine_records()[0]["TAMRI_DESKTOP_TOKEN"]
        wait_for(lambda: "token accepted" in self.read("engine.log"), what="the engine's log")

        engine_log = self.read("engine.log")
        # Printed in two writes, hidden as one.
        self.assertIn("token [hidden] printed\n", engine_log)
        shell_log = self.read("shell.log")
        self.assertRegex(shell_log, r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z start: Lumeno AI \S+ \(linux ")
        self.assertRegex(shell_log, r"Z engine port \d+\n")
        self.assertRegex(shell_log, r"Z engine started, pid \d+: ")
        self.assertRegex(shell_log, r"Z hand-off to port \d+ after \d+ ms\n")
        for where, text in (("engine.log", engine_log), ("shell.log", shell_log),
                            ("the shell's output", Desktop.output(shell))):
            self.assertNotIn(token, text, where)
        self.assertEqual(os.stat(os.path.join(self.folder, "engine.log")).st_mode & 0o077, 0)

    def test_a_burst_of_output_stays_under_the_cap_and_holds_nothing_up(self):
        shell = self.desk.start_shell(engine=CHATTY_ENGINE,
                                      extra_env={"TAMRI_E2E_BURST_BYTES": str(50 * 1024 * 1024)})
        # The engine listens only after its burst: a reader that fell behind
        # would hold the hand-off up.
        self.desk.wait_for_handoff(shell, timeout=120)
        names = sorted(os.listdir(self.folder))
        self.assertEqual(names, ["engine.log", "engine.log.1", "engine.log.2", "engine.log.3", "shell.log"])
        for name in names:
            self.assertLessEqual(os.path.getsize(os.path.join(self.folder, name)), 5 * 1024 * 1024, name)


if __name__ == "__main__":
    unittest.main()
