"""The window moves from the splash page to the engine, shows why when it
cannot, and sends addresses elsewhere to the user's default programs."""
import os
import time
import unittest

from Xlib import X, display as xdisplay

from harness import HERE, Desktop, wait_for
from page_case import PageCase

BAR_BACKGROUND = (0x1B, 0x24, 0x36)
PAGE_BACKGROUND = (0x08, 0x0D, 0x18)
LOGO_OUTLINE = (0x67, 0xE8, 0xF9)


class HandOff(unittest.TestCase):
    def setUp(self):
        self.desk = Desktop()
        self.addCleanup(self.desk.close)

    def window_region(self):
        window = wait_for(lambda: self.desk.windows(), what="the main window")[0]
        g = self.desk.geometry(window)
        return (int(g["Absolute upper-left X"]), int(g["Absolute upper-left Y"]), int(g["Width"]), int(g["Height"]))

    def bar_shown(self, region, looks=5):
        """Whether the splash page's progress bar is on the screen in any of a
        few looks a fifth of a second apart (a look can fall between paints)."""
        x, y, w, h = region
        for _ in range(looks):
            if BAR_BACKGROUND in self.desk.pixels(x + w // 2 - 100, y + h // 2 - 60, 200, 120):
                return True
            time.sleep(0.2)
        return False

    def test_splash_then_the_engine_once_it_listens(self):
        shell = self.desk.start_shell(extra_env={"TAMRI_DEV_START_DELAY": "20"})
        region = self.window_region()
        wait_for(lambda: "starting" in self.desk.text(*region), timeout=60, what="the splash text")
        self.assertTrue(self.bar_shown(region))
        self.desk.wait_for_handoff(shell, what="the entry request")
        wait_for(lambda: "running" in self.desk.text(*region), timeout=60, what="the engine's page")

    def test_the_window_shows_no_other_colour_before_the_splash_page_paints(self):
        """A row of the window's upper part, read as fast as the X server
        answers from before the window maps until the splash page's logo is
        drawn: nothing but the empty screen and the page's own background."""
        x = xdisplay.Display(self.desk.display)
        self.addCleanup(x.close)
        root = x.screen().root

        def colours(left, top, width, height):
            raw = root.get_image(left, top, width, height, X.ZPixmap, 0xFFFFFFFF).data
            return {(raw[i + 2], raw[i + 1], raw[i]) for i in range(0, len(raw), 4)}

        empty_screen = colours(300, 200, 1000, 1)
        self.desk.start_shell(extra_env={"TAMRI_DEV_START_DELAY": "20"})
        seen = set()
        deadline = time.monotonic() + 60
        while LOGO_OUTLINE not in colours(500, 300, 440, 300):
            self.assertLess(time.monotonic(), deadline, "the splash page was not drawn")
            seen |= colours(300, 200, 1000, 1)
        self.assertIn(PAGE_BACKGROUND, seen | colours(300, 200, 1000, 1))
        self.assertLessEqual(seen, empty_screen | {PAGE_BACKGROUND})

    def test_a_missing_engine_shows_the_failure_text_with_the_bar_hidden(self):
        self.desk.start_shell(engine=os.path.join(self.desk.root, "no-such-engine"))
        region = self.window_region()
        wait_for(lambda: "did not start" in self.desk.text(*region), timeout=60, what="the failure text")
        text = self.desk.text(*region)
        self.assertIn("The Lumeno AI engine did not start. Log:", text)
        # The folder the logs really are in (the reading of ".local" varies).
        self.assertRegex(text, r"Log: ~/\S*/state/com\.kestrova\.ai\.desktop/logs/ ")
        self.assertFalse(self.bar_shown(region))

    def test_an_engine_that_ends_during_the_start_shows_the_failure_text_at_once(self):
        shell = self.desk.start_shell(engine=os.path.join(HERE, "ending_engine.sh"))
        region = self.window_region()
        # Well before the watch's three minutes run out.
        wait_for(lambda: "did not start" in self.desk.text(*region), timeout=30, what="the failure text")
        text = self.desk.text(*region)
        self.assertIn("The Lumeno AI engine did not start. Log:", text)
        # With the two buttons below it, and no restart on its own.
        self.assertIn("Restart", text.split())
        self.assertIn("Open log folder", text)
        self.assertFalse(self.bar_shown(region))
        time.sleep(2)
        self.assertEqual(len(self.desk.engine_records()), 1)
        self.assertIsNone(shell.poll())

    def test_a_link_to_another_host_goes_to_the_default_browser_and_the_window_stays(self):
        apps = os.path.join(self.desk.env["XDG_DATA_HOME"], "applications")
        os.makedirs(apps, exist_ok=True)
        with open(os.path.join(apps, "recorder.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Recorder\n"
                    f"Exec={os.path.join(HERE, 'record_url.sh')} %u\nMimeType=x-scheme-handler/https;\n")
        with open(os.path.join(self.desk.env["XDG_CONFIG_HOME"], "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\nx-scheme-handler/https=recorder.desktop\n")

        shell = self.desk.start_shell()
        region = self.window_region()
        wait_for(lambda: "running" in self.desk.text(*region), timeout=60, what="the engine's page")
        words = self.desk.read_text(*region)
        link = next((x, y) for w, x, y in words if w == "another")
        self.desk.click(link[0], link[1])
        opened = os.path.join(self.desk.records, "opened")
        wait_for(lambda: os.path.exists(opened), what="the default handler")
        with open(opened) as f:
            self.assertEqual(f.read().split(), ["https://example.com/"])
        self.assertIn("running", self.desk.text(*region))
        self.assertIsNone(shell.poll())


HISTORY_PAGE = """<!DOCTYPE html><html><head><meta charset="utf-8"><title>chats</title>
<style>body{background:#fff;color:#000;font:40px sans-serif;margin:60px}
button{display:block;font:40px sans-serif;margin:30px 0}</style></head>
<body><button onclick="history.back()">Backward</button>
<button onclick="navigator.sendBeacon('/report', 'here')">Present</button></body></html>
"""


class NoWayBack(PageCase):
    """After the hand-off the history leads nowhere before the engine's page."""

    def test_back_and_reload_keep_the_engines_page(self):
        # The splash page shows long enough to be in the window's history.
        self.start({"index.html": HISTORY_PAGE}, extra_env={"TAMRI_DEV_START_DELAY": "3"})
        region = self.window_region()
        x, y = self.find_word(region, "Backward")
        present = self.find_word(region, "Present")
        def menu_back():  # its first item
            self.desk.click(x, y + 300, button=3)
            time.sleep(1)
            self.desk.key("Down", "Return")

        triggers = (("the context menu's Back", menu_back),
                    ("Alt+Left", lambda: self.desk.key("alt+Left")),
                    ("the mouse's back button", lambda: self.desk.click(x, y + 200, button=8)),
                    ("the page's own history.back()", lambda: self.desk.click(x, y)),
                    ("F5", lambda: self.desk.key("F5")))
        for number, (name, trigger) in enumerate(triggers):
            with self.subTest(trigger=name):
                trigger()
                time.sleep(2)  # a navigation back would have begun by now
                # The engine's page is still there to answer the click.
                self.desk.click(*present)
                wait_for(lambda: self.reports().count("here") == number + 1,
                         what="the engine's page to answer")


if __name__ == "__main__":
    unittest.main()
