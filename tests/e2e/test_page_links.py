"""Links, frames and new-window requests on the engine's page: addresses
elsewhere go to the user's default programs, the engine's own stay in the
one window, embedded frames load in their frame, and the window is never
left stranded on an error page."""
import socket
import time
import unittest

from harness import Desktop, wait_for
from page_case import PageCase

STYLE = "<style>body{background:#fff;color:#000;font:32px sans-serif;margin:40px}" \
        "a,button{font:32px sans-serif;display:block;margin:18px 0}</style>"


def page(body):
    return f'<!DOCTYPE html><html><head><meta charset="utf-8"><title>t</title>{STYLE}</head><body>{body}</body></html>'


class Links(PageCase):
    def setUp(self):
        super().setUp()
        for scheme in ("http", "https", "mailto", "foo"):
            self.default_handler(scheme)

    def shows(self, word, looks=3):
        """Whether OCR reads `word` in the window in any of a few looks."""
        for _ in range(looks):
            if word in self.desk.text(*self.region):
                return True
            time.sleep(0.5)
        return False

    def click_word(self, word):
        self.desk.click(*self.find_word(self.region, word))

    def test_embedded_frames_load_in_their_frame_and_open_nothing(self):
        frames = "".join(f'<iframe src="{src}"></iframe>' for src in (
            "https://example.com/embed", "http://ads.example/frame", "mailto:a@example.com", "foo:frame"))
        self.start({"index.html": page("<p>Frames</p>" + frames + """<script>
            const late = document.createElement("iframe");
            late.src = "https://example.com/late";
            document.body.appendChild(late);
            late.onload = late.onerror = () => navigator.sendBeacon("/report", "late frame");
            window.addEventListener("load", () => navigator.sendBeacon("/report", "loaded"));
            </script>""")})
        self.region = self.window_region()
        self.wait_report("loaded")
        time.sleep(3)
        self.assertEqual(self.opened(), [])
        self.assertTrue(self.shows("Frames"))

    def test_new_window_requests_follow_the_policy_in_the_one_window(self):
        self.start({
            "index.html": page('<a href="https://example.com/blank" target="_blank">Blank</a>'
                               '<button onclick="window.open(\'https://example.com/popup\')">Popup</button>'
                               '<a href="/second.html" target="_blank">Second</a>'),
            "second.html": page("<p>Arrived</p>"),
        })
        self.region = self.window_region()
        self.click_word("Blank")
        wait_for(lambda: self.opened() == ["https://example.com/blank"], what="the link in the browser")
        self.click_word("Popup")
        wait_for(lambda: self.opened()[-1:] == ["https://example.com/popup"], what="the popup in the browser")
        self.click_word("Second")
        self.find_word(self.region, "Arrived")
        self.assertEqual(len(self.desk.windows(name=".")), 1)

    def test_a_scheme_the_web_view_cannot_show_keeps_the_page_and_goes_to_its_handler(self):
        self.start({"index.html": page('<a href="foo:meeting-42">Meeting</a><a href="tel:+3592">Phone</a>')})
        self.region = self.window_region()
        self.click_word("Meeting")
        wait_for(lambda: self.opened() == ["foo:meeting-42"], what="the scheme's handler")
        self.click_word("Phone")  # no program for it: nothing happens
        time.sleep(2)
        self.assertTrue(self.shows("Meeting"))
        self.assertEqual(self.opened(), ["foo:meeting-42"])

    def test_a_second_start_brings_the_engine_back_from_an_error_page(self):
        with socket.socket() as s:  # a port nothing listens on
            s.bind(("127.0.0.1", 0))
            port = s.getsockname()[1]
        shell = self.start({"index.html": page(f'<a href="http://127.0.0.1:{port}/">Broken</a>')})
        self.region = self.window_region()
        self.click_word("Broken")
        wait_for(lambda: "connect" in self.desk.text(*self.region), timeout=30, interval=0.5,
                 what="the error page")
        second = self.desk.start_shell(engine=None)
        self.assertEqual(second.wait(timeout=30), 0)
        self.find_word(self.region, "Broken")
        self.assertIsNone(shell.poll())
        self.assertEqual(Desktop.output(shell).count("token accepted"), 2)


if __name__ == "__main__":
    unittest.main()
