"""The command bridge judges a message by the document that sent it: an
engine's page gets no answer with data, whatever it races or frames."""
import unittest

from harness import wait_for
from page_case import PageCase

# Posts every command that answers with data through both ways into the
# bridge, reports each answer to the engine, and keeps posting while it
# moves the window to an address of the shell's own.
BRIDGE_RACE = """<!DOCTYPE html><html><head><meta charset="utf-8"><title>race</title></head>
<body><h1>race</h1><script>
"use strict";
const post = window.webkit.messageHandlers.tamri.postMessage.bind(window.webkit.messageHandlers.tamri);
const invoke = window.__tamri_invoke;
const commands = [
  ["app.version", {}], ["app.name", {}], ["window.title", {}],
  ["path.resolve_directory", {directory: "home"}], ["path.resolve_directory", {directory: "app_data"}],
  ["path.resolve", {paths: ["."]}],
];
let phase = "before";
const refused = {before: 0, after: 0};
let sent = 0;
function report(text) { if (navigator.sendBeacon("/report", text)) sent++; }
// Refusals are only counted: the browser limits what beacons may carry.
function note(how, cmd, answer) {
  const text = typeof answer === "string" ? answer : JSON.stringify(answer);
  if (/"ok"/.test(text) || (how === "invoke" && !/^error/.test(text))) {
    report("DATA " + phase + " " + how + " " + cmd + " " + text);
  } else {
    refused[phase]++;
  }
}
function counts() { report("refused before " + refused.before + " after " + refused.after); }
setInterval(counts, 100);
const answers = [];
// The last word of this document: once it is gone, or once every answer to
// it has come. What it sent before is counted in it.
let ended = false;
function end(how) {
  if (ended) return;
  ended = true;
  counts();
  report("ended " + how + " after " + (sent + 1));
}
window.addEventListener("pagehide", () => end("gone"));
function burst() {
  for (const [cmd, args] of commands) {
    const text = JSON.stringify({cmd, args});
    try { answers.push(post(text).then((a) => note("post", cmd, a), (e) => note("post", cmd, "error " + e))); } catch (e) {}
    try { answers.push(invoke(cmd, args).then((a) => note("invoke", cmd, a), (e) => note("invoke", cmd, "error " + e.message))); } catch (e) {}
  }
}
window.addEventListener("load", () => {
  for (let i = 0; i < 20; i++) burst();
  setTimeout(() => {
    report("navigating");
    location.href = "TARGET";
    phase = "after";
    // Keep posting until this document is gone, in bursts and from timers.
    const until = performance.now() + 3000;
    function more() {
      burst();
      if (performance.now() < until) setTimeout(more, 0);
      else Promise.allSettled(answers).then(() => end("answered"));
    }
    for (let i = 0; i < 50; i++) burst();
    more();
  }, 300);
});
</script></body></html>
"""

# The engine's page with a frame of the shell's own address: the page posts
# from itself and through its same-origin blank frame; no answer has data.
FRAMES_PAGE = """<!DOCTYPE html><html><head><meta charset="utf-8"><title>frames</title></head>
<body><h1>frames</h1>
<iframe id="own" src="tamri://desktop.invalid/index.html"></iframe>
<iframe id="blank"></iframe>
<script>
"use strict";
function report(text) { navigator.sendBeacon("/report", text); }
window.addEventListener("load", async () => {
  const frame = document.getElementById("blank").contentWindow;
  const senders = [["page", window.webkit.messageHandlers.tamri],
                   ["blank frame", frame.webkit.messageHandlers.tamri]];
  for (const [who, handler] of senders) {
    for (const cmd of ["app.version", "window.title"]) {
      const answer = await handler.postMessage(JSON.stringify({cmd, args: {}}));
      report((/"ok"/.test(answer) ? "DATA " : "refused ") + who + " " + cmd + " " + answer);
    }
  }
  report("done");
});
</script></body></html>
"""


class BridgeSender(PageCase):
    def race(self, target):
        self.start({"index.html": BRIDGE_RACE.replace("TARGET", target)})
        wait_for(lambda: "navigating" in self.reports(), timeout=60, what="the page to navigate")
        # Until the old page's last word, and everything it sent before.
        def ended():
            reports = self.reports()
            last = next((r for r in reports if r.startswith("ended ")), None)
            return last and len(reports) >= int(last.rsplit(" ", 1)[1]) and reports
        reports = wait_for(ended, what="the old page's last word")
        self.assertEqual([r for r in reports if r.startswith("DATA")], [])
        # Not vacuous: the bridge answered the page.
        self.assertTrue(any(r.startswith("refused before") and not r.startswith("refused before 0 ")
                            for r in reports), reports[-5:])

    def test_a_page_racing_a_navigation_to_a_missing_own_address_gets_no_data(self):
        self.race("tamri://desktop.invalid/anything")

    def test_a_page_racing_a_navigation_to_the_splash_page_gets_no_data(self):
        self.race("tamri://desktop.invalid/index.html")

    def test_frames_and_the_page_itself_get_refusals(self):
        self.start({"index.html": FRAMES_PAGE})
        wait_for(lambda: "done" in self.reports(), timeout=60, what="the page's report")
        reports = self.reports()
        self.assertEqual([r for r in reports if r.startswith("DATA")], [])
        self.assertEqual(len([r for r in reports if r.startswith("refused")]), 4, reports)


if __name__ == "__main__":
    unittest.main()
