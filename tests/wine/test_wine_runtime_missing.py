"""The shipping Windows shell where the web view runtime is missing, as under
Wine, which has none: it tells the user what to install and where, and ends
on the fatal start path without starting an engine."""
import os
import subprocess
import unittest

from harness_wine import ENGINE_IMAGE, PROBE, WINE, WineDesktop, wait_for, windows_path

SHIPPING_SHELL = os.environ.get("TAMRI_WINE_SHIPPING_SHELL", "")


class RuntimeMissing(unittest.TestCase):
    def setUp(self):
        if not SHIPPING_SHELL:
            raise RuntimeError("run through ctest: TAMRI_WINE_SHIPPING_SHELL names the program")
        self.desk = WineDesktop()
        self.addCleanup(self.desk.close)

    def start(self):
        env = dict(self.desk.env, TAMRI_ENGINE=windows_path(os.environ["TAMRI_WINE_ENGINE"]))
        log = open(os.path.join(self.desk.root, "shipping-shell.log"), "w+")
        proc = subprocess.Popen([WINE, SHIPPING_SHELL], env=env, stdout=log, stderr=subprocess.STDOUT,
                                stdin=subprocess.DEVNULL)
        proc.log = log
        self.desk._procs.append(proc)
        return proc

    def test_the_user_is_told_what_to_install_and_the_start_ends_with_one(self):
        shell = self.start()
        dialogs = wait_for(lambda: self.desk.windows(app_class=r"^tamri-desktop\.exe$"), timeout=120,
                           what="the runtime-missing dialog")
        self.assertEqual(len(dialogs), 1)  # the dialog, and no main window beside it
        g = self.desk.geometry(dialogs[0])
        x, y = int(g["Absolute upper-left X"]), int(g["Absolute upper-left Y"])
        text = self.desk.text(x, y, int(g["Width"]), int(g["Height"]))
        # The address may wrap after any of its slashes.
        for words in ("Microsoft Edge WebView2", "not installed", "developer.microsoft.com/microsoft-edge"):
            self.assertIn(words, text)
        # The start waits for the user, and meanwhile nothing else has begun.
        self.assertIsNone(shell.poll())
        self.assertEqual(self.desk.count_processes(ENGINE_IMAGE), 0)

        self.desk.key("Return", window=dialogs[0])
        self.assertEqual(shell.wait(timeout=60), 1)
        self.assertIn("Lumeno AI Desktop could not start: the Microsoft Edge WebView2 Runtime is not installed",
                      self.desk.output(shell))
        self.assertEqual(self.desk.count_processes(ENGINE_IMAGE), 0)

    def foreground(self):
        return self.desk.wine_output("the foreground", PROBE, "foreground").strip()

    def test_a_second_start_during_the_dialog_brings_it_forward_and_says_why_it_ends(self):
        first = self.start()
        wait_for(lambda: self.desk.windows(app_class=r"^tamri-desktop\.exe$"), timeout=120,
                 what="the runtime-missing dialog")
        wait_for(lambda: self.foreground() == "tamri-desktop.exe #32770", what="the dialog in front")
        # Another program's window comes over it, as when the user clicked elsewhere.
        other = subprocess.Popen([WINE, PROBE, "take-foreground"], env=self.desk.env,
                                 stdout=subprocess.PIPE, text=True, stdin=subprocess.DEVNULL)
        self.addCleanup(other.stdout.close)
        self.addCleanup(other.wait)
        self.addCleanup(other.kill)
        self.assertEqual(other.stdout.readline().strip(), "taken")
        self.assertNotEqual(self.foreground(), "tamri-desktop.exe #32770")

        second = self.start()
        self.assertEqual(second.wait(timeout=60), 0)
        self.assertEqual(self.desk.output(second).strip(),
                         "Lumeno AI is already starting and waits for an answer to its message, "
                         "which is now in front.")
        self.assertEqual(self.foreground(), "tamri-desktop.exe #32770")
        # The first start goes on as before: the user's answer ends it.
        self.assertIsNone(first.poll())
        self.assertEqual(self.desk.count_processes(ENGINE_IMAGE), 0)

if __name__ == "__main__":
    unittest.main()
