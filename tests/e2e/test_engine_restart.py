"""An engine that ends by itself after the hand-off is started again on a
fresh port and token and the window follows it; restarts back off and stop
after three ends in a short time, and our page then offers "Restart" and
"Open log folder"."""
import os
import time
import unittest

from harness import HERE, Desktop, pid_alive, wait_for
from page_case import PageCase

ENGINE = os.path.join(HERE, "ending_on_request_engine.sh")
MENU_REGION = (1300, 0, 620, 260)  # the tray menu opens below the icon, top right

# The engine's page asks for what only our own page may ask, and reports the answers.
ASKING_PAGE = """<!DOCTYPE html><html><head><meta charset="utf-8"><title>t</title></head><body><script>
for (const cmd of ["shell.restart_engine", "shell.open_log_folder"]) {
  window.__tamri_invoke(cmd).then(() => fetch("/report?" + cmd + "+done"),
                                  (e) => fetch("/report?" + cmd + "+" + encodeURIComponent(e.message)));
}
</script></body></html>"""


class EngineRestart(PageCase):
    def start_engine_shell(self, *args):
        shell = self.desk.start_shell(*args, engine=ENGINE)
        self.addCleanup(lambda: shell.poll() is None and shell.kill())
        return shell

    def shell_log(self):
        path = os.path.join(self.desk.home, ".local", "state", "com.kestrova.ai.desktop", "logs", "shell.log")
        try:
            with open(path) as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def engine(self, n):
        """The n-th engine the shell started (from 1), once it has."""
        return wait_for(lambda: len(self.desk.engine_records()) >= n and self.desk.engine_records()[n - 1],
                        timeout=60, what=f"engine {n} to start")

    def hand_offs(self, shell):
        return Desktop.output(shell).count("token accepted")

    def wait_hand_off(self, shell, n):
        wait_for(lambda: self.hand_offs(shell) >= n, timeout=60, what=f"hand-off {n}")

    def end(self, engine, code=3):
        with open(os.path.join(self.desk.records, f".end-{engine['pid']}"), "w") as f:
            f.write(str(code))
        os.rename(os.path.join(self.desk.records, f".end-{engine['pid']}"),
                  os.path.join(self.desk.records, f"end-{engine['pid']}"))

    def crash_three_times(self, shell):
        for n in (1, 2, 3):
            engine = self.engine(n)
            self.wait_hand_off(shell, n)
            self.end(engine)

    def test_an_engine_that_ends_after_the_hand_off_is_replaced_and_the_window_follows(self):
        shell = self.start_engine_shell()
        first = self.engine(1)
        self.wait_hand_off(shell, 1)
        time.sleep(2)  # the engine runs a little while after the hand-off
        self.end(first)

        second = self.engine(2)
        self.assertNotEqual(second["TAMRI_DESKTOP_TOKEN"], first["TAMRI_DESKTOP_TOKEN"])
        # The new engine took the window's entry request with its own token.
        self.wait_hand_off(shell, 2)
        log = self.shell_log()
        self.assertIn(f"engine ended by itself, pid {first['pid']}: exit code 3", log)
        self.assertIn("engine restart in 1000 ms", log)
        self.assertRegex(log, r"Z hand-off to port \d+ after \d+ ms\n(.|\n)*Z hand-off to port \d+ after")
        self.assertIsNone(shell.poll())

    def test_three_quick_ends_stop_the_restarts_and_the_page_offers_both_buttons(self):
        self.default_handler_for_folders()
        shell = self.start_engine_shell()
        self.crash_three_times(shell)

        region = self.window_region()
        wait_for(lambda: "not restarted again" in self.desk.text(*region), timeout=30,
                 what="the page saying the restarts stopped")
        self.assertIn("(exit code 3)", self.desk.text(*region))
        logs_button = self.find_word(region, "Open")
        restart_button = self.find_word(region, "Restart")
        self.assertEqual(len(self.desk.engine_records()), 3)

        self.desk.click(*logs_button)
        folder = os.path.join(self.desk.home, ".local", "state", "com.kestrova.ai.desktop", "logs")
        wait_for(lambda: self.opened(), what="the log folder to be opened")
        # The desktop hands a local folder to its program as a path.
        self.assertEqual(self.opened(), [folder])

        self.desk.click(*restart_button)
        self.engine(4)
        self.wait_hand_off(shell, 4)
        self.assertIn("engine restart asked for", self.shell_log())
        self.assertIsNone(shell.poll())

    def test_quit_while_a_restart_waits_ends_with_zero_and_starts_no_engine(self):
        self.desk.start_tray_host()
        shell = self.start_engine_shell("--minimized")
        icon = wait_for(self.desk.tray_icon, what="the tray icon")
        for n in (1, 2):
            engine = self.engine(n)
            self.wait_hand_off(shell, n)
            self.end(engine)
        # The second end waits five seconds before its restart.
        wait_for(lambda: "engine restart in 5000 ms" in self.shell_log(), what="the restart's wait")
        self.desk.click(*icon, button=3)
        quit_item = wait_for(lambda: next(((x, y) for w, x, y in self.desk.read_text(*MENU_REGION)
                                           if w == "Quit"), None), what="the menu's Quit")
        self.desk.click(*quit_item)
        self.assertEqual(shell.wait(timeout=20), 0)
        self.assertEqual(len(self.desk.engine_records()), 2)
        self.assertFalse(any(pid_alive(e["pid"]) for e in self.desk.engine_records()))
        # Hidden, the window was never shown on the way.
        self.assertEqual(self.desk.windows(), [])

    def test_the_engines_page_cannot_restart_the_engine_or_open_the_log_folder(self):
        self.default_handler_for_folders()
        shell = self.start({"index.html": ASKING_PAGE})
        for cmd in ("shell.restart_engine", "shell.open_log_folder"):
            self.wait_report(f"{cmd}+command {cmd} is not allowed for this page")
        self.assertNotIn("engine restart asked for", self.shell_log())
        self.assertEqual(self.opened(), [])
        self.assertEqual(Desktop.output(shell).count("token accepted"), 1)

    def default_handler_for_folders(self):
        apps = os.path.join(self.desk.env["XDG_DATA_HOME"], "applications")
        os.makedirs(apps, exist_ok=True)
        with open(os.path.join(apps, "recorder-folder.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Recorder\n"
                    f"Exec={os.path.join(HERE, 'record_url.sh')} %u\nMimeType=inode/directory;\n")
        with open(os.path.join(self.desk.env["XDG_CONFIG_HOME"], "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\ninode/directory=recorder-folder.desktop\n")


if __name__ == "__main__":
    unittest.main()
