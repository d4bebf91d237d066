"""Links, frames and new-window requests on the engine's page: addresses
elsewhere go to the user's default programs when the user asks for them, the
engine's own stay in the one window, embedded frames load in their frame,
other programs on this machine get nothing from the engine's pages, and the
window is never left stranded on an error page."""
import threading
import time
import unittest
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from harness import Desktop, wait_for
from page_case import PageCase

STYLE = "<style>body{background:#fff;color:#000;font:32px sans-serif;margin:40px}" \
        "a,button{font:32px sans-serif;display:block;margin:18px 0}</style>"


def page(body):
    return f'<!DOCTYPE html><html><head><meta charset="utf-8"><title>t</title>{STYLE}</head><body>{body}</body></html>'


class LocalProgram:
    """Another program's web server on this machine (127.0.0.1, a port of its
    own): notes every request it gets, with the cookies it carried."""

    def __init__(self, test):
        self.requests = []
        program = self

        class Handler(BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                program.requests.append((self.path, self.headers.get("Cookie")))
                body = b"<!DOCTYPE html><title>elsewhere</title><p>Elsewhere</p>"
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

        self.server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        self.port = self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        test.addCleanup(self.server.server_close)
        test.addCleanup(self.server.shutdown)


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

    def test_another_local_program_gets_nothing_and_a_click_takes_it_to_the_browser(self):
        other = LocalProgram(self)
        there = f"http://127.0.0.1:{other.port}"
        self.start({"index.html": page(
            f'<a href="{there}/click">Local</a>'
            f'<iframe src="{there}/frame"></iframe>'
            f'<iframe src="/redirect?to={there}/redirected"></iframe>'
            """<script>
            window.addEventListener("load", () => setTimeout(() => {
              location.href = "THERE/script";
              navigator.sendBeacon("/report", "navigating");
              setTimeout(() => navigator.sendBeacon("/report", "still here"), 2000);
            }, 300));
            </script>""".replace("THERE", there))})
        self.region = self.window_region()
        self.wait_report("navigating")
        time.sleep(2.5)
        self.assertEqual(other.requests, [])
        self.assertIn("still here", self.reports())
        self.click_word("Local")
        wait_for(lambda: self.opened() == [f"{there}/click"], what="the link in the browser")
        self.assertTrue(self.shows("Local"))
        self.assertEqual(other.requests, [])

    def test_only_the_user_starts_the_browser(self):
        other = LocalProgram(self)
        away = f"http://localhost:{other.port}"
        self.start({"index.html": page(
            f"""<button onclick="location.href = '{away}/docs'">Docs</button>
            <button onclick="const f = document.createElement('iframe'); f.src = '{away}/embedded';
                             document.body.appendChild(f);
                             navigator.sendBeacon('/report', 'embedded')">Embed</button><script>
            let tries = 0;
            const again = setInterval(() => {{
              location.href = "{away}/away?" + tries;
              window.open("https://example.com/popup?" + tries);
              if (++tries === 5) {{ clearInterval(again); navigator.sendBeacon("/report", "tried"); }}
            }}, 300);
            </script>""")})
        self.region = self.window_region()
        self.wait_report("tried")
        time.sleep(1)
        self.assertEqual(self.opened(), [])
        # Another program on this machine, by its name too: no navigation of
        # the page's reaches it, nor a frame the page adds on the user's click,
        # which goes to the browser as the user's click would.
        self.click_word("Embed")
        self.wait_report("embedded")
        wait_for(lambda: self.opened() == [f"{away}/embedded"], what="the frame's address in the browser")
        self.assertEqual(other.requests, [])
        self.click_word("Docs")  # the page's own script, on the user's click
        wait_for(lambda: self.opened()[-1:] == [f"{away}/docs"], what="the button's address in the browser")
        self.assertEqual(other.requests, [])
        self.assertTrue(self.shows("Docs"))

    def test_the_engines_page_never_puts_the_window_on_our_pages(self):
        # Each spelling of our pages' addresses, by a click and by a script:
        # the window stays on the engine's page (our pages are shown only by
        # the shell) or gets "not found" (no page of ours has that address),
        # and never shows the splash or the recovery page, which nothing
        # would move on from.
        variants = {"Escaped": ("tamri://desktop.invalid/%69ndex.html", "not found"),
                    "Port": ("tamri://desktop.invalid:80/index.html", "not found"),
                    "Recovery": ("tamri://desktop.invalid/recovery.html", "stays"),
                    "Splash": ("tamri://desktop.invalid/index.html", "stays")}
        links = "".join(
            f'<a href="{address}" onclick="went(\'{word}\')">{word}</a>' for word, (address, _) in variants.items())
        scripts = "".join(f'<a href="/script-{word}.html">Script{word}</a>' for word in variants)
        # Each step tells that it happened, and the page that is still there
        # a moment later tells so too.
        went = """<script>
            function went(word) {
              navigator.sendBeacon("/report", "went " + word);
              setTimeout(() => navigator.sendBeacon("/report", "still here " + word), 1500);
            }
            navigator.sendBeacon("/report", "shown " + location.pathname);
            </script>"""
        pages = {"index.html": page(went + links + scripts)}
        for word, (address, _) in variants.items():
            pages[f"script-{word}.html"] = page(went + f"""<p>Scripted</p><script>
                setTimeout(() => {{ went("by script {word}"); location.href = "{address}"; }}, 300);
                setTimeout(() => {{ location.href = "/"; }}, 2500);
                </script>""")
        shell = self.start(pages)
        self.region = self.window_region()
        self.wait_report("shown /")
        starts = 1

        def outcome(step):
            def seen():
                if f"still here {step}" in self.reports():
                    return "stays"
                text = self.desk.text(*self.region)
                for shown in ("not found", "starting", "stopped working"):
                    if shown in text:
                        return shown
                return None
            return wait_for(seen, timeout=30, interval=0.5, what=f"where {step} leads")

        for word, (_, expected) in variants.items():
            for how in ("click", "script"):
                step = word if how == "click" else f"by script {word}"
                shown_before = self.reports().count("shown /")
                self.click_word(word if how == "click" else "Script" + word)
                self.wait_report(f"went {step}")
                self.assertEqual(outcome(step), expected, step)
                if expected == "not found":
                    # A second start brings the engine's page back.
                    second = self.desk.start_shell(engine=None)
                    self.assertEqual(second.wait(timeout=30), 0)
                    starts += 1
                if how == "script" or expected != "stays":
                    wait_for(lambda: self.reports().count("shown /") > shown_before,
                             what="the engine's page again")
        self.assertIsNone(shell.poll())
        self.assertEqual(Desktop.output(shell).count("token accepted"), starts)

    def test_a_second_start_brings_the_engine_back_from_an_error_page(self):
        shell = self.start({"index.html": page('<a href="/hang-up">Broken</a>')})
        self.region = self.window_region()
        self.click_word("Broken")
        wait_for(lambda: "Connection" in self.desk.text(*self.region), timeout=30, interval=0.5,
                 what="the error page")
        second = self.desk.start_shell(engine=None)
        self.assertEqual(second.wait(timeout=30), 0)
        self.find_word(self.region, "Broken")
        self.assertIsNone(shell.poll())
        self.assertEqual(Desktop.output(shell).count("token accepted"), 2)


if __name__ == "__main__":
    unittest.main()
