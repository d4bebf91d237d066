"""Other programs on this machine get nothing from the engine's pages: no
image, script, style sheet, fetch, WebSocket, beacon or frame of the page
reaches a listener on another port or local address, by whatever name or
address it is written, so none of them receives the engine's session cookie.
The engine's own port keeps working, and only the engine's origin puts a save
dialog in front of the user."""
import json
import socket
import threading
import unittest
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from harness import wait_for
from page_case import PageCase


class Listener:
    """Another program's server on a local address: notes every request it
    gets (a WebSocket's opening request too) with the cookies it carried,
    and answers each as a page that tries to download files unasked."""

    def __init__(self, test, address, port=0):
        self.requests = []
        listener = self
        family = socket.AF_INET6 if ":" in address else socket.AF_INET

        class Server(ThreadingHTTPServer):
            address_family = family

        class Handler(BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def note(self):
                listener.requests.append((self.command, self.path, self.headers.get("Cookie")))

            def do_GET(self):
                self.note()
                if self.path.startswith("/attachment"):
                    return self.answer(b"unasked", "application/octet-stream",
                                       [("Content-Disposition", 'attachment; filename="unasked.bin"')])
                self.answer(DOWNLOADER.encode(), "text/html; charset=utf-8")

            def do_POST(self):
                self.note()
                self.answer(b"", "text/plain")

            def answer(self, body, kind, headers=()):
                self.send_response(200)
                self.send_header("Content-Type", kind)
                for name, value in headers:
                    self.send_header(name, value)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

        self.server = Server((address, port), Handler)
        self.server.daemon_threads = True
        self.port = self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        test.addCleanup(self.server.server_close)
        test.addCleanup(self.server.shutdown)


# What a page of another listener does once in a frame: downloads, no click.
DOWNLOADER = """<!DOCTYPE html><title>downloads</title><script>
for (let i = 0; i < 5; i++) {
  const a = document.createElement("a");
  a.href = URL.createObjectURL(new Blob(["unasked " + i]));
  a.download = "unasked-" + i + ".txt";
  document.documentElement.appendChild(a);
  a.click();
}
</script>"""

# Every kind of request a page makes to `base`; each one that settles (loads,
# fails or is refused) is counted, and once all have, the page says so.
PAGE = """<!DOCTYPE html><html><head><meta charset="utf-8"><title>t</title></head>
<body><p>Listeners</p><script>
"use strict";
const bases = BASES;
const pending = new Set();
function waiting(what) {
  pending.add(what);
  return () => {
    pending.delete(what);
    if (pending.size === 0) navigator.sendBeacon("/report", "settled");
  };
}
function element(tag, what, attributes) {
  const e = document.createElement(tag);
  e.onload = e.onerror = waiting(what);
  Object.assign(e, attributes);
  document.body.appendChild(e);
}
for (const base of bases) {
  element("img", base + " image", {src: base + "/image.png"});
  element("script", base + " script", {src: base + "/script.js"});
  element("link", base + " style", {rel: "stylesheet", href: base + "/style.css"});
  // A frame the window refuses fires nothing: it is not waited for.
  document.body.appendChild(Object.assign(document.createElement("iframe"), {src: base + "/frame"}));
  const fetched = waiting(base + " fetch");
  fetch(base + "/fetch", {credentials: "include", mode: "no-cors"}).then(fetched, fetched);
  const xhr = new XMLHttpRequest();
  xhr.open("GET", base + "/xhr");
  xhr.withCredentials = true;
  xhr.onloadend = waiting(base + " xhr");
  xhr.send();
  const closed = waiting(base + " socket");
  try {
    const socket = new WebSocket(base.replace(/^http/, "ws") + "/socket");
    socket.onclose = socket.onerror = closed;
  } catch (e) { closed(); }
  navigator.sendBeacon(base + "/beacon", "x");
}
// What has not settled yet, should a request never end.
setInterval(() => navigator.sendBeacon("/report", "waiting for " + [...pending].join(", ")), 5000);
// The engine's own port still answers, with its cookie.
fetch("/index.html", {credentials: "include"}).then(
    r => navigator.sendBeacon("/report", "own " + r.status),
    () => navigator.sendBeacon("/report", "own failed"));
</script></body></html>"""


class LocalListeners(PageCase):
    def test_no_request_of_the_engines_pages_reaches_another_local_listener(self):
        # 127.0.0.1, 127.0.0.2 and ::1 on ports of their own, and every other
        # spelling of a local address at the first one's port.
        first = Listener(self, "127.0.0.1")
        listeners = [first, Listener(self, "127.0.0.2")]
        try:
            listeners.append(Listener(self, "::1", first.port))
        except OSError:
            pass  # no IPv6 loopback here: localhost is 127.0.0.1 alone
        port = first.port
        bases = [f"http://127.0.0.1:{port}", f"http://localhost:{port}", f"http://127.1:{port}",
                 f"http://2130706433:{port}", f"http://0.0.0.0:{port}", f"http://0:{port}",
                 f"http://[::ffff:127.0.0.1]:{port}", f"http://127.0.0.2:{listeners[1].port}",
                 f"http://a.localhost:{port}"]
        if len(listeners) == 3:
            bases.append(f"http://[::1]:{port}")
        self.start({"index.html": PAGE.replace("BASES", json.dumps(bases))})
        try:
            self.wait_report("settled", timeout=60)
        except AssertionError:
            raise AssertionError("\n".join(self.reports())) from None
        self.wait_report("own 200")
        for listener in listeners:
            self.assertEqual(listener.requests, [], f"a listener at port {listener.port}")

    def test_only_the_engines_origin_opens_a_save_dialog(self):
        other = Listener(self, "127.0.0.2")
        # Five scripted downloads from a frame of no origin of the engine's,
        # and three attachment frames of another listener, with no click;
        # then one of the engine's own.
        self.start({"index.html": f"""<!DOCTYPE html><title>t</title><p>Frames</p><script>
            addEventListener("message", () => {{
              for (let i = 0; i < 3; i++) {{
                const f = document.createElement("iframe");
                f.src = "http://127.0.0.2:{other.port}/attachment?" + i;
                document.body.appendChild(f);
              }}
              const a = document.createElement("a");
              a.href = "/attachment";
              document.body.appendChild(a);
              a.click();
              navigator.sendBeacon("/report", "asked");
            }});
            const f = document.createElement("iframe");
            f.src = "data:text/html," + encodeURIComponent(`<script>${{`
              for (let i = 0; i < 5; i++) {{
                const a = document.createElement("a");
                a.href = URL.createObjectURL(new Blob(["unasked " + i]));
                a.download = "unasked-" + i + ".txt";
                document.documentElement.appendChild(a);
                a.click();
              }}
              parent.postMessage("done", "*");`}}<\/script>`);
            document.body.appendChild(f);
            </script>"""})
        self.wait_report("asked")
        dialogs = wait_for(lambda: self.desk.windows(name="^Save File$"), what="a save dialog")
        # The first dialog is the engine's download's, and the only one: its
        # name field (its base name selected, which OCR cannot read, until the
        # cursor moves to the end) says whose.
        g = self.desk.geometry(dialogs[0])
        self.desk.run(["xdotool", "mousemove", g["Absolute upper-left X"], g["Absolute upper-left Y"],
                       "mousemove_relative", "40", "40"], check=True)
        self.desk.key("End")
        screen = (0, 0, 1920, 1080)
        wait_for(lambda: "notes.txt" in self.desk.text(*screen), timeout=20, interval=0.5,
                 what="the engine's file named in the dialog")
        self.assertEqual(len(self.desk.windows(name="^Save File$")), 1)
        self.assertEqual(other.requests, [])


if __name__ == "__main__":
    unittest.main()
