"""The update download's progress window on Windows, under Wine: a task
dialog of its own, titled "Lumeno AI update", with the download's text, a bar
and a Cancel button. The probe drives it as the update flow does; the user's
Cancel reaches the worker, the worker's own close does not count as one."""
import os
import queue
import re
import subprocess
import threading
import unittest

from harness_wine import WINE, WineDesktop, wait_for
from test_updates import squeeze

PROBE = os.environ.get("TAMRI_WINE_PROGRESS_PROBE", "")
TITLE = "^Lumeno AI update$"


class ProgressWindow(unittest.TestCase):
    def setUp(self):
        if not PROBE:
            self.skipTest("run through ctest: TAMRI_WINE_PROGRESS_PROBE names the probe")
        self.desk = WineDesktop()
        self.addCleanup(self.desk.close)
        self.desk.app_class = "^" + re.escape(os.path.basename(PROBE)) + "$"

    def start(self, mode):
        proc = subprocess.Popen([WINE, PROBE, mode], env=self.desk.env, stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.addCleanup(self.end, proc)
        return proc

    @staticmethod
    def lines_of(proc):
        """What the probe prints, line by line, to wait on with a time limit."""
        lines = queue.Queue()

        def read():
            for line in proc.stdout:
                lines.put(line.strip())
            lines.put(None)
        threading.Thread(target=read, daemon=True).start()
        return lines

    @staticmethod
    def end(proc):
        """Ends a probe that hangs; runs before the desktop goes."""
        if proc.poll() is None:
            proc.kill()
        proc.wait()

    def dialog(self, expected):
        """The window once its text holds `expected`: (window, text, words)."""
        seen = []

        def shown():
            for window in self.desk.windows(TITLE):
                words = self.desk.window_words(window)
                if words is None:
                    continue
                seen[:] = [" ".join(w for w, _, _ in words)]
                if squeeze(expected) in squeeze(seen[0]):
                    return window, seen[0], words
            return None
        try:
            return wait_for(shown, timeout=90, interval=0.5, what=f"a window saying {expected!r}")
        except AssertionError as e:
            raise AssertionError(f"{e}; it said {seen}") from None

    def test_the_users_cancel_reaches_the_worker(self):
        proc = self.start("cancel")
        window, text, words = self.dialog("0.5 MB of 1.0 MB")
        self.assertIn(squeeze("Downloading Lumeno AI 0.2.0"), squeeze(text))
        # The default button is Cancel: a click on the text makes the window
        # the active one (the screen reader does not read a button inside its
        # focus frame), Enter presses it.
        self.desk.click(*words[0][1:])
        self.desk.key("Return")
        out, _ = proc.communicate(timeout=60)
        self.assertEqual((proc.returncode, out.split()), (0, ["cancelled"]))
        self.assertEqual(self.desk.windows(TITLE), [])

    def test_a_dialog_opened_over_it_does_not_hold_the_cancel_back(self):
        """A page's confirm() opens its own modal loop inside the progress
        window's: the user's Cancel, however given, still ends the work at
        once, while that dialog stays open."""
        for how in ("click", "Escape", "Return"):
            with self.subTest(how):
                proc = self.start("nested")
                try:
                    self.cancel_under_a_dialog(proc, how)
                finally:
                    self.end(proc)

    def cancel_button(self, window):
        """The Cancel button, the dialog's only one, at its lower right: the
        screen reader does not read it inside its focus frame, so it is read
        alone from the strip it sits in."""
        g = self.desk.geometry(window)
        x, y = int(g["Absolute upper-left X"]), int(g["Absolute upper-left Y"])
        width, height = int(g["Width"]), int(g["Height"])
        strip = self.desk.read_text(x + width // 2, y + height - 34, width // 2, 34)
        return next(((bx, by) for w, bx, by in strip if "ancel" in w), (x + width - 47, y + height - 18))

    def cancel_under_a_dialog(self, proc, how):
        printed = self.lines_of(proc)
        window, _, words = self.dialog("0.5 MB of 1.0 MB")
        wait_for(lambda: self.desk.windows("^A page asks$"), timeout=60, what="the page's dialog")
        if how == "click":
            self.desk.click(*self.cancel_button(window))
        else:
            self.desk.click(*words[0][1:])
            self.desk.key(how)
        try:
            said = printed.get(timeout=30)
        except queue.Empty:
            said = "nothing within 30 s"
        self.assertEqual(said, "cancelled")
        self.assertNotEqual(self.desk.windows("^A page asks$"), [], "the page's dialog")
        wait_for(lambda: window not in self.desk.windows(TITLE), timeout=30,
                 what="the progress window to go")
        # The page's dialog is the user's to close; then all ends.
        inner = self.desk.windows("^A page asks$")[0]
        inner_words = wait_for(lambda: self.desk.window_words(inner), timeout=30,
                               what="the page's dialog's text")
        self.desk.click(*inner_words[0][1:])
        self.desk.key("Escape")
        self.assertEqual(printed.get(timeout=60), "inner closed")
        self.assertEqual(proc.wait(timeout=60), 0)

    def test_the_workers_close_is_no_cancel(self):
        proc = self.start("close")
        # No length: the bytes received alone, under a moving bar.
        self.dialog("123.5 kB")
        proc.stdin.write("\n")
        proc.stdin.flush()
        out, _ = proc.communicate(timeout=60)
        self.assertEqual((proc.returncode, out.split()), (0, ["closed"]))
        wait_for(lambda: not self.desk.windows(TITLE), timeout=30, what="the window to go")


if __name__ == "__main__":
    unittest.main()
