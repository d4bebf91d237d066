"""The window comes back where the user left it: moved, resized or
maximised, at the next start, as long as a monitor still shows it; anything
else in its place starts the window at the default place."""
import os
import signal
import subprocess
import unittest

from Xlib import X, protocol
from Xlib import display as xdisplay

from harness import Desktop, wait_for
from test_foundation import send_close_request

DATA = "com.kestrova.ai.desktop"


def set_maximised(display_name, window, on):
    """A maximise or restore that the user asks for (_NET_WM_STATE, source 2:
    the user's own action, as a pager or taskbar sends it)."""
    d = xdisplay.Display(display_name)
    root = d.screen().root
    w = d.create_resource_object("window", window)
    atoms = [d.intern_atom(n) for n in ("_NET_WM_STATE", "_NET_WM_STATE_MAXIMIZED_VERT",
                                         "_NET_WM_STATE_MAXIMIZED_HORZ")]
    event = protocol.event.ClientMessage(window=w, client_type=atoms[0],
                                         data=(32, [1 if on else 0, atoms[1], atoms[2], 2, 0]))
    root.send_event(event, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
    d.sync()  # see send_close_request
    d.close()


class WindowPlace(unittest.TestCase):
    def desktop(self, width=1920, height=1080):
        desk = Desktop(width, height)
        self.addCleanup(desk.close)
        return desk

    @staticmethod
    def place_file(desk):
        return os.path.join(desk.env["XDG_DATA_HOME"], DATA, "window-place")

    def saved(self, desk):
        try:
            with open(self.place_file(desk)) as f:
                return f.read()
        except OSError:
            return None

    def save(self, desk, content):
        os.makedirs(os.path.dirname(self.place_file(desk)), exist_ok=True)
        with open(self.place_file(desk), "w") as f:
            f.write(content)

    def start(self, desk, *args):
        return desk.start_shell(*args)  # the desktop ends it, if the test does not

    def window(self, desk):
        return wait_for(lambda: desk.windows(), what="the window")[0]

    def rect(self, desk, window):
        """The window's place on the screen as x, y, width, height."""
        g = desk.geometry(window)
        return tuple(int(g[k]) for k in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))

    def settled_rect(self, desk, window, expected):
        try:
            return wait_for(lambda: self.rect(desk, window) == expected and expected,
                            timeout=10, what=f"the window at {expected}")
        except AssertionError:
            return self.rect(desk, window)

    def maximised(self, desk, window):
        state = desk.run(["xprop", "-id", str(window), "_NET_WM_STATE"]).stdout
        return "_NET_WM_STATE_MAXIMIZED_VERT" in state and "_NET_WM_STATE_MAXIMIZED_HORZ" in state

    def quit(self, shell):
        shell.send_signal(signal.SIGTERM)
        self.assertEqual(shell.wait(timeout=30), 0)

    def default_rect(self):
        """Where the first start puts the window: the default size at the
        system's position (there is no window manager on these desktops)."""
        desk = self.desktop()
        shell = self.start(desk)
        rect = self.rect(desk, self.window(desk))
        self.quit(shell)
        return rect

    def test_a_moved_and_resized_window_comes_back_there(self):
        desk = self.desktop()
        shell = self.start(desk)
        window = self.window(desk)
        self.assertEqual(self.rect(desk, window)[2:], (1440, 900))
        self.assertFalse(self.maximised(desk, window))

        desk.run(["xdotool", "windowmove", str(window), "300", "150"], check=True)
        desk.run(["xdotool", "windowsize", str(window), "1000", "700"], check=True)
        wait_for(lambda: self.saved(desk) == "1 300 150 1000 700 0\n", what="the place saved")
        self.quit(shell)

        shell = self.start(desk)
        window = self.window(desk)
        self.assertEqual(self.settled_rect(desk, window, (300, 150, 1000, 700)), (300, 150, 1000, 700))
        # Moved again and ended at once: the place is kept on the way out.
        desk.run(["xdotool", "windowmove", str(window), "420", "200"], check=True)
        wait_for(lambda: self.rect(desk, window)[:2] == (420, 200), what="the move")
        self.quit(shell)
        self.assertEqual(self.saved(desk), "1 420 200 1000 700 0\n")

    def test_maximised_comes_back_maximised_with_the_normal_place_behind(self):
        desk = self.desktop()
        self.save(desk, "1 300 150 1000 700 1\n")
        shell = self.start(desk)
        window = self.window(desk)
        wait_for(lambda: self.maximised(desk, window), what="the window maximised")
        # Nothing here maximises a window for real, so it shows the normal
        # place it returns to.
        self.assertEqual(self.settled_rect(desk, window, (300, 150, 1000, 700)), (300, 150, 1000, 700))
        self.quit(shell)
        self.assertEqual(self.saved(desk), "1 300 150 1000 700 1\n")

    def test_started_minimised_the_place_is_restored_without_showing_it(self):
        desk = self.desktop()
        self.save(desk, "1 300 150 1000 700 0\n")
        shell = self.start(desk, "--minimized")
        desk.wait_for_handoff(shell)
        self.assertEqual(desk.windows(), [])
        self.assertEqual(self.start(desk).wait(timeout=30), 0)  # a second start shows it
        window = self.window(desk)
        self.assertEqual(self.settled_rect(desk, window, (300, 150, 1000, 700)), (300, 150, 1000, 700))

    def test_on_a_smaller_screen_the_window_comes_back_on_it_or_at_the_default(self):
        big = self.desktop()
        shell = self.start(big)
        window = self.window(big)
        big.run(["xdotool", "windowmove", str(window), "1500", "300"], check=True)
        wait_for(lambda: self.saved(big) == "1 1500 300 1440 900 0\n", what="the place saved")
        self.quit(shell)
        default = self.default_rect()

        # The same user on a screen of a lower resolution.
        small = self.desktop(1280, 720)
        cases = [
            (self.saved(big), default),  # nothing of it on the screen any more
            ("1 100 50 1440 900 0\n", (0, 0, 1280, 720)),  # larger than the screen: pulled onto it
            ("1 1000 50 1000 700 0\n", (1000, 50, 1000, 700)),  # enough of its title bar shows
        ]
        for content, expected in cases:
            with self.subTest(content=content):
                self.save(small, content)
                shell = self.start(small)
                window = self.window(small)
                self.assertEqual(self.settled_rect(small, window, expected), expected)
                self.quit(shell)

    def ask_maximised(self, desk, window, on):
        # Soon after it maps a window the window manager may drop a request
        # (as it would a user's too early click): asked again until it takes.
        wait_for(lambda: set_maximised(desk.display, window, on) or self.maximised(desk, window) == on,
                 interval=1.0, what="the window " + ("maximised" if on else "restored"))

    def start_window_manager(self, desk):
        wm = subprocess.Popen(["openbox", "--sm-disable"], env=desk.env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        wm.log = open(os.devnull, "w")
        desk._procs.append(wm)
        wait_for(lambda: "window id" in desk.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]).stdout,
                 what="the window manager")

    def test_with_a_window_manager_a_maximised_window_comes_back_maximised_over_its_place(self):
        desk = self.desktop()
        self.start_window_manager(desk)
        shell = self.start(desk)
        window = self.window(desk)
        desk.run(["xdotool", "windowmove", str(window), "300", "150"], check=True)
        wait_for(lambda: self.saved(desk) == "1 300 150 1440 900 0\n", what="the place saved")
        normal = self.rect(desk, window)  # the content, inside the frame at 300, 150
        self.ask_maximised(desk, window, True)
        wait_for(lambda: self.saved(desk) == "1 300 150 1440 900 1\n", what="maximised saved")
        self.quit(shell)

        shell = self.start(desk)
        window = self.window(desk)
        wait_for(lambda: self.maximised(desk, window) and self.rect(desk, window)[2] == 1920,
                 what="the window maximised")
        self.ask_maximised(desk, window, False)
        self.assertEqual(self.settled_rect(desk, window, normal), normal)
        wait_for(lambda: self.saved(desk) == "1 300 150 1440 900 0\n", what="the normal place saved")
        self.quit(shell)

    def close_and_show_again(self, desk, window):
        """Closed to the tray, then shown by a second start, as the user does."""
        send_close_request(desk.display, window)
        wait_for(lambda: not desk.windows(), what="the window hidden")
        self.assertEqual(self.start(desk).wait(timeout=30), 0)
        return self.window(desk)

    def test_with_a_window_manager_a_window_shown_again_comes_back_where_it_was(self):
        desk = self.desktop()
        self.start_window_manager(desk)
        shell = self.start(desk)
        window = self.window(desk)
        # Well away from where the window manager puts a window it places.
        desk.run(["xdotool", "windowmove", str(window), "300", "150"], check=True)
        desk.run(["xdotool", "windowsize", str(window), "1000", "700"], check=True)
        wait_for(lambda: self.saved(desk) == "1 300 150 1000 700 0\n", what="the place saved")
        normal = self.rect(desk, window)

        window = self.close_and_show_again(desk, window)
        self.assertEqual(self.settled_rect(desk, window, normal), normal)
        self.assertFalse(self.maximised(desk, window))

        self.ask_maximised(desk, window, True)
        wait_for(lambda: self.saved(desk) == "1 300 150 1000 700 1\n", what="maximised saved")
        window = self.close_and_show_again(desk, window)
        wait_for(lambda: self.maximised(desk, window) and self.rect(desk, window)[2] == 1920,
                 what="the window maximised again")
        self.ask_maximised(desk, window, False)
        self.assertEqual(self.settled_rect(desk, window, normal), normal)
        self.quit(shell)
        self.assertEqual(self.saved(desk), "1 300 150 1000 700 0\n")

    def end_while_busy(self, desk, shell, change):
        """The window manager changes the window and the user quits while the
        shell's UI thread is busy: it finds both waiting when it gets to them."""
        shell.send_signal(signal.SIGSTOP)
        try:
            change()
            shell.send_signal(signal.SIGTERM)
        finally:
            shell.send_signal(signal.SIGCONT)
        self.assertEqual(shell.wait(timeout=30), 0)

    def test_with_a_window_manager_the_place_at_the_end_is_kept(self):
        desk = self.desktop()
        self.start_window_manager(desk)
        normal_place = "1 300 150 1000 700 0\n"

        def shown_at_its_place():
            self.save(desk, normal_place)
            shell = self.start(desk)
            window = self.window(desk)
            normal = self.rect(desk, window)
            self.assertEqual(normal[2:], (1000, 700))
            return shell, window, normal

        def maximised(window, normal):
            self.ask_maximised(desk, window, True)
            wait_for(lambda: self.rect(desk, window)[2] == 1920, what="the maximised size")

        def maximised_and_restored(window, normal):
            maximised(window, normal)
            self.ask_maximised(desk, window, False)
            wait_for(lambda: self.rect(desk, window) == normal, what="the normal place")

        # Ended at once, while the shell was busy: it finds the window
        # manager's changes and the end waiting together.
        cases = [(maximised_and_restored, normal_place), (maximised, "1 300 150 1000 700 1\n")]
        for change, expected in cases:
            with self.subTest(change=change.__name__):
                shell, window, normal = shown_at_its_place()
                self.end_while_busy(desk, shell, lambda: change(window, normal))
                self.assertEqual(self.saved(desk), expected)

        # Moved by the user, closed to the tray and ended there: what the
        # window manager does with a window it lets go of is not where the
        # window was.
        os.remove(self.place_file(desk))
        shell = self.start(desk)
        window = self.window(desk)
        desk.run(["xdotool", "windowmove", str(window), "300", "150"], check=True)
        desk.run(["xdotool", "windowsize", str(window), "1000", "700"], check=True)
        wait_for(lambda: self.saved(desk) == normal_place, what="the place saved")
        send_close_request(desk.display, window)
        wait_for(lambda: "(the root window)" in desk.run(["xwininfo", "-tree", "-id", str(window)]).stdout
                 and not desk.windows(), what="the window manager to let the window go")
        self.quit(shell)
        self.assertEqual(self.saved(desk), normal_place)

    def test_a_hostile_state_file_starts_the_window_at_the_default(self):
        default = self.default_rect()
        desk = self.desktop()
        cases = ["\x00\xffgarbage" * 10, "1 99999999999 99999999999 99999999999 99999999999 0\n",
                 "1 300 150 -1000 -700 0\n", "2 300 150 1000 700 0\n", None]
        for content in cases:
            with self.subTest(content=content):
                if content is None:  # a folder in its place
                    os.remove(self.place_file(desk))
                    os.makedirs(self.place_file(desk))
                else:
                    self.save(desk, content)
                shell = self.start(desk)
                window = self.window(desk)
                self.assertEqual(self.settled_rect(desk, window, default), default)
                self.quit(shell)


if __name__ == "__main__":
    unittest.main()
