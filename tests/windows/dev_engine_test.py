"""The development engine cross-built for Windows, run under Wine and spoken
to over HTTP from the host, as the shell's web view would."""

import http.client
import os
import socket
import subprocess
import time
import unittest

WINE_RUN = os.environ["TAMRI_WINE_RUN"]
ENGINE = os.path.join(os.environ["TAMRI_WIN_BIN"], "engine", "tamri-engine.exe")
TOKEN = "ab" * 24


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start(port, **extra):
    env = dict(os.environ, TAMRI_PORT=str(port), TAMRI_DESKTOP_TOKEN=TOKEN, **extra)
    return subprocess.Popen([WINE_RUN, ENGINE], env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True)


def get(port, path, cookie=None):
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    c.request("GET", path, headers={"Cookie": cookie} if cookie else {})
    r = c.getresponse()
    body = r.read().decode()
    c.close()
    return r.status, dict(r.getheaders()), body


class DevEngine(unittest.TestCase):
    def test_trades_the_token_for_a_session_and_serves_its_page_only_with_it(self):
        port = free_port()
        engine = start(port)
        try:
            deadline = time.monotonic() + 120
            while True:
                try:
                    socket.create_connection(("127.0.0.1", port), timeout=1).close()
                    break
                except OSError:
                    self.assertIsNone(engine.poll(), "the engine ended before it listened")
                    self.assertLess(time.monotonic(), deadline)
                    time.sleep(0.2)
            self.assertEqual(get(port, "/desktop/enter?token=" + "cd" * 24)[0], 403)
            self.assertEqual(get(port, "/")[0], 403)
            status, headers, _ = get(port, "/desktop/enter?token=" + TOKEN)
            self.assertEqual(status, 303)
            self.assertEqual(headers["Location"], "/")
            cookie = headers["Set-Cookie"].split(";")[0]
            self.assertTrue(cookie.startswith("tamri_session="))
            self.assertIn("HttpOnly", headers["Set-Cookie"])
            status, _, body = get(port, "/", cookie)
            self.assertEqual(status, 200)
            self.assertIn("Lumeno AI is running", body)
            self.assertEqual(get(port, "/", "tamri_session=" + "0" * 32)[0], 403)
        finally:
            engine.kill()
            engine.wait()

    def test_ends_at_once_when_the_shell_process_is_gone(self):
        # No process has this id: the shell that started it has already ended.
        engine = start(free_port(), TAMRI_PARENT_PID="4000000")
        _, err = engine.communicate(timeout=300)
        self.assertEqual(engine.returncode, 0)
        self.assertIn("shell process 4000000 is not running; stopping", err)


if __name__ == "__main__":
    unittest.main()
