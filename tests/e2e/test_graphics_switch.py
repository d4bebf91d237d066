"""The shell moves to the safe graphics mode during a run: by itself when the
web view's content process fails twice in the first minute (once per
version), or on request (our page's "Reload without graphics acceleration",
a second start with --safe-graphics). On Linux the mode is set up per
process, so a new shell takes over with the same arguments, the instance
lock and a new engine: its web view paints without GPU paths, the engine's
page loads, and a third start still finds one instance to hand over to."""
import os
import re
import signal
import unittest

from harness import SHELL, pid_alive, wait_for
from page_case import PageCase
from test_content_process import descendants
from test_graphics_mode import SWITCHES

PAGE = ('<!DOCTYPE html><html><head><meta charset="utf-8"><title>t</title></head>'
        '<body style="background:#fff;color:#000;font:32px sans-serif">'
        '<p>Chats</p><script>fetch("/report?loaded")</script></body></html>')
FAILED_TWICE = "the page's process failed twice within a minute of the start"


class GraphicsSwitch(PageCase):
    def setUp(self):
        super().setUp()
        data = os.path.join(self.desk.home, ".local", "share", "com.kestrova.ai.desktop")
        self.mode_file = os.path.join(data, "graphics-mode")
        self.shell_log = os.path.join(self.desk.home, ".local", "state", "com.kestrova.ai.desktop",
                                      "logs", "shell.log")
        self.addCleanup(self.end_shells)
        # While it exists, the engine does not listen yet, so the splash page
        # stays until it has reported its paint. (A navigation under way
        # would end the splash page's load, and with it its report, when the
        # engine is quicker than the page.)
        self.hold = os.path.join(self.desk.root, "hold-listen")

    # --- the shells of this desktop ----------------------------------------

    def shells(self):
        """Pids of the running shells of this test's user (its own HOME)."""
        home = f"HOME={self.desk.home}".encode()
        found = []
        for name in os.listdir("/proc"):
            if not name.isdigit():
                continue
            try:
                if os.readlink(f"/proc/{name}/exe") != os.path.realpath(SHELL):
                    continue
                with open(f"/proc/{name}/environ", "rb") as f:
                    if home in f.read().split(b"\0") and pid_alive(int(name)):
                        found.append(int(name))
            except OSError:
                continue
        return found

    def end_shells(self):
        for pid in self.shells():
            os.kill(pid, signal.SIGTERM)
        wait_for(lambda: not self.shells(), timeout=30, what="the shells to end")

    def successor(self, old):
        """The shell that took over from `old`, once `old` has ended."""
        self.assertEqual(old.wait(timeout=60), 0)
        return wait_for(lambda: self.shells(), timeout=30, what="the new shell")[0]

    def web_processes(self, pid):
        return [p for p, comm in descendants(pid) if comm.startswith("WebKitWebProces")]

    def kill_web_processes(self, pid):
        for p in wait_for(lambda: self.web_processes(pid), what="the web content process"):
            os.kill(p, signal.SIGKILL)

    def switches(self, pid):
        web = wait_for(lambda: self.web_processes(pid), timeout=30, what="the new web process")[0]
        with open(f"/proc/{web}/environ", "rb") as f:
            env = dict(e.split(b"=", 1) for e in f.read().split(b"\0") if b"=" in e)
        return {name: env.get(name.encode(), b"").decode() for name in SWITCHES}

    def loads(self):
        return self.reports().count("loaded")

    def log(self):
        if not os.path.exists(self.shell_log):
            return []  # the shell has not started writing yet
        with open(self.shell_log) as f:
            return re.findall(r"Z (start: .*|graphics: .*|exit: .*|.*safe graphics mode.*|.*painted.*)\n", f.read())

    def version(self):
        return re.search(r"start: Lumeno AI (\S+) ", "\n".join(self.log())).group(1)

    def wait_for_paint_since_last_start(self):
        def painted():
            log = self.log()
            starts = [i for i, line in enumerate(log) if line.startswith("start: ")]
            return bool(starts) and "the splash page painted its first frame" in log[starts[-1]:]
        wait_for(painted, timeout=30, what="the splash page's first-paint report")
        os.remove(self.hold)

    def assert_safe_and_serving(self, pid, loads):
        self.assertEqual(self.switches(pid), {name: "1" for name in SWITCHES})
        wait_for(lambda: self.loads() == loads, timeout=60, what="the engine's page in the new shell")

    # --- the cases ----------------------------------------------------------

    def test_two_early_failures_start_again_in_safe_mode_once_per_version(self):
        open(self.hold, "w").close()
        shell = self.start({"index.html": PAGE}, extra_env={"TAMRI_E2E_LISTEN_HOLD": self.hold}, handoff=False)
        self.wait_for_paint_since_last_start()
        wait_for(lambda: self.loads() == 1, timeout=30, what="the engine's page")
        self.kill_web_processes(shell.pid)
        wait_for(lambda: self.loads() == 2, timeout=30, what="the page requested again")
        self.kill_web_processes(shell.pid)

        new = self.successor(shell)
        self.assert_safe_and_serving(new, loads=3)
        log = self.log()
        first_exit = log.index("exit: 0")
        self.assertEqual(log[log.index(f"graphics: safe ({FAILED_TWICE})") + 1:first_exit],
                         ["starting again in the safe graphics mode: stopping the engine"])
        self.assertTrue(log[first_exit + 1].startswith("start: "))
        self.assertEqual(log[first_exit + 2], f"graphics: safe (kept from an earlier start: {FAILED_TWICE})")
        with open(self.mode_file) as f:
            self.assertEqual(f.read(), f"1 safe {self.version()} {FAILED_TWICE}\n1 switched {self.version()}\n")

        # One instance still: a third start hands over to the new shell.
        third = self.desk.start_shell()
        self.assertEqual(third.wait(timeout=30), 0)
        self.assertEqual(self.shells(), [new])

        # The user wants the GPU back: two early failures again do not move
        # the shell off it in this version; our page with its buttons shows.
        os.kill(new, signal.SIGTERM)
        wait_for(lambda: not self.shells(), timeout=30, what="the new shell to end")
        again = self.start({"index.html": PAGE}, "--no-safe-graphics")
        self.kill_web_processes(again.pid)
        wait_for(lambda: self.loads() == 5, timeout=30, what="the page requested again")
        self.kill_web_processes(again.pid)
        self.find_word(self.window_region(), "acceleration")
        self.assertIsNone(again.poll())
        self.assertEqual(self.switches(again.pid), {name: "" for name in SWITCHES})
        self.assertIn(f"no switch to the safe graphics mode ({FAILED_TWICE}): the shell switches by itself "
                      "once per version, or could not keep it", self.log())

    def test_our_page_and_a_second_start_switch_on_request(self):
        # This version has switched by itself before: the failures show our
        # page instead, whose second button asks for the switch.
        os.makedirs(os.path.dirname(self.mode_file), exist_ok=True)
        shell = self.start({"index.html": PAGE}, "--minimized", extra_env={"TAMRI_E2E_LISTEN_HOLD": self.hold})
        with open(self.mode_file, "w") as f:
            f.write(f"1 switched {self.version()}\n")
        wait_for(lambda: self.loads() == 1, timeout=30, what="the engine's page")
        second = self.desk.start_shell()  # shows the window
        self.assertEqual(second.wait(timeout=30), 0)
        self.kill_web_processes(shell.pid)
        wait_for(lambda: self.loads() == 2, timeout=30, what="the page requested again")
        self.kill_web_processes(shell.pid)
        where = self.find_word(self.window_region(), "acceleration")
        open(self.hold, "w").close()
        self.desk.click(*where)

        new = self.successor(shell)
        # Without the GPU, our splash page paints all the same.
        self.wait_for_paint_since_last_start()
        self.assert_safe_and_serving(new, loads=3)
        # Shown when the switch came: shown after it, though the first start was hidden.
        wait_for(lambda: self.desk.windows(), what="the new shell's window")
        self.assertIn("graphics: safe (asked for on the page that offers a reload)", self.log())

        # Back to the GPU, then a second start asks for the safe mode: the
        # running shell switches the same way.
        os.kill(new, signal.SIGTERM)
        wait_for(lambda: not self.shells(), timeout=30, what="the new shell to end")
        gpu = self.start({"index.html": PAGE}, "--no-safe-graphics")
        # Its page first: a switch before it loads would stop it unloaded.
        wait_for(lambda: self.loads() == 4, timeout=30, what="the engine's page")
        asking = self.desk.start_shell("--safe-graphics")
        self.assertEqual(asking.wait(timeout=30), 0)
        newest = self.successor(gpu)
        self.assert_safe_and_serving(newest, loads=5)
        log = self.log()
        last_start = max(i for i, line in enumerate(log) if line.startswith("start: "))
        self.assertEqual(log[last_start - 3:last_start + 2], [
            "graphics: safe (asked for on the command line)",
            "starting again in the safe graphics mode: stopping the engine", "exit: 0", log[last_start],
            "graphics: safe (kept from an earlier start: asked for on the command line)"])


if __name__ == "__main__":
    unittest.main()
