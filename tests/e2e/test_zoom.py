"""Zoom keys on the window, and the level a fresh start comes back to."""
import glob
import os
import signal
import unittest

from harness import wait_for
from page_case import PageCase

# Reports the page's width in CSS pixels, which zooming in makes fewer.
PAGE = """<!doctype html><meta charset="utf-8"><body>Zoom
<script>
function report() { fetch('/report?width ' + window.innerWidth); }
report();
addEventListener('resize', report);
</script>"""


class Zoom(PageCase):
    def widths(self):
        return [int(line.split()[1]) for line in self.reports() if line.startswith("width ")]

    def wait_width(self, width, after=0):
        # Rounding of the zoomed width may differ by a pixel.
        return wait_for(lambda: any(abs(w - width) <= 1 for w in self.widths()[after:]),
                        timeout=30, what=f"the page to be {width} pixels wide")

    def saved(self):
        files = glob.glob(os.path.join(self.desk.env["XDG_DATA_HOME"], "*", "zoom"))
        if not files:
            return None
        with open(files[0]) as f:
            return f.read()

    def press(self, key):
        x, y, width, height = self.window_region()
        # No window manager: the keys go to the window under the pointer.
        self.desk.run(["xdotool", "mousemove", str(x + width // 2), str(y + height // 2)], check=True)
        self.desk.key(key)

    def test_zoom_keys_step_the_page_and_a_fresh_start_keeps_the_level(self):
        shell = self.start({"index.html": PAGE})
        wait_for(self.widths, timeout=30, what="the page's width")
        normal = self.widths()[0]
        self.assertIsNone(self.saved())

        seen = len(self.widths())
        self.press("ctrl+plus")
        self.wait_width(round(normal / 1.1), after=seen)
        self.press("ctrl+plus")
        self.wait_width(round(normal / 1.25), after=seen)
        wait_for(lambda: self.saved() == "1.25", what="the level saved")

        shell.send_signal(signal.SIGTERM)
        self.assertEqual(shell.wait(timeout=30), 0)
        os.remove(os.path.join(self.desk.records, "reports"))

        self.start({})
        wait_for(self.widths, timeout=30, what="the page's width after a fresh start")
        self.assertLessEqual(abs(self.widths()[0] - round(normal / 1.25)), 1)

        seen = len(self.widths())
        self.press("ctrl+minus")
        self.wait_width(round(normal / 1.1), after=seen)
        self.press("ctrl+0")
        self.wait_width(normal, after=seen)
        wait_for(lambda: self.saved() == "1", what="the normal size saved")

        # Ctrl + wheel up zooms in a step, like Ctrl + plus.
        seen = len(self.widths())
        self.desk.run(["xdotool", "keydown", "ctrl", "click", "4", "keyup", "ctrl"], check=True)
        self.wait_width(round(normal / 1.1), after=seen)
        wait_for(lambda: self.saved() == "1.1", what="the wheel's level saved")


if __name__ == "__main__":
    unittest.main()
