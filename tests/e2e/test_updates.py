"""Updates from the tray against a real release host: an HTTPS server on
127.0.0.1 with a CA made at test time, packages signed by the real minisign.

The shell here is the build made for a private release host on 127.0.0.1
(endpoint, development key and CA file are its build settings)."""
import base64
import glob
import http.server
import json
import os
import platform
import re
import select
import shutil
import ssl
import subprocess
import tempfile
import threading
import time
import unittest

from harness import Desktop, wait_for

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = os.path.join(HERE, "..", "..", "build")
UPDATE_SHELL = os.environ.get("TAMRI_E2E_UPDATE_SHELL") or os.path.join(BUILD, "e2e-bin", "tamri-desktop-e2e")
UPDATE_DIR = os.environ.get("TAMRI_E2E_UPDATE_DIR") or os.path.join(BUILD, "e2e-updates")
PORT = int(os.environ.get("TAMRI_E2E_UPDATE_PORT") or 47871)  # the port in that build's endpoint
MENU_REGION = (1300, 0, 620, 260)  # the menu opens below the icon, top right
TITLE = "^Lumeno AI update$"


def squeeze(text):
    """Text for comparing with OCR output: no white space, and the letters OCR
    confuses (I, l, |, 1) made one."""
    return re.sub(r"[Il|1]", "l", re.sub(r"\s+", "", text))


def run(*argv):
    subprocess.run(argv, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   stdin=subprocess.DEVNULL)


class ReleaseHost:
    """Serves one manifest, then "no update" (204), and packages by path.
    Records every request as (path, Accept). A held package stops after its
    first half until its event is set (or for five minutes); a client that
    hangs up meanwhile is noted in `hung_up`, by path."""

    def __init__(self, folder, port=PORT, ca_path=None, key="ec"):
        """`ca_path`: where the shell under test reads its extra trust
        anchors (default: the e2e build's CA file); `key`: "ec" (P-256) or
        "rsa" for the CA's and the server's keys."""
        self.folder = folder
        self.key_type = key
        self.port = port
        self.ca_path = ca_path or os.path.join(UPDATE_DIR, "ca.pem")
        self.manifest = None
        self.files = {}
        self.held = {}
        self.hung_up = []
        self.requests = []
        self._make_certificates()
        host = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                host.requests.append((self.path, self.headers.get("Accept")))
                if self.path == "/latest.json":
                    body, host.manifest = host.manifest, None
                    if body is None:
                        self.send_response(204)
                        self.end_headers()
                        return
                    self._send(200, "application/json", json.dumps(body).encode())
                elif self.path in host.held:
                    self._send_held(host.files[self.path], host.held[self.path])
                elif self.path in host.files:
                    self._send(200, "application/octet-stream", host.files[self.path])
                else:
                    self._send(404, "text/plain", b"not found")

            def _send(self, status, content_type, body):
                self.send_response(status)
                self.send_header("Content-Type", content_type)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def _send_held(self, body, release):
                self.send_response(200)
                self.send_header("Content-Type", "application/octet-stream")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                half = len(body) // 2
                self.wfile.write(body[:half])
                self.wfile.flush()
                self.close_connection = True
                deadline = time.monotonic() + 300
                while not release.wait(0.1):
                    if self._client_gone():
                        host.hung_up.append(self.path)
                        return
                    if time.monotonic() > deadline:
                        return
                try:
                    self.wfile.write(body[half:])
                except OSError:
                    pass  # the client has gone

            def _client_gone(self):
                """The client closed the connection: it asks nothing more of
                it, so anything to read is its end."""
                if not select.select([self.connection], [], [], 0)[0]:
                    return False
                try:
                    return self.connection.recv(1) == b""
                except (OSError, ssl.SSLError):
                    return True

            def log_message(self, *args):
                pass

        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(self.cert, self.key)
        # Another build folder's run may hold the port for a while.
        self.server = wait_for(lambda: self._bind(Handler), timeout=300, interval=1, what=f"port {port}")
        self.server.socket = context.wrap_socket(self.server.socket, server_side=True)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def _bind(self, handler):
        try:
            return http.server.ThreadingHTTPServer(("127.0.0.1", self.port), handler)
        except OSError:
            return None

    def _make_certificates(self):
        d = self.folder
        if self.key_type == "rsa":
            keys = ["-newkey", "rsa:2048", "-nodes"]
        else:
            keys = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
        run("openssl", "req", "-x509", *keys, "-keyout", f"{d}/ca.key", "-out", f"{d}/ca.pem", "-days", "2",
            "-subj", "/CN=tamri-e2e-release-ca", "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign")
        run("openssl", "req", *keys, "-keyout", f"{d}/server.key", "-out", f"{d}/server.csr", "-subj", "/CN=127.0.0.1")
        # Wine's certificate check compares a host only with the DNS names of
        # a certificate, never with its IP addresses: the address is both here.
        with open(f"{d}/ext.cnf", "w") as f:
            f.write("basicConstraints=CA:FALSE\nkeyUsage=digitalSignature\n"
                    "extendedKeyUsage=serverAuth\nsubjectAltName=IP:127.0.0.1,DNS:127.0.0.1\n")
        run("openssl", "x509", "-req", "-in", f"{d}/server.csr", "-CA", f"{d}/ca.pem", "-CAkey", f"{d}/ca.key",
            "-CAcreateserial", "-days", "2", "-extfile", f"{d}/ext.cnf", "-out", f"{d}/server.pem")
        self.cert, self.key = f"{d}/server.pem", f"{d}/server.key"
        # The shell trusts the CA at the path it was built with.
        staged = self.ca_path + ".new"
        with open(f"{d}/ca.pem", "rb") as src, open(staged, "wb") as dst:
            dst.write(src.read())
        os.replace(staged, self.ca_path)

    def url(self, path):
        return f"https://127.0.0.1:{self.port}{path}"

    def hold(self, path):
        """Holds the package at `path` half-way; set the event to send the rest."""
        self.held[path] = threading.Event()
        return self.held[path]

    def stop(self):
        for release in self.held.values():
            release.set()
        self.server.shutdown()
        self.server.server_close()
        self.thread.join()


def sign(package, secret_key, trusted_comment):
    """The base64 of the minisign signature file, as a manifest carries it."""
    run("minisign", "-S", "-s", secret_key, "-m", package, "-x", package + ".minisig", "-t", trusted_comment)
    with open(package + ".minisig", "rb") as f:
        return base64.b64encode(f.read()).decode()


class Updates(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="tamri-e2e-release-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.host = ReleaseHost(self.folder)
        self.addCleanup(self.host.stop)
        self.desk = Desktop()
        self.addCleanup(self.desk.close)
        self.desk.start_tray_host()
        self.shell = self.desk.start_shell("--minimized", program=UPDATE_SHELL,
                                           extra_env={"TMPDIR": self.folder})
        self.icon = wait_for(self.desk.tray_icon, timeout=60, what="the tray icon")
        self.desk.wait_for_handoff(self.shell, what="the hand-off")

    def windows_package(self, name, secret_key, size=532):
        """A Windows installer (as far as its first bytes tell) of `size`
        bytes, signed for 0.2.0."""
        path = os.path.join(self.folder, name)
        tail = b"lumeno e2e installer"
        package = b"MZ" + bytes(size - 2 - len(tail)) + tail
        with open(path, "wb") as f:
            f.write(package)
        self.host.files["/" + name] = package
        return sign(path, secret_key, "version:0.2.0")

    def check_for_updates(self):
        def check_item():
            words = self.desk.read_text(*MENU_REGION)
            return next(((x, y) for w, x, y in words if w == "Check"), None)
        self.desk.click(*self.icon, button=3)
        self.desk.click(*wait_for(check_item, timeout=30, what="the menu"))

    def dialog(self, expected, timeout=90):
        """The update dialog once its text holds `expected`: (window, text, words)."""
        def shown():
            for window in self.desk.windows(TITLE):
                words = self.desk.window_words(window)
                if words is None:
                    continue  # closed since it was listed (the download's progress window)
                text = " ".join(w for w, _, _ in words)
                if squeeze(expected) in squeeze(text):
                    return window, text, words
            return None
        return wait_for(shown, timeout=timeout, interval=0.5, what=f"a dialog saying {expected!r}")

    def offer_and_install(self, manifest):
        self.host.manifest = manifest
        self.check_for_updates()
        _, text, words = self.dialog("Lumeno AI 0.2.0 is available (you have 0.1.0).")
        self.assertIn(squeeze("Install and restart"), squeeze(text))
        self.assertIn("Later", text)
        # The message asks "Install it now?"; the button is the lowest "Install".
        install = max(((x, y) for w, x, y in words if w == "Install"), key=lambda p: p[1])
        self.desk.click(*install)

    def assert_shell_runs_on_after(self, reason, timeout=90):
        window, _, words = self.dialog("The update could not be installed: " + reason, timeout=timeout)
        # The one update window: the download's progress window has gone.
        self.assertEqual(self.desk.windows(TITLE), [window])
        self.assertIsNone(self.shell.poll(), Desktop.output(self.shell))
        self.desk.click(*next((x, y) for w, x, y in words if w == "OK"))
        wait_for(lambda: window not in self.desk.windows(TITLE), timeout=30, what="the dialog to close")
        self.assertIsNone(self.shell.poll(), Desktop.output(self.shell))

    def skip_file(self):
        return os.path.join(self.desk.env["XDG_DATA_HOME"], "com.kestrova.ai.desktop", "skipped-version")

    def word(self, words, wanted):
        return next((x, y) for w, x, y in words if squeeze(w) == squeeze(wanted))

    def close_with_later(self, window, words):
        self.desk.click(*self.word(words, "Later"))
        wait_for(lambda: window not in self.desk.windows(TITLE), timeout=30, what="the dialog to close")

    def test_release_notes_unfold_below_the_offer_as_plain_text(self):
        self.host.manifest = {
            "version": "0.2.0", "url": self.host.url("/none"), "signature": "unused",
            # Markup is shown as it is written; the bell and the CR go.
            "notes": "Faster <b>start</b>\r\n\u0007Fewer crashes",
        }
        self.check_for_updates()
        window, text, words = self.dialog("Lumeno AI 0.2.0 is available (you have 0.1.0).")
        self.assertIn(squeeze("Release notes"), squeeze(text))
        self.assertNotIn("Fewer", text)  # folded until asked for
        self.assertNotIn("remind", text)  # asked from the menu: no check box
        self.desk.click(*self.word(words, "Release"))
        _, text, words = self.dialog("Fewer crashes", timeout=30)
        self.assertIn(squeeze("Faster <b>start</b>"), squeeze(text))
        # The notes sit below the offer's text, on lines of their own.
        lines = {}
        for w, _, y in words:
            lines[w] = min(y, lines.get(w, y))
        self.assertLess(lines["Install"], lines["Faster"])
        self.assertLess(lines["Faster"], lines["Fewer"])
        self.close_with_later(window, words)

    def test_a_skipped_version_is_left_out_of_background_checks_until_asked_for(self):
        manifest = {"version": "0.2.0", "url": self.host.url("/none"), "signature": "unused"}
        # The first background check comes a minute after the start.
        self.host.manifest = dict(manifest)
        window, _, words = self.dialog("remind me about this version", timeout=150)
        self.desk.click(*self.word(words, "remind"))
        self.close_with_later(window, words)
        wait_for(lambda: os.path.exists(self.skip_file()), what="the skipped version to be kept")
        with open(self.skip_file()) as f:
            self.assertEqual(f.read().strip(), "0.2.0")

        # Started again, the shell's background check asks and keeps quiet.
        self.shell.terminate()
        self.assertEqual(self.shell.wait(timeout=60), 0)
        asked = len(self.host.requests)
        self.shell = self.desk.start_shell("--minimized", program=UPDATE_SHELL, extra_env={"TMPDIR": self.folder})
        self.icon = wait_for(self.desk.tray_icon, timeout=60, what="the tray icon")
        self.desk.wait_for_handoff(self.shell, what="the hand-off")
        self.host.manifest = dict(manifest)
        wait_for(lambda: len(self.host.requests) > asked, timeout=150, what="the background check")
        self.assertIsNone(self.host.manifest, "the background check took the manifest")

        # The menu offers it all the same, the only offer on the screen;
        # accepting clears the skip, then the install fails here.
        self.host.manifest = dict(manifest)
        self.check_for_updates()
        window, text, words = self.dialog("Lumeno AI 0.2.0 is available (you have 0.1.0).")
        self.assertNotIn("remind", text)
        self.assertEqual(self.desk.windows(TITLE), [window])
        install = max(((x, y) for w, x, y in words if w == "Install"), key=lambda p: p[1])
        self.desk.click(*install)
        self.dialog("The update could not be installed:")
        self.assertFalse(os.path.exists(self.skip_file()))

    def test_no_newer_release_says_so(self):
        self.host.manifest = {"version": "0.1.0", "url": self.host.url("/none"), "signature": "unused"}
        self.check_for_updates()
        self.dialog("You have the latest version (0.1.0).")
        self.assertEqual([p for p, _ in self.host.requests], ["/latest.json"])
        self.assertIsNone(self.shell.poll())

    def test_accepted_offer_downloads_and_verifies_then_the_launcher_refuses_a_windows_installer(self):
        secret = os.path.join(UPDATE_DIR, "release.key")
        signature = self.windows_package("Lumeno-AI_0.2.0_x64-setup.exe", secret)
        self.offer_and_install({
            "version": "0.2.0", "notes": "e2e",
            "platforms": {f"linux-{platform.machine()}": {
                "url": self.host.url("/Lumeno-AI_0.2.0_x64-setup.exe"), "signature": signature}},
        })
        # Verification passed: only then does the launcher get to refuse.
        self.assert_shell_runs_on_after("Windows installers cannot run on this platform")
        self.assertIn(("/Lumeno-AI_0.2.0_x64-setup.exe", "application/octet-stream"), self.host.requests)

    def offer_held_package(self):
        """Offers a 1 MB package that the host holds half-way; accepts it and
        returns the progress window, its words, and the event that sends the
        rest."""
        signature = self.windows_package("held-setup.exe", os.path.join(UPDATE_DIR, "release.key"),
                                         size=1_000_000)
        release = self.host.hold("/held-setup.exe")
        self.offer_and_install({"version": "0.2.0", "url": self.host.url("/held-setup.exe"),
                                "signature": signature})
        # Half of it has arrived; the window says how much of how much.
        window, text, words = self.dialog("0.5 MB of 1.0 MB")
        self.assertIn(squeeze("Downloading Lumeno AI 0.2.0"), squeeze(text))
        self.assertIn("Cancel", [w for w, _, _ in words])
        return window, words, release

    def updater_folders(self):
        return glob.glob(os.path.join(self.folder, "Lumeno AI-0.2.0-updater-*"))

    def test_the_download_shows_its_progress_then_verification_goes_on(self):
        window, _, release = self.offer_held_package()
        # The window leaves no one waiting: the tray menu still opens.
        self.desk.click(*self.icon, button=3)
        wait_for(lambda: any(w == "Check" for w, _, _ in self.desk.read_text(*MENU_REGION)),
                 timeout=30, what="the menu while the download runs")
        self.desk.key("Escape")
        release.set()
        # The whole package arrived and verified: only then does the launcher refuse.
        self.assert_shell_runs_on_after("Windows installers cannot run on this platform")

    def test_cancel_stops_the_download_leaves_nothing_and_the_shell_goes_on(self):
        window, words, release = self.offer_held_package()
        self.desk.click(*next((x, y) for w, x, y in words if w == "Cancel"))
        wait_for(lambda: window not in self.desk.windows(TITLE), timeout=30, what="the window to close")
        # The transfer ends with the window: the host sees the client go.
        wait_for(lambda: "/held-setup.exe" in self.host.hung_up, timeout=10, what="the download to end")
        release.set()
        # No second dialog: a failure would be reported at once.
        with self.assertRaises(AssertionError):
            wait_for(lambda: self.desk.windows(TITLE) or None, timeout=5, what="any update dialog")
        self.assertEqual(self.updater_folders(), [])
        self.assertIsNone(self.shell.poll(), Desktop.output(self.shell))
        # The program goes on as before: the next check asks afresh.
        self.check_for_updates()
        self.dialog("You have the latest version (0.1.0).")

    def test_a_stalled_download_still_ends_in_the_failure_message(self):
        self.offer_held_package()  # and never sent the rest
        self.assert_shell_runs_on_after("the transfer from 127.0.0.1 stalled", timeout=180)
        self.assertEqual(self.updater_folders(), [])

    def test_a_package_signed_with_another_key_is_refused(self):
        other = os.path.join(self.folder, "other.key")
        run("minisign", "-G", "-f", "-W", "-p", os.path.join(self.folder, "other.pub"), "-s", other)
        signature = self.windows_package("other-setup.exe", other)
        self.offer_and_install({"version": "0.2.0", "url": self.host.url("/other-setup.exe"),
                                "signature": signature})
        self.assert_shell_runs_on_after("The signature was created with a different key than the one provided")
        self.assertIn(("/other-setup.exe", "application/octet-stream"), self.host.requests)


if __name__ == "__main__":
    unittest.main()
