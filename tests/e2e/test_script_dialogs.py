"""alert, confirm and prompt on the engine's page are real dialogs of the
window: the page waits for them and gets the user's answer."""
import re
import unittest

from harness import wait_for
from page_case import PageCase

PAGE = """<!DOCTYPE html><html><head><meta charset="utf-8"><title>chats</title>
<style>body{background:#fff;color:#000;font:28px sans-serif;margin:60px}
button{font:40px sans-serif;padding:16px 40px;margin-right:40px}</style></head>
<body><button onclick="remove()">Delete</button><button onclick="greet()">Name</button>
<script>
"use strict";
function report(text) { navigator.sendBeacon("/report", text); }
function remove() {
  if (confirm("Delete all chats?")) report("deleted"); else report("kept");
}
function greet() {
  const name = prompt("Your name?", "nobody");
  report("name " + name);
  alert("Hello " + name);
  report("alerted");
}
</script></body></html>
"""


class ScriptDialogs(PageCase):
    def setUp(self):
        super().setUp()
        self.start({"index.html": PAGE})
        self.region = self.window_region()
        self.main = self.desk.windows()[0]

    def dialog(self):
        """The dialog that shows above the window: its id and region."""
        def find():
            others = [w for w in self.desk.windows(name=".") if w != self.main]
            return others[0] if others else None
        dialog = wait_for(find, what="a dialog")
        g = self.desk.geometry(dialog)
        # Modal to the main window: the window manager keeps it above it.
        transient = self.desk.run(["xprop", "-id", str(dialog), "WM_TRANSIENT_FOR"]).stdout
        self.assertEqual(int(re.search(r"window id # (0x[0-9a-f]+)", transient).group(1), 16), self.main)
        return dialog, (int(g["Absolute upper-left X"]), int(g["Absolute upper-left Y"]),
                        int(g["Width"]), int(g["Height"]))

    def answer(self, word):
        dialog, region = self.dialog()
        self.desk.click(*self.find_word(region, word))
        wait_for(lambda: dialog not in self.desk.windows(name="."), what="the dialog to close")

    def test_confirm_waits_for_the_user_and_returns_the_answer(self):
        for button, outcome in (("Cancel", "kept"), ("OK", "deleted")):
            with self.subTest(button=button):
                self.desk.click(*self.find_word(self.region, "Delete"))
                _, region = self.dialog()
                self.assertIn("Delete all chats?", self.desk.text(*region))
                self.assertEqual(self.reports(), [] if outcome == "kept" else ["kept"])
                self.answer(button)
                self.wait_report(outcome)

    def test_prompt_returns_what_the_user_typed_and_alert_waits_for_ok(self):
        self.desk.click(*self.find_word(self.region, "Name"))
        _, region = self.dialog()
        self.assertIn("Your name?", self.desk.text(*region))
        # Typing replaces the default answer, which the field shows selected.
        x, y = self.find_word(region, "Your")
        self.desk.run(["xdotool", "mousemove", str(int(x)), str(int(y))], check=True)
        self.desk.run(["xdotool", "type", "Ada"], check=True)
        self.desk.key("Return")
        self.wait_report("name Ada")
        _, region = self.dialog()
        self.assertIn("Hello Ada", self.desk.text(*region))
        self.assertNotIn("alerted", self.reports())
        self.answer("OK")
        self.wait_report("alerted")


if __name__ == "__main__":
    unittest.main()
