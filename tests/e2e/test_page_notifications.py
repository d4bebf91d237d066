"""The engine's page shows notifications as the desktop's own, with no
prompt: a click brings the hidden window back and reaches the page, the
desktop closing one tells the page and the page closing one closes it on
the desktop, the engine started again notifies as the first did, a burst is
kept to a few and its newest, and a frame of another origin is refused."""
import os
import re
import signal
import time
import unittest

from harness import wait_for
from page_case import PageCase

REPORT = 'const report = what => fetch("/report?" + encodeURIComponent(what), {mode: "no-cors"});'


def page(script, body=""):
    return ('<!DOCTYPE html><html><head><meta charset="utf-8"><title>t</title></head><body>'
            f'{body}<script>{REPORT}{script}</script></body></html>')


ONE = page(
    'report("permission " + Notification.permission);'
    'const n = new Notification("Mission done", {body: "The weekly report is ready."});'
    'n.onshow = () => report("show");'
    'n.onclick = () => report("click");'
    'n.onclose = () => report("close");')

ON_PORT = page('report("permission " + Notification.permission + " on " + location.port);'
               'new Notification("On " + location.port);')

CLOSING = page(
    'const n = new Notification("Soon gone", {body: "x"});'
    'n.onshow = () => setTimeout(() => { n.close(); report("closed it"); }, 500);')

BURST = page(
    'for (let i = 0; i < 200; i++) new Notification("n" + i, {body: "burst"});'
    'report("sent");')

# A frame whose origin is opaque, so another one than the engine's, over
# most of the page; it asks on a click, as the web view wants it.
FRAME = ('<script>' + REPORT +
         'report("frame permission " + Notification.permission);'
         'document.addEventListener("click", () => Notification.requestPermission().then(p => {'
         '  report("frame asked " + p + ", now " + Notification.permission);'
         '  new Notification("From the frame"); }));'
         '</script><div style="height:700px"></div>')
WITH_FRAME = page(
    'report("top permission " + Notification.permission);',
    body='<iframe style="width:1000px;height:760px;border:0" sandbox="allow-scripts" srcdoc="'
         + FRAME.replace('"', '&quot;') + '"></iframe>')


class PageNotifications(PageCase):
    def setUp(self):
        super().setUp()
        self.desk.start_session_bus()
        self.server = self.desk.start_notification_service()

    def lines(self, kind):
        out = self.desk.output(self.server).splitlines()
        return [l[len(kind) + 1:] for l in out if l.startswith(kind + " ")]

    def shell_log(self):
        path = os.path.join(self.desk.home, ".local", "state", "com.kestrova.ai.desktop", "logs",
                            "shell.log")
        try:
            with open(path) as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def test_shown_hidden_and_its_click_brings_the_window_back_to_the_page(self):
        self.start({"index.html": ONE}, "--minimized")
        self.wait_report("show")
        self.assertIn("permission granted", self.reports())
        wait_for(lambda: self.lines("notify"), what="the notification")
        self.assertEqual(self.lines("notify"), ["Lumeno AI|Mission done|The weekly report is ready."])
        id_, icon, actions, entry = self.lines("details")[0].split("|")
        self.assertEqual((icon, actions, entry),
                         ("com.kestrova.ai.desktop", "default,", "com.kestrova.ai.desktop"))
        self.assertEqual(self.desk.windows(), [])  # still hidden

        self.server.send_signal(signal.SIGUSR1)
        wait_for(lambda: self.desk.windows(), what="the window to come back")
        self.wait_report("click")
        self.wait_report("close")  # the desktop took it away after the click
        self.assertEqual(self.reports().count("click"), 1)

    def test_the_desktop_dismissing_it_tells_the_page(self):
        self.start({"index.html": ONE}, "--minimized")
        self.wait_report("show")
        wait_for(lambda: self.lines("details"), what="the notification")
        self.server.send_signal(signal.SIGUSR2)
        self.wait_report("close")
        self.assertNotIn("click", self.reports())
        self.assertEqual(self.desk.windows(), [])

    def test_the_page_closing_it_closes_the_desktops(self):
        self.start({"index.html": CLOSING})
        self.wait_report("closed it")
        wait_for(lambda: self.lines("closed by app"), what="the desktop's notification to close")
        id_ = self.lines("details")[0].split("|")[0]
        self.assertEqual(self.lines("closed by app"), [id_])

    def test_the_engine_started_again_may_notify_too(self):
        self.start({"index.html": ON_PORT})
        wait_for(lambda: self.reports(), what="the first engine's page")
        pid = int(re.search(r"engine started, pid (\d+)", self.shell_log()).group(1))
        os.kill(pid, signal.SIGKILL)  # it ends by itself, as far as the shell knows
        wait_for(lambda: len(self.reports()) == 2, timeout=30, what="the next engine's page")
        port = self.reports()[1].rsplit(" ", 1)[1]
        self.assertEqual(self.reports()[1], f"permission granted on {port}")
        wait_for(lambda: len(self.lines("notify")) == 2, what="its notification")
        self.assertEqual(self.lines("notify")[1], f"Lumeno AI|On {port}|")

    def test_a_burst_shows_a_few_and_its_newest_and_says_so(self):
        self.start({"index.html": BURST})
        self.wait_report("sent")
        wait_for(lambda: "Lumeno AI|n199|burst" in self.lines("notify"), timeout=30,
                 what="the newest of the burst")
        wait_for(lambda: "page notifications: 196 of a burst dropped, the newest shown" in self.shell_log(),
                 what="the burst in shell.log")
        time.sleep(1)  # what a late one would need to arrive
        self.assertEqual(self.lines("notify"), ["Lumeno AI|n0|burst", "Lumeno AI|n1|burst",
                                                "Lumeno AI|n2|burst", "Lumeno AI|n199|burst"])
        self.assertEqual(self.shell_log().count("of a burst dropped"), 1)

    def test_a_frame_of_another_origin_is_refused(self):
        self.start({"index.html": WITH_FRAME})
        self.wait_report("top permission granted")
        self.wait_report("frame permission default")
        x, y, _, _ = self.window_region()
        self.desk.click(x + 300, y + 300)  # in the frame
        wait_for(lambda: any(r.startswith("frame asked ") for r in self.reports()),
                 what="the frame's answer")
        self.assertIn("frame asked denied, now default", self.reports())
        time.sleep(1)  # what its notification would need to arrive
        self.assertEqual(self.lines("notify"), [])


if __name__ == "__main__":
    unittest.main()
