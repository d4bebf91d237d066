#!/usr/bin/python3
"""Engine stand-in that serves the pages a test wrote, hostile ones included.

It speaks the engine's side of the hand-off (the token at /desktop/enter for
a session cookie, then a redirect to /), serves the files of the folder
TAMRI_E2E_PAGES ("/" is index.html), redirects /redirect?to=<address> there,
closes the connection unanswered at /hang-up, answers /attachment with
ATTACHMENT as the file "notes.txt" to save, /cut-short with a file "cut.bin"
whose connection closes halfway, /slow with a file "slow.bin" of 8 MiB that
takes about a minute, and appends what pages send to /report to
the file "reports" in TAMRI_E2E_RECORDS, one line each. While the file
TAMRI_E2E_ENTRY_HOLD names exists, it takes the token at /desktop/enter but
holds its answer back (at most 30 s); while the file TAMRI_E2E_LISTEN_HOLD
names exists, it does not listen yet (at most 60 s), so the window stays on
the splash page with no navigation under way. It listens on 127.0.0.1 only
and ends when the shell does.
"""
import hmac
import os
import secrets
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

PORT = int(os.environ["TAMRI_PORT"])
TOKEN = os.environ["TAMRI_DESKTOP_TOKEN"]
PAGES = os.environ["TAMRI_E2E_PAGES"]
REPORTS = os.path.join(os.environ["TAMRI_E2E_RECORDS"], "reports")
SESSION = secrets.token_hex(16)
ATTACHMENT = bytes(range(256)) * 64
SLOW_SIZE = 8 * 1024 * 1024
report_lock = threading.Lock()


def log(line):
    print(f"tamri-engine (test pages): {line}", file=sys.stderr, flush=True)


def watch_parent():
    parent = int(os.environ.get("TAMRI_PARENT_PID", "0"))
    if parent <= 0:
        return
    try:
        fd = os.pidfd_open(parent)
    except OSError:
        os._exit(0)

    def wait():
        import select
        select.select([fd], [], [])
        os._exit(0)

    threading.Thread(target=wait, daemon=True).start()


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def send(self, status, body=b"", content_type="text/html; charset=utf-8", headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.wfile.write(body)

    def report(self, text):
        with report_lock, open(REPORTS, "a") as f:
            f.write(text.replace("\n", " ") + "\n")

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        if url.path == "/desktop/enter":
            token = urllib.parse.parse_qs(url.query).get("token", [""])[0]
            if not hmac.compare_digest(token.encode(), TOKEN.encode()):
                log("GET /desktop/enter: token refused")
                return self.send(403, b"<h1>Not allowed</h1>")
            log("GET /desktop/enter: token accepted")
            hold = os.environ.get("TAMRI_E2E_ENTRY_HOLD", "")
            deadline = time.monotonic() + 30
            while hold and os.path.exists(hold) and time.monotonic() < deadline:
                time.sleep(0.05)
            return self.send(303, headers=[("Location", "/"),
                                           ("Set-Cookie", f"tamri_session={SESSION}; Path=/; HttpOnly; SameSite=Strict")])
        if url.path == "/report":
            self.report(urllib.parse.unquote(url.query))
            return self.send(204)
        if url.path == "/redirect":  # to any address the query names
            target = urllib.parse.parse_qs(url.query).get("to", [""])[0]
            return self.send(302, headers=[("Location", target)])
        if url.path == "/hang-up":  # a load that fails on the engine's own port
            self.close_connection = True
            return
        if url.path == "/attachment":
            return self.send(200, ATTACHMENT, "application/octet-stream",
                             [("Content-Disposition", 'attachment; filename="notes.txt"')])
        if url.path == "/cut-short":  # promises more than it sends
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Disposition", 'attachment; filename="cut.bin"')
            self.send_header("Content-Length", str(4 * len(ATTACHMENT)))
            self.end_headers()
            self.wfile.write(ATTACHMENT)
            self.wfile.flush()
            self.close_connection = True
            return
        if url.path == "/slow":  # long enough to be watched, cancelled or left
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Disposition", 'attachment; filename="slow.bin"')
            self.send_header("Content-Length", str(SLOW_SIZE))
            self.end_headers()
            sent = 0
            try:
                while sent < SLOW_SIZE:
                    piece = min(SLOW_SIZE - sent, 64 * 1024 if sent == 0 else 16 * 1024)
                    self.wfile.write(b"s" * piece)
                    self.wfile.flush()
                    sent += piece
                    time.sleep(0.1)
            except OSError:
                pass  # the download was stopped
            self.close_connection = True
            return
        name = "index.html" if url.path == "/" else url.path.lstrip("/")
        path = os.path.join(PAGES, name)
        if "/" in name or not os.path.isfile(path):
            return self.send(404, b"<h1>Not found</h1>")
        with open(path, "rb") as f:
            self.send(200, f.read())

    def do_POST(self):
        if urllib.parse.urlsplit(self.path).path != "/report":
            return self.send(404)
        length = int(self.headers.get("Content-Length", "0"))
        self.report(self.rfile.read(length).decode(errors="replace"))
        self.send(204)


def main():
    watch_parent()
    # As the development engine does: the splash page is shown meanwhile.
    time.sleep(float(os.environ.get("TAMRI_DEV_START_DELAY", "0")))
    hold = os.environ.get("TAMRI_E2E_LISTEN_HOLD", "")
    deadline = time.monotonic() + 60
    while hold and os.path.exists(hold) and time.monotonic() < deadline:
        time.sleep(0.05)
    server = ThreadingHTTPServer(("127.0.0.1", PORT), Handler)
    server.daemon_threads = True
    log(f"listening on 127.0.0.1:{PORT}")
    server.serve_forever()


if __name__ == "__main__":
    main()
