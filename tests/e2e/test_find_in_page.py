"""Find in page: Ctrl+F opens a find bar over the engine's page, which counts
the matches (any case, wrapping around), F3 and Enter step through them, and
Escape closes the bar and gives the page its keys back. A page that takes
Ctrl+F itself keeps it."""
import re
import unittest

from harness import wait_for
from page_case import PageCase

PAGE = ('<!DOCTYPE html><html><head><meta charset="utf-8"><title>t</title>'
        '<style>body{background:#fff;color:#000;font:32px sans-serif;margin:40px}'
        'input{font:32px sans-serif;display:block;margin-top:40px}</style></head><body>'
        '<p>apple banana Apple cherry APPLE</p><input id="own">'
        '<script>'
        'const report = what => fetch("/report?" + encodeURIComponent(what));'
        'document.addEventListener("selectionchange", () => {'
        '  const s = getSelection(); if (s.toString()) report("selected " + s.toString() + " at " + s.anchorOffset); });'
        'document.addEventListener("keydown", e => { if (e.target === document.body) report("key " + e.key); });'
        'own.addEventListener("keydown", e => {'
        '  if (e.ctrlKey && e.key === "f") { e.preventDefault(); report("the page finds"); } });'
        'own.addEventListener("input", () => report("typed " + own.value));'
        '</script></body></html>')


class FindInPage(PageCase):
    def setUp(self):
        super().setUp()
        self.start({"index.html": PAGE})
        self.region = self.window_region()
        self.window = self.desk.windows()[0]

    def keys(self, *keys):
        self.desk.key(*keys)

    def test_counts_steps_through_and_closes_back_to_the_page(self):
        x, y, width, _ = self.region
        self.desk.click(x + 700, y + 400)  # the page, away from the field
        self.keys("ctrl+f")
        self.desk.run(["xdotool", "type", "--delay", "30", "apple"], check=True)
        # The bar's count, along its top (OCR may read its small space as none).
        wait_for(lambda: re.search(r"3 ?matches", self.desk.text(x, y, width, 60)), interval=0.5,
                 what="the count")
        self.wait_report("selected apple at 0")
        self.keys("F3")
        self.wait_report("selected Apple at 13")
        self.keys("Return")
        self.wait_report("selected APPLE at 26")
        self.keys("F3")  # round again
        wait_for(lambda: self.reports().count("selected apple at 0") == 2, what="the first match again")
        self.keys("shift+F3")
        wait_for(lambda: self.reports().count("selected APPLE at 26") == 2, what="back to the last")
        self.keys("Escape")
        self.keys("z")
        self.wait_report("key z")

    def test_a_page_that_takes_ctrl_f_keeps_it(self):
        x, y = self.find_word(self.region, "banana")
        self.desk.click(x, y + 90)  # into the page's own field
        self.keys("ctrl+f")
        self.wait_report("the page finds")
        self.desk.run(["xdotool", "type", "q"], check=True)
        self.wait_report("typed q")


if __name__ == "__main__":
    unittest.main()
