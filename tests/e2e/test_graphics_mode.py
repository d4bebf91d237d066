"""The safe graphics mode: asked for on the command line, it reaches the
web view's processes, is kept for the next starts of the same version, and
goes with --no-safe-graphics or an update. Every start says its mode in the
shell's log."""
import os
import re
import unittest

from harness import Desktop, wait_for
from test_content_process import descendants

SWITCHES = ("WEBKIT_DISABLE_DMABUF_RENDERER", "WEBKIT_DISABLE_COMPOSITING_MODE")


class GraphicsMode(unittest.TestCase):
    def setUp(self):
        self.desk = Desktop()
        self.addCleanup(self.desk.close)
        self.mode_file = os.path.join(self.desk.home, ".local", "share", "com.kestrova.ai.desktop",
                                      "graphics-mode")
        self.shell_log = os.path.join(self.desk.home, ".local", "state", "com.kestrova.ai.desktop",
                                      "logs", "shell.log")

    def run_once(self, *args):
        """The web view's switches of one start, from its content process."""
        shell = self.desk.start_shell(*args)
        self.desk.wait_for_handoff(shell)
        pid = wait_for(lambda: [p for p, comm in descendants(shell.pid) if comm.startswith("WebKitWebProces")],
                       what="the web content process")[0]
        with open(f"/proc/{pid}/environ", "rb") as f:
            env = dict(e.split(b"=", 1) for e in f.read().split(b"\0") if b"=" in e)
        shell.terminate()
        self.assertEqual(shell.wait(timeout=30), 0)
        return {name: env.get(name.encode(), b"").decode() for name in SWITCHES}

    def modes_logged(self):
        with open(self.shell_log) as f:
            return re.findall(r"Z (graphics: .*)\n", f.read())

    def test_asked_for_kept_then_cleared_or_ended_by_an_update(self):
        safe = {name: "1" for name in SWITCHES}
        default = {name: "" for name in SWITCHES}

        self.assertEqual(self.run_once("--safe-graphics"), safe)
        with open(self.mode_file) as f:
            kept = f.read()
        self.assertRegex(kept, r"^1 safe \S+ asked for on the command line\n$")
        self.assertEqual(self.run_once(), safe)
        self.assertEqual(self.run_once("--no-safe-graphics"), default)
        self.assertFalse(os.path.exists(self.mode_file))
        self.assertEqual(self.run_once(), default)

        # What an earlier version kept: this one tries the GPU again.
        with open(self.mode_file, "w") as f:
            f.write("1 safe 0.0.1 asked for on the command line\n")
        self.assertEqual(self.run_once(), default)
        self.assertFalse(os.path.exists(self.mode_file))

        self.assertEqual(self.modes_logged(), [
            "graphics: safe (asked for on the command line)",
            "graphics: safe (kept from an earlier start: asked for on the command line)",
            "graphics: default", "graphics: default", "graphics: default"])


if __name__ == "__main__":
    unittest.main()
