#!/usr/bin/python3
"""Engine stand-in for bench/hidden_page.py: listens at once, sends the
window's entry request on to a page that keeps busy the way a live
interface does (a spinner, an animation-frame loop, a 100 ms timer) and
notes the instant that page was asked for."""
import http.server
import os
import time

PAGE = b"""<!doctype html><meta charset=utf-8><title>Busy</title>
<style>
  body { background: #101826; color: #eef4ff; font: 14px sans-serif; }
  .spin { width: 48px; height: 48px; border: 4px solid #334; border-top-color: #67e8f9;
          border-radius: 50%; animation: r 0.8s linear infinite; }
  @keyframes r { to { transform: rotate(360deg); } }
</style>
<div class=spin></div><p id=frames></p><p id=ticks></p>
<script>
  let frames = 0, ticks = 0;
  (function loop() { frames++; document.getElementById("frames").textContent = frames; requestAnimationFrame(loop); })();
  setInterval(() => { ticks++; document.getElementById("ticks").textContent = ticks; }, 100);
</script>
"""


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if self.path.startswith("/desktop/enter?"):
            self.send_response(302)
            self.send_header("Location", "/busy")
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if self.path == "/busy":
            with open(os.environ["TAMRI_BENCH_ENTRY"], "w") as f:
                f.write(f"{time.time():.6f}\n")
            body = PAGE
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
        else:
            body = b""
            self.send_response(404)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


http.server.ThreadingHTTPServer(("127.0.0.1", int(os.environ["TAMRI_PORT"])), Handler).serve_forever()
