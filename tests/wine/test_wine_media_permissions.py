"""The unchanged shipping shell under Wine with the stand-in web view runtime:
the engine's page asks for the microphone or the camera, and the user is
asked once in our dialog. "Allow" is kept in the data folder across a
restart, "Don't allow" only for the run; other origins and other kinds are
refused without a dialog; a request while the window is in the tray waits
until the user brings it back; a request still open when its page goes or
the program quits is refused, never left waiting."""
import glob
import os
import re
import unittest

from harness_wine import WineDesktop, wait_for
from webview_standin import SPLASH, StandinProgram

MIC, CAMERA, LOCATION, CLIPBOARD, MIDI = "1", "2", "3", "6", "11"
ALLOW, DENY = "1", "2"


def squeeze(text):
    """Text for comparing with OCR output: no white space, no quotes, and
    the letters OCR confuses (I, l, |, 1) made one."""
    return re.sub(r"[Il|1]", "l", re.sub(r"[\s'\u2019`\"]+", "", text))


class MediaPermissions(unittest.TestCase):
    def setUp(self):
        self.desk = WineDesktop()
        self.addCleanup(self.desk.close)
        self.desk.start_tray_host()
        self.program = StandinProgram(self.desk)
        self.addCleanup(self.program.dump)

    # --- what the page asks, what it gets ---------------------------------

    def ask(self, kind, uri=None):
        """The page (or the frame at `uri`) asks; gives the log's mark."""
        mark = self.program.mark()
        self.program.command("permission", kind, *([uri] if uri else []))
        return mark

    def deferred(self, kind, mark):
        self.program.wait_log(rf"^permission {kind} uri=\S+ deferred$", after=mark)

    def decision(self, kind, mark):
        """The state the request asked after `mark` got, and whether the shell
        made it wait for an answer first."""
        at = self.program.wait_log(rf"^permission {kind} uri=\S+ state=\d", after=mark)
        line = self.program.texts()[at]
        self.assertNotIn("from the profile", line, "the runtime kept an answer of its own")
        self.assertRegex(line, r" saves=0$")
        waited = any(re.match(rf"^permission {kind} uri=\S+ deferred$", t)
                     for t in self.program.texts()[mark:at])
        return line.split(" state=")[1].split()[0], waited

    # --- what the user sees -----------------------------------------------

    def dialogs(self):
        """The shell's windows on the screen other than its main window."""
        return [w for w in self.desk.windows(".") if w != self.main_window]

    def dialog(self, kinds):
        expected = squeeze(f"wants to use your {kinds}.")
        seen = []

        def shown():
            for window in self.dialogs():
                words = self.desk.window_words(window)
                if not words:
                    continue
                seen[:] = [" ".join(w for w, _, _ in words)]
                if expected in squeeze(seen[0]):
                    return window, words
            return None
        try:
            window, words = wait_for(shown, timeout=60, interval=0.5, what=f"the {kinds} question")
        except AssertionError as e:
            raise AssertionError(f"{e}; on the screen: {seen}") from None
        text = squeeze(seen[0])
        self.assertIn(squeeze("Lumeno A"), text)  # the product's name asks
        self.assertIn("Allow", seen[0])
        self.assertEqual(len(self.dialogs()), 1, "one dialog at a time")
        return window, words

    def allow(self, words):
        # The buttons sit in a row, "Allow" first; "Don't allow" reads as two words.
        self.desk.click(*min(((x, y) for w, x, y in words if w.lower() == "allow"), key=lambda p: p[0]))

    def dont_allow(self, words):
        # "Don't allow" is the default button: a click on the question makes
        # the dialog the active window, Enter presses it.
        self.desk.click(*next(((x, y) for w, x, y in words if w == "wants"), words[0][1:]))
        self.desk.key("Return")

    def gone(self):
        wait_for(lambda: self.dialogs() == [], timeout=60, what="the dialog to close")

    # --- what the shell keeps ---------------------------------------------

    def users_file(self, *parts):
        found = glob.glob(os.path.join(self.desk.prefix, "drive_c", "users", "*", "AppData", *parts))
        return found[0] if found else None

    def kept(self):
        path = self.users_file("Roaming", "com.kestrova.ai.desktop", "media-permissions")
        if not path:
            return None
        with open(path) as f:
            return f.read().split("\n")[0]

    def media_log(self):
        path = self.users_file("Local", "Tamri", "logs", "shell.log")
        with open(path, encoding="utf-8") as f:
            return [line.split(" ", 1)[1] for line in f.read().splitlines() if " media: " in line]

    def start(self, *args):
        """Starts the program again; waits for the engine's page of this run."""
        mark = self.program.mark()
        shell = self.program.start(*args)
        at = self.program.wait_log(r"^loaded \d+ http://127\.0\.0\.1:\d+/ status 200", after=mark, timeout=120)
        self.engine_page = self.program.texts()[at].split()[2]
        return shell

    def quit(self, shell):
        self.program.command("quit")
        self.assertEqual(shell.wait(timeout=60), 0)
        self.assertEqual(self.program.verdict(), ["clean"])

    def test_asked_once_allow_kept_dont_allow_for_the_run_hidden_waits(self):
        shell = self.start()
        self.main_window = wait_for(self.desk.windows, what="the window")[0]

        # Other kinds, other origins (a frame's, another port's, our own
        # page's): refused at once, nobody asked.
        for kind, uri, case in ((LOCATION, None, "location"), (CLIPBOARD, None, "clipboard"),
                                (MIDI, None, "MIDI"),
                                (MIC, "https://example.invalid/embed", "a frame of another origin"),
                                (CAMERA, "http://127.0.0.1:1/", "another listener here"),
                                (MIC, SPLASH, "our own page in a frame")):
            with self.subTest(case):
                self.assertEqual(self.decision(kind, self.ask(kind, uri)), (DENY, False))
        # Screen capture: cancelled before the runtime could show its picker.
        mark = self.program.mark()
        self.program.command("screen-capture")
        self.program.wait_log(rf"^screen capture {re.escape(self.engine_page)} cancelled by the app$", after=mark)
        self.assertEqual(self.dialogs(), [])

        # The microphone: one question for two requests; "Allow" answers both.
        first = self.ask(MIC)
        self.deferred(MIC, first)
        _, words = self.dialog("microphone")
        second = self.ask(MIC)
        self.deferred(MIC, second)
        self.allow(words)
        self.assertEqual(self.decision(MIC, first), (ALLOW, True))
        self.assertEqual(self.decision(MIC, second), (ALLOW, True))
        self.gone()
        self.assertEqual(self.kept(), "1 microphone")

        # The camera: "Don't allow", and not asked again in this run.
        mark = self.ask(CAMERA)
        _, words = self.dialog("camera")
        self.dont_allow(words)
        self.assertEqual(self.decision(CAMERA, mark), (DENY, True))
        self.gone()
        self.assertEqual(self.decision(CAMERA, self.ask(CAMERA)), (DENY, False))
        self.assertEqual(self.decision(MIC, self.ask(MIC)), (ALLOW, False))
        self.assertEqual(self.dialogs(), [])
        self.assertEqual(self.kept(), "1 microphone")
        self.assertEqual(self.media_log()[:4], ["media: microphone refused (not the engine's page)",
                                                "media: camera refused (not the engine's page)",
                                                "media: microphone refused (not the engine's page)",
                                                "media: screen capture refused"])
        self.assertIn("media: microphone allowed (asked)", self.media_log())
        self.assertIn("media: camera refused (asked)", self.media_log())
        self.assertIn("media: camera refused (remembered for this run)", self.media_log())
        self.quit(shell)

        # The next start, in the tray: "Allow" holds, the camera is asked
        # again, once the user brings the window back.
        shell = self.start("--minimized")
        icon = wait_for(self.desk.tray_icon, timeout=90, what="the tray icon")
        self.assertEqual(self.decision(MIC, self.ask(MIC)), (ALLOW, False))
        waiting = self.ask(CAMERA)
        self.deferred(CAMERA, waiting)
        # A later request's answer has come back through the loop the
        # dialog would have opened from: still nothing on the screen.
        self.assertEqual(self.decision(LOCATION, self.ask(LOCATION)), (DENY, False))
        self.assertEqual(self.desk.windows("."), [])
        self.desk.click(*icon)
        self.main_window = wait_for(self.desk.windows, what="the window")[0]
        self.dialog("camera")

        # The page goes while the question is open: refused, the dialog closed.
        self.program.command("render-exit")
        self.assertEqual(self.decision(CAMERA, waiting), (DENY, True))
        self.gone()
        self.assertIn("media: camera refused (the page left)", self.media_log())

        # The program quits while the question is open: refused, nothing left
        # open (the verdict would name a deferral left open or unreleased).
        self.program.wait_log(rf"^loaded \d+ {re.escape(self.engine_page)}", after=waiting)
        mark = self.ask(CAMERA)
        self.deferred(CAMERA, mark)
        self.dialog("camera")
        self.quit(shell)
        self.assertEqual(self.media_log()[-1], "media: camera refused (quitting)")
        self.assertEqual(self.kept(), "1 microphone")


if __name__ == "__main__":
    unittest.main()
