"""On a Wayland desktop, where the compositor places windows, the window
keeps its size and its maximised state across starts; the saved position
plays no part."""
import os
import signal
import unittest

from harness import Desktop, wait_for

DATA = "com.kestrova.ai.desktop"


class WaylandWindowPlace(unittest.TestCase):
    def setUp(self):
        self.desk = Desktop(wayland=True)
        self.addCleanup(self.desk.close)
        self.desk.start_session_bus()
        self.desk.start_sni_watcher()

    def lit_size(self):
        """Width and height of what is not black on the screen: the window
        (its title bar included)."""
        shot = self.desk.wayland_screenshot()
        if self.desk.lit_fraction(shot) > 0.99:
            return 1920, 1080  # nothing black left to trim away
        r = self.desk.run(["convert", shot, "-fill", "white", "+opaque", "#000000",
                           "-trim", "-format", "%w %h", "info:"], check=True)
        return tuple(int(v) for v in r.stdout.split())

    def test_size_and_maximised_are_kept_and_the_position_is_the_desktops(self):
        folder = os.path.join(self.desk.env["XDG_DATA_HOME"], DATA)
        os.makedirs(folder)
        # Far off the screen: on X11 this would be the default place.
        cases = [("1 5000 5000 1000 700 0\n", lambda w, h: 1000 <= w <= 1010 and 700 <= h <= 760),
                 ("1 5000 5000 1000 700 1\n", lambda w, h: w >= 1900 and h >= 1060)]
        for content, fits in cases:
            with self.subTest(content=content):
                with open(os.path.join(folder, "window-place"), "w") as f:
                    f.write(content)
                shell = self.desk.start_shell()
                wait_for(lambda: fits(*self.lit_size()), timeout=30,
                         what=f"the window sized as saved ({content.strip()})")
                shell.send_signal(signal.SIGTERM)
                self.assertEqual(shell.wait(timeout=30), 0)
                with open(os.path.join(folder, "window-place")) as f:
                    # What the window had is kept; where it was is not known here.
                    self.assertEqual(f.read().split()[3:], content.split()[3:])


if __name__ == "__main__":
    unittest.main()
