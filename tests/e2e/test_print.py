"""Printing the engine's page: window.print() opens the system's print
dialog, one at a time however often the page asks, and Ctrl+P (which the
page leaves alone) opens it too."""
import unittest

from harness import wait_for
from page_case import PageCase

PAGE = ('<!DOCTYPE html><html><head><meta charset="utf-8"><title>t</title></head>'
        '<body style="font:32px sans-serif"><p>Print me</p><script>'
        'for (let i = 1; i <= 10; i++) { window.print(); fetch("/report?printed " + i); }'
        '</script></body></html>')


class Print(PageCase):
    def print_dialogs(self):
        return self.desk.windows(name="^Print$", app_class=".")

    def cancel(self, dialog):
        """Escape, typed with the pointer over the dialog, which has the keys then."""
        g = self.desk.geometry(dialog)
        self.desk.run(["xdotool", "mousemove", str(int(g["Absolute upper-left X"]) + 40),
                       str(int(g["Absolute upper-left Y"]) + 40)], check=True)
        self.desk.key("Escape")

    def test_one_dialog_for_many_calls_and_one_for_ctrl_p(self):
        self.start({"index.html": PAGE})
        seen = set()

        def dialog():
            shown = self.print_dialogs()
            seen.update(shown)
            return shown
        first = wait_for(dialog, what="the print dialog")
        wait_for(lambda: len(set(self.reports())) == 10, what="every call answered")
        self.assertEqual(dialog(), first)
        self.cancel(first[0])
        wait_for(lambda: not dialog(), what="the dialog to close")

        window = self.desk.windows()[0]
        g = self.desk.geometry(window)
        self.desk.click(int(g["Absolute upper-left X"]) + 600, int(g["Absolute upper-left Y"]) + 500)
        self.desk.key("ctrl+p")
        second = wait_for(dialog, what="the print dialog for Ctrl+P")
        self.cancel(second[0])
        wait_for(lambda: not dialog(), what="the dialog to close")
        self.assertEqual(len(seen), 2, seen)


if __name__ == "__main__":
    unittest.main()
