"""The Windows shell's window under Wine comes back where it was left: moved
or maximised at the next start, with its normal place kept behind a maximised
window; a place no monitor shows any more gives the default place."""
import glob
import os
import unittest

from harness_wine import SHELL_IMAGE, WineDesktop, wait_for

DATA = "com.kestrova.ai.desktop"


class WindowPlace(unittest.TestCase):
    def setUp(self):
        self.desk = WineDesktop()
        self.addCleanup(self.desk.close)

    def place_file(self):
        users = glob.glob(os.path.join(self.desk.prefix, "drive_c", "users", "*", "AppData", "Roaming"))
        users = [u for u in users if os.path.basename(os.path.dirname(os.path.dirname(u))) != "Public"]
        return os.path.join(users[0], DATA, "window-place")

    def saved(self):
        try:
            with open(self.place_file()) as f:
                return f.read()
        except OSError:
            return None

    def save(self, content):
        os.makedirs(os.path.dirname(self.place_file()), exist_ok=True)
        with open(self.place_file(), "w") as f:
            f.write(content)
        # Dated long ago, so the shell writing it again shows.
        os.utime(self.place_file(), (0, 0))

    def rewritten(self):
        try:
            return os.stat(self.place_file()).st_mtime_ns != 0
        except OSError:
            return False

    def saved_fields(self):
        text = self.saved()
        return [int(v) for v in text.split()] if text else None

    def start(self):
        self.desk.start_shell()
        return wait_for(lambda: self.desk.windows(), timeout=90, what="the window")[0]

    def end(self):
        self.desk.wine_output("ending the shell", "taskkill", "/F", "/IM", SHELL_IMAGE)
        wait_for(lambda: self.desk.count_processes(SHELL_IMAGE) == 0, timeout=60, what="the shell to end")

    def rect(self, window):
        g = self.desk.geometry(window)
        return tuple(int(g[k]) for k in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))

    def maximised(self, window):
        state = self.desk.run(["xprop", "-id", str(window), "_NET_WM_STATE"]).stdout
        return "_NET_WM_STATE_MAXIMIZED_VERT" in state and "_NET_WM_STATE_MAXIMIZED_HORZ" in state

    def test_a_moved_window_comes_back_there_and_one_off_every_monitor_at_the_default(self):
        window = self.start()
        default = self.rect(window)
        self.desk.run(["xdotool", "windowmove", str(window), "300", "150"], check=True)
        wait_for(lambda: self.rect(window)[:2] == (300, 150), what="the move")

        def moved():
            # The frame's corner, a border and a title bar above and left of the content.
            f = self.saved_fields()
            return f and 250 <= f[1] <= 300 and 100 <= f[2] <= 150 and f
        version, x, y, width, height, maximized = wait_for(moved, timeout=30, what="the new place saved")
        self.end()

        window = self.start()
        wait_for(lambda: self.rect(window) == (300, 150) + default[2:], timeout=30,
                 what="the window back at 300, 150")

        self.end()
        self.save(f"{version} 5000 5000 {width} {height} {maximized}\n")  # that monitor is gone
        window = self.start()
        wait_for(lambda: self.rect(window) == default, timeout=30, what=f"the window at the default {default}")

    def test_maximised_comes_back_maximised_with_the_normal_place_behind(self):
        behind = "1 200 120 1000 700 1\n"
        self.save(behind)
        window = self.start()
        # As the display is told; no window manager here sizes it for real.
        wait_for(lambda: self.maximised(window), timeout=30, what="the window maximised")
        # Saved again as shown, with the normal place it returns to.
        wait_for(self.rewritten, timeout=30, what="the place saved")
        self.assertEqual(self.saved(), behind)


if __name__ == "__main__":
    unittest.main()
