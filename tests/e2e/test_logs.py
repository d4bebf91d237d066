"""The logs a person can find: the engine's output and the shell's own
events in the per-user log folder, bounded, never holding the token and
readable by the user alone; and the other files the shell keeps, which
nothing put in their place can stop a start with."""
import os
import stat
import unittest

from harness import HERE, Desktop, wait_for

CHATTY_ENGINE = os.path.join(HERE, "chatty_engine.sh")


class Logs(unittest.TestCase):
    def setUp(self):
        self.desk = Desktop()
        self.addCleanup(self.desk.close)
        self.folder = os.path.join(self.desk.home, ".local", "state", "com.kestrova.ai.desktop", "logs")
        self.data = os.path.join(self.desk.env["XDG_DATA_HOME"], "com.kestrova.ai.desktop")
        self.cache = os.path.join(self.desk.env["XDG_CACHE_HOME"], "com.kestrova.ai.desktop")

    @staticmethod
    def mode(path):
        return stat.S_IMODE(os.stat(path).st_mode)

    def read(self, name):
        with open(os.path.join(self.folder, name), "rb") as f:
            return f.read().decode(errors="replace")

    def test_the_engine_output_and_the_shell_events_without_the_token(self):
        os.makedirs(self.data, mode=0o755)
        os.chmod(self.data, 0o755)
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
        # The user's alone: the logs, their folder, and the folders of the
        # web view's site data and cached answers, one of them left open to
        # all by an older version.
        for name in ("engine.log", "shell.log"):
            self.assertEqual(self.mode(os.path.join(self.folder, name)), 0o600, name)
        for folder in (self.folder, self.data, self.cache):
            self.assertEqual(self.mode(folder), 0o700, folder)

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

    def test_logs_that_cannot_be_rotated_hold_nothing_up(self):
        # Full logs, and a folder with something in it wherever an old file
        # would go: neither log can be rotated.
        os.makedirs(self.folder)
        for name in ("engine.log", "shell.log"):
            with open(os.path.join(self.folder, name), "wb") as f:
                f.write(b"o" * (5 * 1024 * 1024))
            for n in (1, 2, 3):
                os.makedirs(os.path.join(self.folder, f"{name}.{n}", "kept"))
        shell = self.desk.start_shell(engine=CHATTY_ENGINE,
                                      extra_env={"TAMRI_E2E_BURST_BYTES": str(1024 * 1024)})
        # The engine listens only after a burst larger than a pipe holds.
        self.desk.wait_for_handoff(shell)
        wait_for(lambda: self.desk.windows(only_visible=False), what="the window")
        said = Desktop.output(shell)
        for name in ("engine.log", "shell.log"):
            self.assertEqual(said.count(f"{name}: the log is full and cannot be rotated"), 1, said)
            self.assertEqual(os.path.getsize(os.path.join(self.folder, name)), 5 * 1024 * 1024, name)

    def test_a_pipe_in_place_of_a_state_file_holds_no_start_up(self):
        os.makedirs(self.data)
        for name in ("window-place", "zoom", "graphics-mode", "skipped-version"):
            os.mkfifo(os.path.join(self.data, name))
        shell = self.desk.start_shell()
        wait_for(self.desk.windows, what="the window")
        self.desk.wait_for_handoff(shell)


if __name__ == "__main__":
    unittest.main()
