"""The context menu of the engine's page is an application's: a link offers
to open it (through the navigation policy) and to copy its address, a text
field its editing entries and spelling suggestions in the user's language;
nothing of a browser's (history, reload, new windows, downloads, the
inspector)."""
import unittest

from harness import wait_for
from page_case import PageCase

ELSEWHERE = "https://example.invalid/elsewhere"
PAGE = ('<!DOCTYPE html><html><head><meta charset="utf-8"><title>t</title>'
        '<style>body{background:#fff;color:#000;font:32px sans-serif;margin:40px}'
        'textarea{font:32px sans-serif;width:600px;height:80px;display:block;margin-top:420px}</style>'
        f'</head><body><a href="{ELSEWHERE}">Faraway</a>'
        '<textarea spellcheck="true"></textarea></body></html>')
BROWSER_WORDS = {"Back", "Forward", "Reload", "Stop", "Window", "Download", "Inspect", "Element"}


class ContextMenu(PageCase):
    def setUp(self):
        super().setUp()
        self.default_handler("https")
        self.start({"index.html": PAGE}, extra_env={"LANG": "en_US.UTF-8"})
        self.region = self.window_region()

    def menu_at(self, x, y, expected):
        """Right-clicks at (x, y); the words of the menu once `expected` shows."""
        self.desk.click(x, y, button=3)

        def words():
            found = [w for w, _, _ in self.desk.read_text(int(x), int(y), 420, 400)]
            return found if expected in found else None
        return wait_for(words, interval=0.5, what=f"the context menu with {expected!r}")

    def test_a_link_offers_to_open_and_copy_it_and_opening_goes_through_the_policy(self):
        x, y = self.find_word(self.region, "Faraway")
        words = self.menu_at(x, y, "Copy")
        self.assertIn("Open", words)  # "Open Link"
        self.assertIn("Location", words)  # "Copy Link Location"
        self.assertEqual(BROWSER_WORDS & set(words), set(), words)
        # "Open Link" asks the window to go there: elsewhere, so the browser.
        ox, oy = next((wx, wy) for w, wx, wy in self.desk.read_text(int(x), int(y), 420, 400) if w == "Open")
        self.desk.click(ox, oy)
        wait_for(lambda: self.opened() == [ELSEWHERE], what="the link opened in the browser")

    def test_a_misspelt_word_gets_suggestions_and_no_browser_entries(self):
        x0, y0, width, _ = self.region
        self.desk.click(x0 + 200, y0 + 500)  # into the text field
        self.desk.run(["xdotool", "type", "--delay", "20", "wrold "], check=True)
        x, y = self.find_word(self.region, "wrold")
        words = self.menu_at(x, y, "world")
        self.assertIn("Paste", words)
        self.assertEqual(BROWSER_WORDS & set(words), set(), words)


if __name__ == "__main__":
    unittest.main()
