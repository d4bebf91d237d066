"""The unchanged shipping shell under Wine, its web view code run for real
against the stand-in runtime: the splash page from our scheme, the hand-off
to the engine with its token, the navigation policy through the web view's
own events, new windows, the command bridge, and an end that leaves no
object behind and made every call on the UI thread."""
import os
import re
import stat
import unittest

from harness_wine import WineDesktop, wait_for
from webview_standin import ENTRY, SPLASH, StandinProgram

ELSEWHERE = "https://example.invalid/"


class ShippingWebView(unittest.TestCase):
    def setUp(self):
        self.desk = WineDesktop()
        self.addCleanup(self.desk.close)
        # What the system opens outside is written down instead of shown:
        # Wine hands web addresses to the browsers its settings name.
        self.opened_file = os.path.join(self.desk.root, "opened.txt")
        browser = os.path.join(self.desk.root, "browser")
        with open(browser, "w") as f:
            f.write(f"#!/bin/sh\nprintf '%s\\n' \"$*\" >> '{self.opened_file}'\n")
        os.chmod(browser, os.stat(browser).st_mode | stat.S_IXUSR)
        self.desk.wine_output("the browser setting", "reg", "add", r"HKCU\Software\Wine\WineBrowser",
                              "/v", "Browsers", "/t", "REG_SZ", "/d", browser, "/f")

    def opened(self):
        try:
            with open(self.opened_file) as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def replies(self, program, id_):
        number = re.compile(rf'"tamri_reply":{id_}[,}}]')
        return [t for t in program.texts() if t.startswith("PostWebMessageAsJson ") and number.search(t)]

    def test_start_hand_off_policy_bridge_and_a_clean_end(self):
        program = StandinProgram(self.desk)
        self.addCleanup(program.dump)
        shell = program.start()

        # Our scheme is registered for our own origin alone, and the splash
        # page comes through it from the shell's own table.
        program.wait_log(r"^loaded \d+ tamri://desktop\.invalid/index\.html status 200 title Lumeno AI",
                         timeout=120)
        self.assertIn("custom scheme tamri secure=1 authority=1 origins=tamri://desktop.invalid",
                      program.texts())
        self.assertIn(f"WebResourceRequested {SPLASH}", program.texts())

        # The hand-off: the engine gets the entry request with its token and
        # trades it for a session (303), and its page loads.
        entry = program.handed_over()
        self.assertRegex(entry or "", ENTRY)
        port = ENTRY.match(entry).group(1)
        self.assertIn(f"fetch {entry} status 303", program.texts())
        engine_page = f"http://127.0.0.1:{port}/"

        # The policy through the real events: the engine's pages are kept; a
        # page sending itself elsewhere is cancelled; the user's link
        # elsewhere is cancelled and opened outside.
        mark = len(program.texts())
        program.command("click", engine_page + "other")
        program.wait_log(rf"^loaded \d+ {re.escape(engine_page)}other status 200", after=mark)
        mark = len(program.texts())
        program.command("script-navigate", ELSEWHERE + "by-script")
        program.command("click", ELSEWHERE + "by-user")
        wait_for(lambda: ELSEWHERE + "by-user" in self.opened(), timeout=60, what="the address opened outside")
        self.assertEqual(len(program.lines(r"^navigation \d+ cancelled by the app")), 2)
        self.assertEqual(program.lines(r"^loaded .*example\.invalid"), [])

        # New windows: never one of the runtime's; the user's opens outside.
        program.command("open", ELSEWHERE + "pop-up")
        program.command("click", ELSEWHERE + "new-window", "ctrl")
        program.wait_log(r"^new window handled by the app https://example\.invalid/new-window")
        wait_for(lambda: ELSEWHERE + "new-window" in self.opened(), timeout=60, what="the new window outside")
        self.assertIn("new window handled by the app https://example.invalid/pop-up", program.texts())
        self.assertEqual(program.lines("popup window opened by the runtime"), [])
        self.assertEqual(self.opened(), [ELSEWHERE + "by-user", ELSEWHERE + "new-window"])

        # The bridge: the engine's page is refused, a frame is never heard,
        # our own page gets its answer.
        program.command("message", '1:{"cmd":"app.name"}')
        wait_for(lambda: self.replies(program, 1), what="the reply to the engine's page")
        self.assertIn("not allowed", self.replies(program, 1)[0])
        self.assertIn(f"PostWebMessageAsJson to {engine_page}other ", self.replies(program, 1)[0])
        program.command("frame-message", SPLASH, '2:{"cmd":"app.name"}')
        mark = len(program.texts())
        program.command("click", SPLASH)
        program.wait_log(rf"^loaded \d+ {re.escape(SPLASH)} status 200", after=mark)
        program.command("message", '3:{"cmd":"app.name"}')
        wait_for(lambda: self.replies(program, 3), what="the reply to our page")
        self.assertIn(f"PostWebMessageAsJson to {SPLASH} ", self.replies(program, 3)[0])
        self.assertIn('"ok"', self.replies(program, 3)[0].replace("\\", ""))
        self.assertEqual(self.replies(program, 2), [])

        # The end: every object released, every call on the UI thread.
        program.command("quit")
        self.assertEqual(shell.wait(timeout=60), 0)
        self.assertEqual(program.verdict(), ["clean"])
        self.assertEqual([t for ui, t in program.log() if not ui and not t.startswith("fetch ")], [])


if __name__ == "__main__":
    unittest.main()
