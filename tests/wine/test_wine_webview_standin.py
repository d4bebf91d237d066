"""The stand-in web view runtime itself: its completions come later, from the
message loop, and its verdict names a leaked object and a call off the UI
thread, so a clean verdict in the shell's suites means something."""
import os
import shutil
import unittest

from harness_wine import WineDesktop
from webview_standin import STANDIN

PROBE = os.environ.get("TAMRI_WINE_WEBVIEW_STANDIN_PROBE", "")


class StandinVerdict(unittest.TestCase):
    def test_the_verdict_names_what_a_program_did_wrong(self):
        desk = WineDesktop()
        self.addCleanup(desk.close)
        cases = {
            "clean": ["clean"],
            "leak": ["objects never released: Environment 1"],
            "off-thread": ["fault: Environment::get_BrowserVersionString called off the UI thread"],
        }
        for mode, verdict in cases.items():
            with self.subTest(mode):
                folder = os.path.join(desk.root, mode)
                os.makedirs(folder)
                shutil.copy2(STANDIN, os.path.join(folder, "WebView2Loader.dll"))
                probe = shutil.copy2(PROBE, folder)
                self.assertEqual(desk.wine_output("the probe", probe, mode).split("\n")[0],
                                 "completed later")
                with open(os.path.join(folder, "webview-standin-verdict.txt")) as f:
                    self.assertEqual(f.read().splitlines(), verdict)


if __name__ == "__main__":
    unittest.main()
