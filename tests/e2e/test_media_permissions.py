"""The engine's page may use the microphone once the user allows it in a
dialog of ours: "Allow" is kept across starts, "Don't allow" for the run
only; a request while the window is hidden waits for it to be shown; a
frame of another origin and screen capture are refused without a dialog."""
import os
import re
import signal
import time
import unittest

from harness import wait_for
from page_case import PageCase

REPORT = 'const report = what => fetch("/report?" + encodeURIComponent(what), {mode: "no-cors"});'

# Asks for the microphone; each outcome is reported under its name.
ASK = REPORT + '''
function ask(name) {
  return navigator.mediaDevices.getUserMedia({audio: true}).then(
    s => report(name + " granted " + s.getTracks().map(t => t.kind).join(",")),
    e => report(name + " " + e.name));
}
// What the page is told of its permission, before it asks.
function state(name) {
  return navigator.permissions.query({name: "microphone"}).then(
    s => report(name + " " + s.state), e => report(name + " " + e.name));
}
'''


def page(script, body=""):
    return ('<!DOCTYPE html><html><head><meta charset="utf-8"><title>t</title></head>'
            f'<body style="margin:0">{body}<script>{ASK}{script}</script></body></html>')


TWICE_THEN_AGAIN = page('state("before").then(() => { report("asking");'
                        '  return Promise.all([ask("first"), ask("second")]); })'
                        '.then(() => ask("third")).then(() => state("after"));')

# Asks on load; once answered, loads again (a new page of the same run) and
# asks there too.
ASK_AND_RELOAD = page('report("asking"); const again = sessionStorage.getItem("again");'
                      'ask(again ? "reloaded" : "first").then(() => state("now")).then(() => {'
                      '  if (!again) { sessionStorage.setItem("again", "1"); location.reload(); } });')

# A frame of an opaque origin, so another one than the engine's, asking by
# itself; and screen capture on a click anywhere on the top page (refused
# either way: the web view finds no screen to offer on this display).
FRAME = (REPORT + 'navigator.permissions.query({name: "microphone"}).then(s => {'
         '  report("frame told " + s.state); return navigator.mediaDevices.getUserMedia({audio: true}); })'
         '.then(() => report("frame granted"), e => report("frame " + e.name));')
OTHERS = page(
    'state("kept").then(() => ask("top"));'
    'document.addEventListener("click", () => navigator.mediaDevices.getDisplayMedia({video: true})'
    '  .then(() => report("screen granted"), e => report("screen " + e.name)));',
    body='<iframe sandbox="allow-scripts" srcdoc="<script>' + FRAME.replace('"', '&quot;')
         + '</script>"></iframe><div style="height:600px"></div>')


class MediaPermissions(PageCase):
    def setUp(self):
        super().setUp()
        self.desk.start_sound_server()
        self.data = os.path.join(self.desk.env["XDG_DATA_HOME"], "com.kestrova.ai.desktop")

    def shell_log(self):
        path = os.path.join(self.desk.env["XDG_STATE_HOME"], "com.kestrova.ai.desktop", "logs",
                            "shell.log")
        try:
            with open(path) as f:
                return [line.split(" ", 1)[1] for line in f.read().splitlines()]
        except FileNotFoundError:
            return []

    def media_log(self):
        return [line for line in self.shell_log() if line.startswith("media: ")]

    def kept(self):
        try:
            with open(os.path.join(self.data, "media-permissions")) as f:
                return f.read()
        except FileNotFoundError:
            return None

    def transient_for(self, window):
        out = self.desk.run(["xprop", "-id", str(window), "WM_TRANSIENT_FOR"]).stdout
        found = re.search(r"window id # (0x[0-9a-f]+)", out)
        return int(found.group(1), 16) if found else None

    def dialogs(self):
        """The shell's windows that stand above another of its windows."""
        return [w for w in self.desk.windows() if self.transient_for(w)]

    def dialog(self):
        """The question that shows above the main window: its text, once the
        dialog is there, with the pointer over it so that keys reach it."""
        dialog = wait_for(lambda: self.dialogs(), what="the dialog")[0]
        # Modal to the main window, which has the same title.
        main = [w for w in self.desk.windows() if w != dialog]
        self.assertEqual([self.transient_for(dialog)], main)
        g = self.desk.geometry(dialog)
        x, y = int(g["Absolute upper-left X"]), int(g["Absolute upper-left Y"])
        w, h = int(g["Width"]), int(g["Height"])
        self.desk.run(["xdotool", "mousemove", str(x + w // 2), str(y + 10)], check=True)
        return dialog, self.desk.text(x, y, w, h)

    def answer(self, key):
        dialog, text = self.dialog()
        self.assertIn("Lumeno AI wants to use your microphone.", text)
        self.assertIn("Allow", text)
        self.assertIn("Don't allow", text)
        self.desk.key(key)
        wait_for(lambda: dialog not in self.desk.windows(), what="the dialog to close")

    def quit(self, shell):
        shell.send_signal(signal.SIGTERM)
        self.assertEqual(shell.wait(timeout=30), 0)
        os.remove(os.path.join(self.desk.records, "reports"))

    def no_dialog(self):
        time.sleep(1)  # what a dialog would need to show
        self.assertEqual(self.dialogs(), [])

    def test_allow_is_asked_once_kept_across_a_restart_and_never_for_another_origin(self):
        shell = self.start({"index.html": TWICE_THEN_AGAIN})
        self.answer("alt+a")
        self.wait_report("after granted")
        self.assertEqual(self.reports()[0], "before prompt")
        self.assertIn("third granted audio", self.reports())
        self.assertIn("first granted audio", self.reports())
        self.assertIn("second granted audio", self.reports())
        self.assertEqual(self.dialogs(), [])
        self.assertEqual(self.kept(), "1 microphone\n")
        self.assertEqual(self.media_log()[0], "media: microphone allowed (asked)")
        self.quit(shell)

        # Kept: the next start does not ask. A frame of another origin and
        # screen capture are refused, without a dialog, though the
        # microphone is allowed.
        self.start({"index.html": OTHERS})
        self.wait_report("top granted audio")
        self.assertIn("kept granted", self.reports())
        self.wait_report("frame NotAllowedError")
        self.assertIn("frame told denied", self.reports())
        x, y, _, _ = self.window_region()
        self.desk.click(x + 300, y + 300)
        wait_for(lambda: any(r.startswith("screen ") for r in self.reports()), what="screen capture")
        self.assertNotIn("screen granted", self.reports())
        self.no_dialog()
        self.assertNotIn("frame granted", self.reports())
        self.assertIn("media: microphone allowed (remembered)", self.media_log())

    def test_hidden_waits_and_dont_allow_holds_for_the_run_only(self):
        shell = self.start({"index.html": ASK_AND_RELOAD}, "--minimized")
        self.wait_report("asking")
        self.no_dialog()
        self.assertEqual(self.desk.start_shell().wait(timeout=30), 0)  # shown again
        first, _ = self.dialog()

        # The engine ends and comes back on another port: what its first
        # page asked is refused and its question goes; its next page asks
        # afresh.
        pid = re.search(r"engine started, pid (\d+)", "\n".join(self.shell_log())).group(1)
        os.kill(int(pid), signal.SIGKILL)
        wait_for(lambda: self.reports().count("asking") == 2, timeout=30, what="the next engine's page")
        self.assertEqual(self.media_log(), ["media: microphone refused (the page left)"])
        wait_for(lambda: first not in self.desk.windows(), what="the first question to go")
        self.answer("Return")  # the default button: Don't allow
        self.wait_report("first NotAllowedError")
        # The page loaded again asks again, and is refused without a dialog.
        self.wait_report("reloaded NotAllowedError")
        self.wait_report("now denied")
        self.assertEqual(self.dialogs(), [])
        self.assertEqual(self.media_log()[1:], ["media: microphone refused (asked)",
                                                "media: microphone refused (remembered for this run)"])
        self.assertIsNone(self.kept())
        self.quit(shell)

        # The next start asks again; quitting refuses what still waits.
        shell = self.start({"index.html": ASK_AND_RELOAD})
        self.dialog()
        self.quit(shell)
        self.assertEqual(self.media_log()[-1], "media: microphone refused (quitting)")

        # And shown, it asks; Escape is Don't allow too.
        self.start({"index.html": ASK_AND_RELOAD})
        self.answer("Escape")
        self.wait_report("reloaded NotAllowedError")
        self.assertIsNone(self.kept())


if __name__ == "__main__":
    unittest.main()
