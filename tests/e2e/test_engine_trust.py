"""The window and its token go to the engine the shell started and to
nothing else on its port; and the engine does not outlive the shell."""
import os
import signal
import socket
import threading
import time
import unittest

from harness import HERE, Desktop, pid_alive, wait_for
from page_case import PAGE_ENGINE

# The engine's page keeps asking its engine for news, with its session.
POLLING_PAGE = """<!DOCTYPE html><html><body><h1>Polling</h1><script>
setInterval(function () { fetch("/report?poll").catch(function () {}); }, 250);
</script></body></html>"""


class Squatter:
    """Another program on the engine's port: accepts every connection and
    keeps whatever is sent to it."""

    def __init__(self, port):
        self.received = b""
        self.connections = 0
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        # As a server binds: earlier probes' connections in TIME_WAIT must
        # not keep it off a port that nothing listens on.
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            self.sock.bind(("127.0.0.1", port))
            self.sock.listen(16)
        except OSError:
            self.sock.close()
            raise
        self.sock.settimeout(0.2)
        self.stopped = threading.Event()
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        while not self.stopped.is_set():
            try:
                conn, _ = self.sock.accept()
            except (socket.timeout, OSError):
                continue
            self.connections += 1
            conn.settimeout(0.5)
            try:
                while True:
                    data = conn.recv(4096)
                    if not data:
                        break
                    self.received += data
            except OSError:
                pass
            conn.close()

    def close(self):
        self.stopped.set()
        self.thread.join()
        self.sock.close()


def squat(port, limit=10.0):
    """Takes the port as soon as it is free, as another user's program could."""
    deadline = time.monotonic() + limit
    while True:
        try:
            return Squatter(port)
        except OSError:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.001)


def page_engine_pid(shell):
    """The page engine among the shell's children (the web view's processes are too)."""
    with open(f"/proc/{shell.pid}/task/{shell.pid}/children") as f:
        children = [int(p) for p in f.read().split()]
    for pid in children:
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                if b"page_engine.py" in f.read():
                    return pid
        except OSError:
            pass
    return None


class EngineTrust(unittest.TestCase):
    def setUp(self):
        self.desk = Desktop()
        self.addCleanup(self.desk.close)

    def test_a_program_that_took_the_engines_port_never_gets_the_window(self):
        shell = self.desk.start_shell(engine=os.path.join(HERE, "squatted_engine.sh"))
        engine = wait_for(self.desk.engine_records, what="the engine to start")[0]
        port = int(engine["TAMRI_PORT"])
        # Taken between the shell's choice of the port and the engine's start.
        squatter = Squatter(port)
        self.addCleanup(squatter.close)
        open(os.path.join(self.desk.records, "squatted"), "w").close()
        wait_for(lambda: "cannot listen on 127.0.0.1:%d" % port in Desktop.output(shell),
                 what="the engine to find its port taken")
        # Only this shell's token counts: other shells on the machine may
        # pick the same port and knock too.
        token = engine["TAMRI_DESKTOP_TOKEN"].encode()
        # Probe after probe the shell finds a listener that is not its
        # engine; a hand-off would end the probes and send the window here.
        wait_for(lambda: squatter.connections >= 5 or token in squatter.received,
                 what="the shell to probe the port again and again")
        self.assertNotIn(token, squatter.received, "the squatter was handed the token")
        self.assertNotIn("token accepted", Desktop.output(shell))

        # Once the port is free the engine listens and gets the window.
        squatter.close()
        self.desk.wait_for_handoff(shell, what="the entry request")
        self.assertNotIn(token, squatter.received)

    def test_a_strangers_ipv6_only_listener_on_the_port_does_not_hold_the_window_back(self):
        if not socket.has_ipv6 or not os.path.exists("/proc/net/if_inet6"):
            self.skipTest("no IPv6 on this machine")
        shell = self.desk.start_shell(engine=os.path.join(HERE, "squatted_engine.sh"))
        engine = wait_for(self.desk.engine_records, what="the engine to start")[0]
        port = int(engine["TAMRI_PORT"])
        # Another account's server on [::]:port, IPv6 only: the engine's
        # IPv4 listener beside it gets every connection to 127.0.0.1.
        stranger = socket.socket(socket.AF_INET6, socket.SOCK_STREAM)
        self.addCleanup(stranger.close)
        stranger.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1)
        stranger.bind(("::", port))
        stranger.listen(4)
        open(os.path.join(self.desk.records, "squatted"), "w").close()
        self.desk.wait_for_handoff(shell, what="the entry request")

    def test_the_engine_ends_with_a_killed_shell_and_what_it_started_lives_on(self):
        shell = self.desk.start_shell(engine=os.path.join(HERE, "forking_engine.sh"))
        engine = wait_for(self.desk.engine_records, what="the engine to start")[0]["pid"]
        grandchild_file = os.path.join(self.desk.records, "grandchild")
        wait_for(lambda: os.path.exists(grandchild_file), what="the engine's own program")
        with open(grandchild_file) as f:
            grandchild = int(f.read())
        self.addCleanup(lambda: pid_alive(grandchild) and os.kill(grandchild, signal.SIGKILL))
        self.assertTrue(pid_alive(engine))

        shell.kill()
        shell.wait()
        wait_for(lambda: not pid_alive(engine), timeout=10, what="the engine to end with the shell")
        time.sleep(0.5)
        self.assertTrue(pid_alive(grandchild), "what the engine started ended with it")

    def test_the_window_leaves_the_engines_port_as_soon_as_the_engine_ends(self):
        """Shown or hidden, a page still shown from a dead engine's port would
        send whoever listens there next its requests with the session."""
        for args in ((), ("--minimized",)):
            with self.subTest(hidden=bool(args)), Desktop() as desk:
                pages = os.path.join(desk.root, "pages")
                os.makedirs(pages)
                with open(os.path.join(pages, "index.html"), "w") as f:
                    f.write(POLLING_PAGE)
                shell = desk.start_shell(*args, engine=PAGE_ENGINE, extra_env={"TAMRI_E2E_PAGES": pages})
                desk.wait_for_handoff(shell)
                reports = os.path.join(desk.records, "reports")
                wait_for(lambda: os.path.exists(reports), what="the page to poll its engine")
                engine = wait_for(lambda: page_engine_pid(shell), what="the engine's process")
                with open(f"/proc/{engine}/environ", "rb") as f:
                    port = int(dict(e.split(b"=", 1) for e in f.read().split(b"\0") if b"=" in e)[b"TAMRI_PORT"])

                os.kill(engine, signal.SIGKILL)  # a crash
                squatter = squat(port)
                try:
                    # The engine is started again meanwhile, on a port of its own.
                    restarted = wait_for(lambda: page_engine_pid(shell) not in (None, engine) and page_engine_pid(shell),
                                         what="the restarted engine")
                    wait_for(lambda: Desktop.output(shell).count("token accepted") == 2,
                             what="the hand-off to the restarted engine")

                    def polls():
                        with open(reports) as f:
                            return f.read().count("poll")
                    # Until the page the window shows now has polled the
                    # restarted engine twice: an old page left in place
                    # would have polled the old port as often meanwhile.
                    handed_off = polls()
                    wait_for(lambda: polls() >= handed_off + 2, what="the new page to poll its engine")
                finally:
                    squatter.close()
                # A poll may already be on its way in the moment between the
                # engine's end and the shell's learning of it; a page left in
                # place goes on sending one every quarter of a second.
                self.assertLessEqual(squatter.received.count(b"tamri_session="), 1,
                                     "the page went on polling the port")
                self.assertNotIn(b"/desktop/enter", squatter.received)
                with open(f"/proc/{restarted}/environ", "rb") as f:
                    env = dict(e.split(b"=", 1) for e in f.read().split(b"\0") if b"=" in e)
                self.assertNotEqual(int(env[b"TAMRI_PORT"]), port)
                self.assertIsNone(shell.poll())
                if args:
                    self.assertEqual(desk.windows(), [])  # hidden, and not shown by the restart

    def test_asked_to_stop_the_engine_saves_its_work_and_one_that_does_not_stop_is_killed(self):
        for ignores in (False, True):
            with self.subTest(ignores_the_request=ignores), Desktop() as desk:
                shell = desk.start_shell(engine=os.path.join(HERE, "stopping_engine.sh"),
                                         extra_env={"TAMRI_E2E_IGNORE_TERM": "1"} if ignores else None)
                engine = wait_for(desk.engine_records, what="the engine to start")[0]["pid"]
                shell.send_signal(signal.SIGTERM)  # as a session's end does; Quit stops it the same way
                self.assertEqual(shell.wait(timeout=30), 0)
                self.assertFalse(pid_alive(engine))
                self.assertEqual(os.path.exists(os.path.join(desk.records, "saved")), not ignores)


if __name__ == "__main__":
    unittest.main()
