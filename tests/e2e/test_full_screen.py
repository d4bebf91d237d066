"""Full screen for the engine's page: an element's requestFullscreen() puts
the window into full screen and Escape or exitFullscreen() takes it out; the
window's kept place is never the full screen's, and a window hidden to the
tray while in full screen comes back as it was before it."""
import os
import signal
import unittest

from harness import wait_for
from page_case import PageCase
from test_foundation import send_close_request

PLACE = "1 300 150 1000 700 0\n"
PAGE = ('<!DOCTYPE html><html><head><meta charset="utf-8"><title>t</title>'
        '<style>body{background:#fff;font:32px sans-serif;margin:40px}</style></head><body>'
        '<button id="big" style="font:32px sans-serif">Enlarge</button><script>'
        'big.addEventListener("click", () => document.documentElement.requestFullscreen());'
        'document.addEventListener("fullscreenchange", () =>'
        '  fetch("/report?full screen " + (document.fullscreenElement ? "on" : "off")));'
        '</script></body></html>')


class FullScreen(PageCase):
    def setUp(self):
        super().setUp()
        self.desk.start_window_manager()
        self.place_file = os.path.join(self.desk.env["XDG_DATA_HOME"], "com.kestrova.ai.desktop", "window-place")
        os.makedirs(os.path.dirname(self.place_file))
        with open(self.place_file, "w") as f:
            f.write(PLACE)
        self.shell = self.start({"index.html": PAGE})
        self.window = wait_for(self.desk.windows, what="the window")[0]
        self.normal = wait_for(lambda: self.rect()[2:] == (1000, 700) and self.rect(), what="the kept place")

    def rect(self):
        g = self.desk.geometry(self.window)
        return tuple(int(g[k]) for k in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))

    def saved(self):
        with open(self.place_file) as f:
            return f.read()

    def enlarge(self, times=1):
        x, y = self.find_word(self.rect(), "Enlarge")
        self.desk.click(x, y)
        wait_for(lambda: self.reports().count("full screen on") == times, what="the page in full screen")
        wait_for(lambda: self.rect() == (0, 0, 1920, 1080), what="the window in full screen")

    def test_escape_leaves_and_the_place_kept_is_the_normal_one(self):
        self.enlarge()
        self.desk.key("Escape")
        self.wait_report("full screen off")
        wait_for(lambda: self.rect() == self.normal, what="the window back at its place")
        self.enlarge(times=2)
        self.shell.send_signal(signal.SIGTERM)  # ended while in full screen
        self.assertEqual(self.shell.wait(timeout=30), 0)
        self.assertEqual(self.saved(), PLACE)

    def test_hidden_in_full_screen_comes_back_as_before(self):
        self.enlarge()
        send_close_request(self.desk.display, self.window)
        wait_for(lambda: not self.desk.windows(), what="the window hidden")
        self.assertEqual(self.desk.start_shell().wait(timeout=30), 0)  # shown again
        self.window = wait_for(self.desk.windows, what="the window shown again")[0]
        self.wait_report("full screen off")
        wait_for(lambda: self.rect() == self.normal, what="the window back at its place")
        self.assertEqual(self.saved(), PLACE)


if __name__ == "__main__":
    unittest.main()
