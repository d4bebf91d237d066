"""The Windows shell under Wine hands its window from the splash page to the
engine, with the engine's own port and token, shown or minimised; takes it
back to our page at once when the engine ends, and on to a restarted engine."""
import os
import re
import subprocess
import time
import unittest
import urllib.error
import urllib.request

from harness_wine import ENGINE_IMAGE, PROBE, WINE, Desktop, WineDesktop, wait_for, windows_path

SPLASH = "tamri://desktop.invalid/index.html"
ENTRY = re.compile(r"^http://127\.0\.0\.1:(\d+)/desktop/enter\?token=(\S+)$")


class NoRedirect(urllib.request.HTTPRedirectHandler):
    def redirect_request(self, *args, **kwargs):
        return None


def entry_status(url):
    """What the engine answers to an entry request, without following it."""
    try:
        with urllib.request.build_opener(NoRedirect).open(url, timeout=10) as r:
            return r.status
    except urllib.error.HTTPError as e:
        return e.code


class HandOff(unittest.TestCase):
    def setUp(self):
        self.desk = WineDesktop()
        self.addCleanup(self.desk.close)

    def handed_over(self):
        return wait_for(lambda: len(self.desk.navigations()) >= 2, timeout=90, what="the entry request")

    def assert_engine_took_the_entry(self):
        navigations = self.desk.navigations()
        self.assertEqual(navigations[0], SPLASH)
        self.assertRegex(navigations[1], ENTRY)
        # The engine that runs knows this port and this token: it trades the
        # token for a session, and refuses any other.
        port, token = ENTRY.match(navigations[1]).groups()
        self.assertEqual(entry_status(navigations[1]), 303)
        self.assertEqual(entry_status(f"http://127.0.0.1:{port}/desktop/enter?token=x{token}"), 403)
        self.assertEqual(len(navigations), 2)

    def test_splash_then_the_entry_address_of_the_engine(self):
        shell = self.desk.start_shell()
        wait_for(lambda: self.desk.windows(), timeout=90, what="the window")
        self.handed_over()
        self.assert_engine_took_the_entry()
        self.assertIsNone(shell.poll())

    def test_a_minimised_start_shows_no_window_and_still_hands_over(self):
        shell = self.desk.start_shell("--minimized")
        self.handed_over()
        self.assert_engine_took_the_entry()
        self.assertEqual(self.desk.windows(), [])
        self.assertNotEqual(self.desk.windows(only_visible=False), [])  # there, hidden
        self.assertIsNone(shell.poll())

    def test_closing_the_window_hides_it_and_the_shell_stays(self):
        shell = self.desk.start_shell()
        window = wait_for(lambda: self.desk.windows(), timeout=90, what="the window")[0]
        self.handed_over()
        g = self.desk.geometry(window)
        self.desk.click(int(g["Absolute upper-left X"]) + 200, int(g["Absolute upper-left Y"]) + 200)
        self.desk.key("alt+F4")
        wait_for(lambda: self.desk.windows() == [], what="the window to hide")
        self.assertEqual(self.desk.windows(only_visible=False), [window])
        self.assertIsNone(shell.poll())
        self.assertEqual(self.desk.count_processes(ENGINE_IMAGE), 1)

    def assert_left_for_the_failure_text(self, requests):
        self.assertEqual(requests[0], ("navigate", SPLASH))
        self.assertEqual(requests[1][0], "script")
        # The folder named as Windows users know it, not where Wine put it
        # (the record doubles each backslash of the script).
        self.assertIn(r"did not start. Log: %LOCALAPPDATA%\\\\Tamri\\\\logs\\\\tamri.log';", requests[1][1])

    def test_full_logs_held_open_by_another_program_hold_nothing_up(self):
        users = os.path.join(self.desk.prefix, "drive_c", "users")
        user = next(u for u in sorted(os.listdir(users)) if u != "Public")
        folder = os.path.join(users, user, "AppData", "Local", "Tamri", "logs")
        os.makedirs(folder)
        logs = [os.path.join(folder, name) for name in ("shell.log", "engine.log")]
        for path in logs:
            with open(path, "wb") as f:
                f.write(b"o" * (5 * 1024 * 1024))
        # A viewer holds both without letting them move: no rotation can work.
        holder = subprocess.Popen([WINE, PROBE, "hold", *map(windows_path, logs)], env=self.desk.env,
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.addCleanup(lambda: (holder.kill(), holder.wait(), holder.stdout.close()))
        self.assertEqual(holder.stdout.readline().strip(), "holding")

        shell = self.desk.start_shell()
        wait_for(lambda: self.desk.windows(), timeout=90, what="the window")
        self.handed_over()
        said = Desktop.output(shell)
        self.assertEqual(said.count("shell.log: the log is full and cannot be rotated"), 1, said)
        self.assertEqual(os.path.getsize(logs[0]), 5 * 1024 * 1024)

    def test_an_engine_that_ends_during_the_start_shows_the_failure_text_at_once(self):
        # A program that ends at once, long before the three minutes of the watch.
        shell = self.desk.start_shell(extra_env={"TAMRI_ENGINE": windows_path(PROBE)})
        wait_for(lambda: len(self.desk.window_requests()) >= 4, timeout=60, what="the failure text")
        requests = self.desk.window_requests()
        self.assertEqual(requests[0], ("navigate", SPLASH))
        self.assert_left_for_the_failure_text(requests[1:])
        # The two buttons under it; no restart on its own.
        self.assertEqual(requests[3], ("script", "document.getElementById('actions').hidden = false;"))
        time.sleep(3)
        self.assertEqual(len(self.desk.navigations()), 2)
        self.assertIsNone(shell.poll())

    def test_an_engine_that_ends_after_the_hand_off_is_replaced_and_the_window_follows(self):
        shell = self.desk.start_shell("--minimized")
        self.handed_over()
        first_port, first_token = ENTRY.match(self.desk.navigations()[1]).groups()
        self.desk.wine_output("ending the engine", "taskkill", "/F", "/IM", ENGINE_IMAGE)  # a crash
        # At once off its port, to our page saying it restarts; then, after
        # the back-off, to the new engine's entry address.
        wait_for(lambda: len(self.desk.navigations()) >= 4, timeout=90, what="the restarted engine's entry")
        requests = self.desk.window_requests()
        self.assertRegex(requests[1][1], ENTRY)
        self.assertEqual(requests[2], ("navigate", SPLASH))
        self.assertEqual(requests[3][0], "script")
        self.assertIn("Lumeno AI engine stopped unexpectedly. Restarting", requests[3][1])
        entry = self.desk.navigations()[3]
        port, token = ENTRY.match(entry).groups()
        self.assertNotEqual(token, first_token)
        self.assertEqual(entry_status(entry), 303)
        if port == first_port:  # the new engine takes its own token only
            self.assertEqual(entry_status(f"http://127.0.0.1:{port}/desktop/enter?token={first_token}"), 403)
        self.assertEqual(self.desk.count_processes(ENGINE_IMAGE), 1)
        self.assertEqual(self.desk.windows(), [])  # hidden, and not shown by the restart
        self.assertIsNone(shell.poll())

    def test_three_quick_ends_stop_the_restarts_and_the_page_offers_both_buttons(self):
        shell = self.desk.start_shell("--minimized")
        for n in (1, 2, 3):
            # Each engine is handed the window (splash, then one entry per engine
            # and one trip back to our page per end before it).
            wait_for(lambda: len([u for u in self.desk.navigations() if ENTRY.match(u)]) >= n,
                     timeout=90, what=f"hand-off {n}")
            self.desk.wine_output("ending the engine", "taskkill", "/F", "/IM", ENGINE_IMAGE)
        wait_for(lambda: any("not restarted again" in text for kind, text in self.desk.window_requests()),
                 timeout=60, what="the page saying the restarts stopped")
        requests = self.desk.window_requests()
        stopped = next(text for kind, text in requests if "not restarted again" in text)
        self.assertRegex(stopped, r"stopped unexpectedly \(exit code \w+\) 3 times within 10 minutes")
        self.assertIn("document.getElementById('actions').hidden = false;", stopped)
        time.sleep(3)
        self.assertEqual(len([u for u in self.desk.navigations() if ENTRY.match(u)]), 3)
        self.assertEqual(self.desk.count_processes(ENGINE_IMAGE), 0)
        self.assertIsNone(shell.poll())


if __name__ == "__main__":
    unittest.main()
