"""What the shipping shell should do with its web view and does not yet: each
case below fails today and is being mended in the shell. They are skipped
unless TAMRI_WINE_PENDING=1; a mend removes its case's skip.

    TAMRI_WINE_PENDING=1 scripts/wine-bench build-windows ctest --output-on-failure \\
        -L windows -R e2e_test_wine_webview_pending
"""
import os
import re
import unittest

from harness_wine import ENGINE_IMAGE, WineDesktop, wait_for
from webview_standin import ENTRY, SPLASH, StandinProgram

PENDING = unittest.skipUnless(os.environ.get("TAMRI_WINE_PENDING") == "1", "pending a mend of the shell")


class PendingWebView(unittest.TestCase):
    def setUp(self):
        self.desk = WineDesktop()
        self.addCleanup(self.desk.close)

    def started(self, *args, settings=""):
        program = StandinProgram(self.desk, settings=settings)
        self.addCleanup(program.dump)
        shell = program.start(*args)
        return program, shell

    def engine_page(self, entry):
        return "http://127.0.0.1:%s/" % ENTRY.match(entry).group(1)

    @PENDING
    def test_an_address_is_opened_outside_only_after_the_event_handler_returned(self):
        program, _ = self.started()
        program.handed_over()
        self.assertIn("watching the program's ShellExecuteW", program.texts())
        program.command("click", "https://example.invalid/by-user")
        at = program.wait_log(r"^ShellExecuteW https://example\.invalid/by-user ")
        self.assertTrue(program.texts()[at].endswith(" outside the event handlers"), program.texts()[at])

    @PENDING
    def test_a_hidden_window_is_reported_hidden_to_the_view(self):
        self.desk.start_tray_host()
        program, _ = self.started("--minimized")
        icon = wait_for(self.desk.tray_icon, timeout=90, what="the tray icon")
        program.handed_over()
        self.assertIn("IsVisible 0", program.texts())
        mark = program.mark()
        self.desk.click(*icon)
        wait_for(self.desk.windows, what="the window")
        program.wait_log(r"^IsVisible 1$", after=mark)

    @PENDING
    def test_back_to_the_splash_page_is_refused(self):
        program, _ = self.started()
        program.handed_over()
        mark = program.mark()
        program.command("back")
        at = program.wait_log(rf"^NavigationStarting (\d+) {re.escape(SPLASH)} ", after=mark)
        number = program.texts()[at].split()[1]
        program.wait_log(rf"^(navigation {number} cancelled by the app|loaded {number} )", after=mark)
        self.assertIn(f"navigation {number} cancelled by the app", program.texts())

    @PENDING
    def test_a_browser_process_exit_is_recovered_with_a_new_environment(self):
        program, shell = self.started()
        engine_page = self.engine_page(program.handed_over())
        mark = program.mark()
        program.command("browser-exit")
        program.wait_log(r"^environment created$", after=mark)
        program.wait_log(r"^controller created$", after=mark)
        program.wait_log(rf"^loaded \d+ {re.escape(engine_page)}\S* status 200", after=mark)
        program.command("quit")
        self.assertEqual(shell.wait(timeout=60), 0)
        self.assertEqual(program.verdict(), ["clean"])

    @PENDING
    def test_an_engine_404_page_stays_when_the_window_is_brought_back(self):
        self.desk.start_tray_host()
        program, _ = self.started("--minimized")
        icon = wait_for(self.desk.tray_icon, timeout=90, what="the tray icon")
        missing = self.engine_page(program.handed_over()) + "missing"
        program.command("click", missing)
        program.wait_log(rf"^loaded \d+ {re.escape(missing)} status 404")
        program.wait_log(r"^NavigationCompleted \d+ success=0")
        mark = program.mark()
        self.desk.click(*icon)
        wait_for(self.desk.windows, what="the window")
        # A message's reply goes to the page shown once the window is back.
        program.command("message", '7:{"cmd":"app.name"}')
        program.wait_log(r"^PostWebMessageAsJson to ", after=mark)
        self.assertEqual([t for t in program.texts()[mark:] if t.startswith("Navigate ")], [])

    @PENDING
    def test_every_failed_runtime_start_ends_in_a_dialog_and_exit_1(self):
        cases = {
            "fails": "environment-result 0x80004005\n",
            "refuses the call": "environment-call-result 0x80070005\n",
            "never completes": "environment-never\n",
        }
        for number, (case, settings) in enumerate(cases.items()):
            with self.subTest(case):
                program = StandinProgram(self.desk, settings=settings, name=f"program-{number}")
                self.addCleanup(program.dump)
                shell = program.start()
                # A bounded wait: the shell may end without a word instead.
                wait_for(lambda: self.desk.windows() or shell.poll() is not None, timeout=150,
                         what="the dialog")
                dialogs = self.desk.windows()
                self.assertEqual(len(dialogs), 1, "no dialog told the user")
                self.desk.key("Return", window=dialogs[0])
                self.assertEqual(shell.wait(timeout=60), 1)
                self.assertEqual(self.desk.count_processes(ENGINE_IMAGE), 0)


if __name__ == "__main__":
    unittest.main()
