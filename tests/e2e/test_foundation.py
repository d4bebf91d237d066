"""The shell starts its engine with the right environment, shows its window,
hides instead of closing, and takes the engine with it when it ends."""
import os
import re
import signal
import socket
import unittest

from Xlib import X, display as xdisplay, protocol

from harness import Desktop, pid_alive, wait_for


def first_port_a_server_can_take():
    """The port the shell will pick: the first of its preferred ones that a
    server could listen on now."""
    for port in range(47821, 47831):
        with socket.socket() as s:
            s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            try:
                s.bind(("127.0.0.1", port))
                s.listen()
                return port
            except OSError:
                pass
    raise unittest.SkipTest("all preferred ports are taken")


def leave_in_time_wait(port):
    """Serves one connection on the port and closes first, as a server that
    ended does: the port keeps a connection in TIME_WAIT for a minute."""
    with socket.socket() as server:
        server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        server.bind(("127.0.0.1", port))
        server.listen()
        client = socket.create_connection(("127.0.0.1", port))
        accepted, _ = server.accept()
        accepted.close()
        client.recv(1)
        client.close()


def send_close_request(display_name, window):
    """What a window manager does when the title-bar close button is clicked."""
    d = xdisplay.Display(display_name)
    w = d.create_resource_object("window", window)
    wm_protocols = d.intern_atom("WM_PROTOCOLS")
    delete = d.intern_atom("WM_DELETE_WINDOW")
    event = protocol.event.ClientMessage(window=w, client_type=wm_protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0]))
    w.send_event(event, event_mask=X.NoEventMask)
    # A round trip before the connection goes: the X server drops what it has
    # not read yet from a client that hangs up, so a request only flushed is
    # lost now and then (more often on a busy machine).
    d.sync()
    d.close()


class Foundation(unittest.TestCase):
    def setUp(self):
        self.desk = Desktop()
        self.addCleanup(self.desk.close)

    def test_engine_gets_its_environment_and_the_shell_ends_it_on_sigterm(self):
        shell = self.desk.start_shell(extra_env={"TAMRI_PORT": "1", "TAMRI_DEV_START_DELAY": "1"})
        engine = wait_for(lambda: self.desk.engine_records(), what="the engine to start")[0]
        self.assertEqual(engine["TAMRI_MODE"], "desktop")
        self.assertEqual(engine["TAMRI_EDITION"], "personal")
        self.assertRegex(engine["TAMRI_PORT"], r"^[1-9][0-9]*$")
        self.assertNotEqual(engine["TAMRI_PORT"], "1")  # the inherited value is replaced
        self.assertRegex(engine["TAMRI_DESKTOP_TOKEN"], r"^[0-9a-f]{48}$")
        self.assertEqual(engine["TAMRI_PARENT_PID"], str(shell.pid))
        self.assertEqual(engine["HOME"], self.desk.home)  # the rest is inherited

        window = wait_for(lambda: self.desk.windows(), what="the main window")[0]
        geometry = self.desk.geometry(window)
        self.assertEqual((geometry["Width"], geometry["Height"]), ("1440", "900"))
        # The web view hands the token to the engine once it listens.
        self.desk.wait_for_handoff(shell, what="the entry request")
        self.assertNotIn(engine["TAMRI_DESKTOP_TOKEN"], Desktop.output(shell))

        shell.send_signal(signal.SIGTERM)
        self.assertEqual(shell.wait(timeout=15), 0)
        self.assertFalse(pid_alive(engine["pid"]))

    def test_a_port_an_earlier_server_just_left_goes_to_the_engine(self):
        port = first_port_a_server_can_take()
        leave_in_time_wait(port)
        shell = self.desk.start_shell("--minimized")
        self.desk.wait_for_handoff(shell, what="the entry request")
        self.assertEqual(self.desk.engine_records()[0]["TAMRI_PORT"], str(port))

    def test_minimized_start_stays_hidden_but_still_hands_over(self):
        shell = self.desk.start_shell("--minimized")
        self.desk.wait_for_handoff(shell, what="the entry request")
        self.assertEqual(self.desk.windows(), [])
        self.assertIsNone(shell.poll())

    def test_closing_the_window_hides_it_and_keeps_shell_and_engine(self):
        shell = self.desk.start_shell()
        window = wait_for(lambda: self.desk.windows(), what="the main window")[0]
        engine = wait_for(lambda: self.desk.engine_records(), what="the engine")[0]
        # At once, on the splash page: a close as soon as there is a window
        # to close counts as much as a later one.
        send_close_request(self.desk.display, window)
        wait_for(lambda: self.desk.windows() == [], what="the window to hide")
        self.assertIsNone(shell.poll())
        self.assertTrue(pid_alive(engine["pid"]))
        shell.send_signal(signal.SIGHUP)  # the session ends
        self.assertEqual(shell.wait(timeout=15), 0)
        self.assertFalse(pid_alive(engine["pid"]))

    def test_without_a_display_the_start_fails_before_any_engine(self):
        shell = self.desk.start_shell(unset=("DISPLAY",))
        self.assertNotEqual(shell.wait(timeout=15), 0)
        self.assertRegex(Desktop.output(shell), r"^Lumeno AI Desktop could not start: .+")
        self.assertEqual(self.desk.engine_records(), [])

    def test_missing_engine_leaves_the_shell_running(self):
        shell = self.desk.start_shell(engine=os.path.join(self.desk.root, "no-such-engine"))
        wait_for(lambda: self.desk.windows(), what="the main window")
        self.assertIsNone(shell.poll())
        shell.send_signal(signal.SIGTERM)
        self.assertEqual(shell.wait(timeout=15), 0)


if __name__ == "__main__":
    unittest.main()
