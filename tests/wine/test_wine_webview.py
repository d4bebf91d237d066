"""The unchanged shipping shell under Wine, its web view code run for real
against the stand-in runtime: the splash page from our scheme, the hand-off
to the engine with its token, the navigation policy through the web view's
own events, new windows, the command bridge, and an end that leaves no
object behind and made every call on the UI thread."""
import glob
import os
import re
import socket
import stat
import threading
import unittest
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from harness_wine import ENGINE_IMAGE, PROBE, WineDesktop, wait_for, windows_path
from webview_standin import ENTRY, SPLASH, StandinProgram

ELSEWHERE = "https://example.invalid/"
WINDOW_CLASS = "com.kestrova.ai.desktop.window"
RECOVERY = "tamri://desktop.invalid/recovery.html"


class Listener:
    """Another program's web server on a local address: notes every request."""

    def __init__(self, test, address):
        self.requests = []
        listener = self

        class Server(ThreadingHTTPServer):
            address_family = socket.AF_INET6 if ":" in address else socket.AF_INET

        class Handler(BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                listener.requests.append((self.path, self.headers.get("Cookie")))
                self.send_response(200)
                self.send_header("Content-Length", "0")
                self.end_headers()

        self.server = Server((address, 0), Handler)
        self.server.daemon_threads = True
        self.port = self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        test.addCleanup(self.server.server_close)
        test.addCleanup(self.server.shutdown)


class ShippingWebView(unittest.TestCase):
    def setUp(self):
        self.desk = WineDesktop()
        self.addCleanup(self.desk.close)
        # What the system opens outside is written down instead of shown:
        # Wine hands web addresses to the browsers its settings name.
        self.opened_file = os.path.join(self.desk.root, "opened.txt")
        browser = os.path.join(self.desk.root, "browser")
        with open(browser, "w") as f:
            f.write(f"#!/bin/sh\nprintf '%s\\n' \"$*\" >> '{self.opened_file}'\n")
        os.chmod(browser, os.stat(browser).st_mode | stat.S_IXUSR)
        self.desk.wine_output("the browser setting", "reg", "add", r"HKCU\Software\Wine\WineBrowser",
                              "/v", "Browsers", "/t", "REG_SZ", "/d", browser, "/f")

    def opened(self):
        try:
            with open(self.opened_file) as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def engine_end_file(self, after_ms=None):
        """A file whose presence makes the running test engine end by itself
        (exit code 3) that many milliseconds later; made now when given."""
        path = os.path.join(self.desk.root, "engine-ends")
        if after_ms is not None:
            with open(path, "w") as f:
                f.write(str(after_ms))
        return path

    def end_engine(self, path):
        with open(path + ".part", "w") as f:
            f.write("0")
        os.rename(path + ".part", path)

    def entries(self, program):
        """The entry addresses the web view was asked for, in order."""
        return [t.split(" ", 1)[1] for t in program.texts()
                if t.startswith("Navigate ") and "/desktop/enter?token=" in t]

    def replies(self, program, id_):
        number = re.compile(rf'"tamri_reply":{id_}[,}}]')
        return [t for t in program.texts() if t.startswith("PostWebMessageAsJson ") and number.search(t)]

    def test_start_hand_off_policy_bridge_and_a_clean_end(self):
        program = StandinProgram(self.desk)
        self.addCleanup(program.dump)
        # Safe from the start: two ends of the page's process soon after a
        # start would move the web view there, and this test goes on to our
        # page with "Reload" after two.
        shell = program.start("--safe-graphics")

        # Our scheme is registered for our own origin alone, and the splash
        # page comes through it from the shell's own table.
        program.wait_log(r"^loaded \d+ tamri://desktop\.invalid/index\.html status 200 title Lumeno AI",
                         timeout=120)
        self.assertIn("custom scheme tamri secure=1 authority=1 origins=tamri://desktop.invalid",
                      program.texts())
        self.assertIn(f"WebResourceRequested {SPLASH}", program.texts())
        self.assertRegex(program.lines(r"^CreateCoreWebView2EnvironmentWithOptions ")[0],
                         r" arguments=--disable-gpu$")
        # The splash page's colour from the web view's first frame: given to
        # the browser before it starts, and to the controller before it shows.
        texts = program.texts()
        self.assertIn("controller background 255,8,13,24 from the environment", texts)
        colour = texts.index("DefaultBackgroundColor 8,13,24")
        self.assertLess(colour, next(i for i, t in enumerate(texts) if t.startswith("IsVisible ")))

        # The hand-off: the engine gets the entry request with its token and
        # trades it for a session (303), and its page loads.
        entry = program.handed_over()
        self.assertRegex(entry or "", ENTRY)
        port = ENTRY.match(entry).group(1)
        self.assertIn(f"fetch {entry} status 303", program.texts())
        engine_page = f"http://127.0.0.1:{port}/"

        # The policy through the real events: the engine's pages are kept; a
        # page sending itself elsewhere is cancelled; the user's link
        # elsewhere is cancelled and opened outside.
        mark = len(program.texts())
        program.command("click", engine_page + "other")
        program.wait_log(rf"^loaded \d+ {re.escape(engine_page)}other status 200", after=mark)
        mark = len(program.texts())
        program.command("script-navigate", ELSEWHERE + "by-script")
        program.command("click", ELSEWHERE + "by-user")
        wait_for(lambda: ELSEWHERE + "by-user" in self.opened(), timeout=60, what="the address opened outside")
        self.assertEqual(len(program.lines(r"^navigation \d+ cancelled by the app")), 2)
        self.assertEqual(program.lines(r"^loaded .*example\.invalid"), [])

        # Frames: content from elsewhere loads in its frame, another program
        # on this machine gets none.
        program.command("frame", ELSEWHERE + "embed")
        program.command("frame", "http://127.0.0.1:1/")
        program.wait_log(r"^frame navigation cancelled by the app http://127\.0\.0\.1:1/$")
        self.assertIn("frame loaded " + ELSEWHERE + "embed", program.texts())

        # Location is nothing the engine's page gets, and it is not asked.
        program.command("permission", "3")  # geolocation
        program.wait_log(rf"^permission 3 uri={re.escape(engine_page)}other state=2 saves=0$")  # denied

        # New windows: never one of the runtime's; the user's opens outside.
        program.command("open", ELSEWHERE + "pop-up")
        program.command("click", ELSEWHERE + "new-window", "ctrl")
        program.wait_log(r"^new window handled by the app https://example\.invalid/new-window")
        wait_for(lambda: ELSEWHERE + "new-window" in self.opened(), timeout=60, what="the new window outside")
        self.assertIn("new window handled by the app https://example.invalid/pop-up", program.texts())
        self.assertEqual(program.lines("popup window opened by the runtime"), [])
        self.assertEqual(self.opened(), [ELSEWHERE + "by-user", ELSEWHERE + "new-window"])

        # A download from the engine's page is the runtime's to show.
        program.command("download", engine_page + "report.csv")
        program.wait_log(rf"^download shown by the runtime {re.escape(engine_page)}report\.csv$")

        # The bridge: the engine's page is refused, a frame is refused in
        # the frame alone (even one showing our page), our own page gets its
        # answer.
        program.command("message", '1:{"cmd":"app.name"}')
        wait_for(lambda: self.replies(program, 1), what="the reply to the engine's page")
        self.assertIn("not allowed", self.replies(program, 1)[0])
        self.assertIn(f"PostWebMessageAsJson to {engine_page}other ", self.replies(program, 1)[0])
        program.command("frame-message", SPLASH, '2:{"cmd":"app.name"}')
        refusal = program.wait_log(rf'^frame PostWebMessageAsJson to {re.escape(SPLASH)} .*"tamri_reply":2[,}}]')
        self.assertIn("not allowed", program.texts()[refusal])
        # Each heard call gets its receipt first, so the page knows it was
        # heard; a frame within a frame is not, and its page settles the
        # call itself.
        receipt = program.wait_log(rf'^frame PostWebMessageAsJson to {re.escape(SPLASH)} {{"tamri_received":2}}$')
        self.assertLess(receipt, refusal)
        self.assertLess(program.wait_log(rf'^PostWebMessageAsJson to {re.escape(engine_page)}other {{"tamri_received":1}}$'),
                        program.texts().index(self.replies(program, 1)[0]))
        program.command("nested-frame-message", SPLASH, '5:{"cmd":"app.name"}')
        program.wait_log(r"^nested frame message from .* delivered to no handler")
        # Our page with "Reload", which only the shell shows: after the
        # page's process ended twice in a row.
        mark = len(program.texts())
        program.command("render-exit")
        program.wait_log(rf"^loaded \d+ {re.escape(engine_page)}other status 200", after=mark)
        mark = len(program.texts())
        program.command("render-exit")
        program.wait_log(rf"^loaded \d+ {re.escape(RECOVERY)} status 200", after=mark)
        # A file dropped onto our page does nothing.
        self.assertEqual(self.dropped_file_navigation(program, r"C:\users\Public\page.html", after=mark),
                         "cancelled by the app")
        # A message from the engine's page that arrives once ours is shown:
        # its answer would reach our page, so there is none.
        program.command("message-from", engine_page + "other", '4:{"cmd":"app.name"}')
        program.command("message", '3:{"cmd":"app.name"}')
        wait_for(lambda: self.replies(program, 3), what="the reply to our page")
        self.assertIn(f"PostWebMessageAsJson to {RECOVERY} ", self.replies(program, 3)[0])
        self.assertIn('"ok"', self.replies(program, 3)[0].replace("\\", ""))
        self.assertEqual(self.replies(program, 2), [])
        self.assertEqual(self.replies(program, 4), [])
        self.assertEqual(self.replies(program, 5), [])
        # Our own pages start no download, of whatever address.
        for address in (SPLASH + "#save", engine_page + "report.csv"):
            program.command("download", address)
            program.wait_log(rf"^download cancelled by the app {re.escape(address)}$")

        # The end: every object released, every call on the UI thread.
        program.command("quit")
        self.assertEqual(shell.wait(timeout=60), 0)
        self.assertEqual(program.verdict(), ["clean"])
        self.assertEqual([t for ui, t in program.log() if not ui], [])

    def test_the_engines_page_keeps_to_the_engine(self):
        """Our pages, other local listeners and downloads: an engine's page
        reaches none but the engine."""
        listeners = [Listener(self, "127.0.0.1"), Listener(self, "127.0.0.2")]
        try:
            listeners.append(Listener(self, "::1"))
        except OSError:
            pass  # no IPv6 loopback here
        program = StandinProgram(self.desk)
        self.addCleanup(program.dump)
        shell = program.start()
        entry = program.handed_over()
        port = ENTRY.match(entry).group(1)
        engine_page = f"http://127.0.0.1:{port}/"

        # Our pages are shown only by the shell; another spelling of their
        # address is no page of ours.
        for address, shown in ((SPLASH, None), (RECOVERY, None),
                               ("tamri://desktop.invalid/%69ndex.html", 404),
                               ("tamri://desktop.invalid:80/index.html", 404)):
            for how in ("click", "script-navigate"):
                mark = program.mark()
                program.command(how, address)
                if shown is None:
                    program.wait_log(r"^navigation \d+ cancelled by the app", after=mark)
                else:
                    program.wait_log(rf"^loaded \d+ {re.escape(address)} status {shown}", after=mark)
                    mark = program.mark()
                    program.command("click", engine_page)
                    program.wait_log(rf"^loaded \d+ {re.escape(engine_page)} status 200", after=mark)
        self.assertEqual(program.lines(r"^loaded \d+ tamri://\S+ status 200"),
                         program.lines(r"^loaded \d+ tamri://desktop\.invalid/index\.html status 200")[:1])

        # Every request of the page to another listener on this machine, as
        # the runtime writes its address, is refused before it is sent; the
        # engine's own still goes out.
        other = listeners[0].port
        contexts = {"image": "3", "stylesheet": "2", "script": "6", "xhr": "7", "fetch": "8",
                    "beacon": "14", "frame": "1"}
        addresses = [f"http://127.0.0.1:{other}/", f"https://127.0.0.1:{other}/", f"http://127.0.0.1/",
                     f"http://localhost:{other}/", f"http://a.localhost:{other}/", f"http://0.0.0.0:{other}/",
                     f"http://[::1]:{other}/", f"http://[::ffff:7f00:1]:{other}/",
                     f"http://127.0.0.2:{listeners[1].port}/", f"http://u@127.0.0.1:{other}/",
                     f"http://127.0.0.1:{port}@127.0.0.2:{listeners[1].port}/"]
        mark = program.mark()
        for address in addresses:
            for kind, context in contexts.items():
                program.command("request", address + kind, context)
        program.command("request", engine_page + "index.html", "8")
        program.wait_log(rf"^resource {re.escape(engine_page)}index\.html sent to the network, status 200",
                         after=mark)
        for address in addresses:
            for kind in contexts:
                program.wait_log(rf"^resource {re.escape(address + kind)} answered by the app status 403$",
                                 after=mark)
        for listener in listeners:
            self.assertEqual(listener.requests, [], f"a listener at port {listener.port}")

        # Only the engine's origin downloads: not another listener's file, nor
        # the data another listener's frame made.
        for address in (f"http://127.0.0.2:{listeners[1].port}/attachment",
                        f"blob:http://127.0.0.2:{listeners[1].port}/0b7a-11",
                        f"http://localhost:{port}/report.csv", "blob:null/0b7a-11"):
            program.command("download", address)
            program.wait_log(rf"^download cancelled by the app {re.escape(address)}$")
        program.command("download", f"blob:{engine_page[:-1]}/0b7a-11")
        program.wait_log(rf"^download shown by the runtime blob:{re.escape(engine_page[:-1])}/0b7a-11$")

        program.command("quit")
        self.assertEqual(shell.wait(timeout=60), 0)
        self.assertEqual(program.verdict(), ["clean"])

    def test_script_dialogs_are_answered_in_the_shells_own_dialogs_and_the_engines_end_skips_them(self):
        program = StandinProgram(self.desk)
        self.addCleanup(program.dump)
        end_file = self.engine_end_file()
        shell = program.start(extra_env={"TAMRI_WINE_ENGINE_END_FILE": windows_path(end_file)})
        engine_page = "http://127.0.0.1:%s/" % ENTRY.match(program.handed_over()).group(1)
        main = wait_for(self.desk.windows, timeout=60, what="the window")[0]
        # kind, what the page passes, the user's keys, what the page gets
        cases = [
            ("alert", ["Saved."], ["Return"], "accepted=1 text="),
            ("confirm", ["Delete it?"], ["Return"], "accepted=1 text="),
            ("confirm", ["Delete it?"], ["Escape"], "accepted=0 text="),
            ("prompt", ["Name?", "old"], ["n", "e", "w", "Return"], "accepted=1 text=new"),
            ("prompt", ["Name?", "old"], ["Escape"], "accepted=0 text="),
        ]
        for kind, args, keys, outcome in cases:
            with self.subTest(kind=kind, keys=keys):
                mark = program.mark()
                program.command(kind, *args)
                dialog = wait_for(lambda: [w for w in self.desk.windows() if w != main], timeout=60,
                                  what=f"the {kind} dialog")[0]
                self.desk.key(*keys, window=dialog)
                answered = program.wait_log(rf"^dialog answered {kind} ", after=mark)
                self.assertTrue(program.texts()[answered].endswith(outcome), program.texts()[answered])
                wait_for(lambda: self.desk.windows() == [main], what="the dialog to close")

        # The page guards an unsent draft. The user leaving it is asked, and
        # "Stay" keeps it.
        program.command("leave-prompt")
        mark = program.mark()
        program.command("click", engine_page + "other")
        dialog = wait_for(lambda: [w for w in self.desk.windows() if w != main], timeout=60,
                          what="the leave dialog")[0]
        self.desk.key("Escape", window=dialog)
        program.wait_log(r"^navigation \d+ not started: the page stays$", after=mark)
        wait_for(lambda: self.desk.windows() == [main], what="the dialog to close")
        # The engine ending leaves the page whatever it says: our page comes
        # at once, unasked, and the new engine's after it.
        mark = program.mark()
        self.end_engine(end_file)
        program.wait_log(r"^dialog answered beforeunload accepted=1 ", after=mark)
        program.wait_log(rf"^loaded \d+ {re.escape(SPLASH)} status 200", after=mark)
        self.assertEqual(self.desk.windows(), [main])
        program.wait_log(r"^loaded \d+ http://127\.0\.0\.1:\d+/ status 200", after=mark)
        self.assertEqual(len(program.lines(r"^ScriptDialogOpening beforeunload")), 2)
        program.command("quit")
        self.assertEqual(shell.wait(timeout=60), 0)
        self.assertEqual(program.verdict(), ["clean"])

    def test_a_lost_page_process_reloads_then_offers_reload_and_an_error_page_is_left_when_brought_back(self):
        self.desk.start_tray_host()
        program = StandinProgram(self.desk)
        self.addCleanup(program.dump)
        # Safe from the start, or the two ends soon after it would move the
        # web view to the safe mode instead of offering "Reload".
        shell = program.start("--minimized", "--safe-graphics")
        icon = wait_for(self.desk.tray_icon, timeout=90, what="the tray icon")
        entry = program.handed_over()
        engine_page = "http://127.0.0.1:%s/" % ENTRY.match(entry).group(1)

        mark = program.mark()
        program.command("render-exit")
        program.wait_log(rf"^Navigate {re.escape(engine_page)}$", after=mark)
        program.wait_log(rf"^loaded \d+ {re.escape(engine_page)} status 200", after=mark)
        # Another end soon after: our page with "Reload", which brings the
        # page back.
        mark = program.mark()
        program.command("render-exit")
        program.wait_log(rf"^loaded \d+ {re.escape(RECOVERY)} status 200", after=mark)
        # Our page's menu holds no browser entry either: none at all on the
        # page, copying a selection.
        for target, shown in (("page", "context menu left to the app"),
                              ("selection", "context menu shows: copy")):
            mark = program.mark()
            program.command("context-menu", target)
            at = program.wait_log(r"^context menu (shows|left to the app)", after=mark)
            self.assertEqual(program.texts()[at], shown)
        mark = program.mark()
        program.command("message", '5:{"cmd":"shell.reload_shown_page"}')
        program.wait_log(rf"^loaded \d+ {re.escape(engine_page)} status 200", after=mark)

        # A failed load shows the runtime's error page; bringing the window
        # back leaves it for where the shell last sent the window.
        mark = program.mark()
        program.command("fail-next", "12")  # cannot connect
        program.command("click", engine_page + "other")
        program.wait_log(rf"^error page \d+ {re.escape(engine_page)}other", after=mark)
        program.wait_log(r"^NavigationCompleted \d+ success=0 status=12", after=mark)
        mark = program.mark()
        self.desk.click(*icon)
        wait_for(self.desk.windows, what="the window")
        program.wait_log(rf"^Navigate {re.escape(entry)}$", after=mark)
        program.wait_log(rf"^loaded \d+ {re.escape(engine_page)} status 200", after=mark)

        program.command("quit")
        self.assertEqual(shell.wait(timeout=60), 0)
        self.assertEqual(program.verdict(), ["clean"])

    def test_the_zoom_level_the_user_reaches_is_kept_for_the_next_start(self):
        program = StandinProgram(self.desk)
        self.addCleanup(program.dump)
        shell = program.start()
        program.handed_over()
        program.command("zoom", "1.25")  # the user's keys or wheel
        program.wait_log(r"^ZoomFactor 1\.250000$")
        program.command("quit")
        self.assertEqual(shell.wait(timeout=60), 0)
        mark = program.mark()
        shell = program.start()
        program.wait_log(r"^controller created$", after=mark)
        program.wait_log(r"^ZoomFactor 1\.250000$", after=mark)
        program.command("quit")
        self.assertEqual(shell.wait(timeout=60), 0)
        self.assertEqual(program.verdict(), ["clean"])

    def test_the_title_bar_follows_the_app_mode_the_user_picks(self):
        personalize = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize"

        def apps_light(value):
            self.desk.wine_output("the app mode", "reg", "add", personalize, "/v", "AppsUseLightTheme",
                                  "/t", "REG_DWORD", "/d", str(value), "/f")
        apps_light(0)
        program = StandinProgram(self.desk)
        self.addCleanup(program.dump)
        shell = program.start()
        # Dark before the window is first shown.
        program.wait_log(r"^DwmSetWindowAttribute 20 1$")
        program.handed_over()
        apps_light(1)
        mark = program.mark()
        self.desk.wine_output("the setting change", PROBE, "setting-changed", "ImmersiveColorSet")
        program.wait_log(r"^DwmSetWindowAttribute 20 0$", after=mark)
        program.command("quit")
        self.assertEqual(shell.wait(timeout=60), 0)
        self.assertEqual(program.verdict(), ["clean"])

    def test_a_slow_runtime_start_is_waited_for_and_the_shells_stale_loads_go_nowhere(self):
        # A runtime of the web view's first version, without frames or
        # downloads of their own, serves as well. The engine ends right after
        # it listened, long before the web view comes, and its restart hands
        # over too: everything the shell queued meanwhile is its own, the
        # dead engine's entry (with its token) included, and none of it goes
        # to the browser.
        program = StandinProgram(self.desk, settings="environment-delay 8\nfirst-version\n")
        self.addCleanup(program.dump)
        end_file = self.engine_end_file(after_ms="300 move")
        shell = program.start(extra_env={"TAMRI_WINE_ENGINE_END_FILE": windows_path(end_file)})
        program.wait_log(r"^environment creation completes in 8000 ms", timeout=90)
        final = program.handed_over()
        self.assertRegex(final, ENTRY)
        entries = self.entries(program)
        self.assertEqual(len(entries), 2, entries)
        self.assertEqual(entries[-1], final)
        self.assertNotEqual(ENTRY.match(entries[0]).group(1), ENTRY.match(final).group(1))
        # The dead engine's entry was asked for once the web view came, and
        # dropped there.
        ready = program.wait_log(r"^controller created$")
        stale = program.wait_log(rf"^NavigationStarting (\d+) {re.escape(entries[0])} ")
        self.assertGreater(stale, ready)
        number = program.texts()[stale].split()[1]
        self.assertIn(f"navigation {number} cancelled by the app", program.texts())
        # A web view this old would show a granted page's notifications in
        # its own name, past the tray and its limits: even the engine's are
        # refused.
        origin = "http://127.0.0.1:" + ENTRY.match(final).group(1)
        mark = program.mark()
        program.command("notify", "Old", "runtime")
        program.wait_log(rf"^notification refused for {re.escape(origin)}$", after=mark)
        self.assertIn(f"notification permission for {origin} deny", program.texts()[mark:])
        program.command("quit")
        self.assertEqual(shell.wait(timeout=60), 0)
        self.assertEqual(program.lines(r"^ShellExecuteW"), [])
        self.assertEqual(self.opened(), [])
        self.assertEqual(program.verdict(), ["clean"])

    def test_a_runtime_older_than_the_one_targeted_is_named_too_old(self):
        # One step below the version the program is built for.
        program = StandinProgram(self.desk, settings="version 131.0.2903.39\n")
        self.addCleanup(program.dump)
        shell = program.start()
        dialog = wait_for(self.desk.windows, timeout=120, what="the dialog")[0]

        def words():
            g = self.desk.geometry(dialog)
            return self.desk.text(int(g["Absolute upper-left X"]), int(g["Absolute upper-left Y"]),
                                  int(g["Width"]), int(g["Height"]))
        # Read once it is drawn: the runtime is there, but needs updating.
        wait_for(lambda: "Microsoft Edge WebView2" in words(), what="the dialog's text")
        self.assertIn("newer", words())
        self.desk.key("Return", window=dialog)
        self.assertEqual(shell.wait(timeout=60), 1)
        self.assertEqual(self.desk.count_processes(ENGINE_IMAGE), 0)
        self.assertEqual(program.verdict(), ["clean"])

    def test_addresses_open_outside_after_the_handler_and_back_to_the_splash_page_is_refused(self):
        """And the page's context menu and keys are an application's: its
        "Open link" goes where a click goes, reload and history keys do
        nothing, find and print stay the web view's."""
        program = StandinProgram(self.desk)
        self.addCleanup(program.dump)
        shell = program.start()
        entry = program.handed_over()
        engine_page = f"http://127.0.0.1:{ENTRY.match(entry).group(1)}/"
        self.assertIn("watching the program's ShellExecuteW", program.texts())
        # The system opener may run a loop of its own: never inside the web
        # view's event handler.
        program.command("click", ELSEWHERE + "by-user")
        at = program.wait_log(r"^ShellExecuteW https://example\.invalid/by-user ")
        self.assertTrue(program.texts()[at].endswith(" outside the event handlers"), program.texts()[at])
        # The splash page comes back only when the shell itself sends the
        # window there, never through the history.
        mark = program.mark()
        program.command("back")
        at = program.wait_log(rf"^NavigationStarting (\d+) {re.escape(SPLASH)} ", after=mark)
        number = program.texts()[at].split()[1]
        program.wait_log(rf"^(navigation {number} cancelled by the app|loaded {number} )", after=mark)
        self.assertIn(f"navigation {number} cancelled by the app", program.texts())

        # Files dropped onto the engine's page: its handler takes them, and
        # one it does not take is neither shown in the window nor opened.
        dropped = r"C:\users\Public\notes one.txt"
        mark = program.mark()
        program.command("drop", dropped, "handled")
        program.wait_log(r"^drop delivered C:\\users\\Public\\notes one\.txt to http://127\.0\.0\.1:\d+/",
                         after=mark)
        self.assertEqual(self.dropped_file_navigation(program, dropped, after=mark), "cancelled by the app")
        self.assertEqual(program.lines(r"^ShellExecuteW .*notes"), [])
        # The runtime's menu for each target, as the page's user then sees it.
        editing = "emoji - undo redo - cut copy paste pasteAndMatchStyle selectAll"
        menus = [(("page",), None),
                 (("link", ELSEWHERE + "from-menu"), "custom(&Open link) copyLinkLocation"),
                 (("editable",), editing),
                 (("misspelt",), "spellCheck spellCheck addToDictionary - " + editing),
                 (("image",), "copyImage copyImageLocation"),
                 (("selection",), "copy"),
                 (("video",), "loop showAllControls")]
        for target, shown in menus:
            with self.subTest(target[0]):
                mark = program.mark()
                program.command("context-menu", *target)
                at = program.wait_log(r"^context menu (shows|left to the app)", after=mark)
                self.assertEqual(program.texts()[at],
                                 f"context menu shows: {shown}" if shown else "context menu left to the app")
        # "Open link" is judged as a click on the link: elsewhere goes to the
        # browser, outside the web view's handlers; the engine's page opens here.
        for link in (ELSEWHERE + "from-menu", engine_page + "from-menu"):
            program.command("context-menu", "link", link)
            mark = program.mark()
            program.command("context-menu-choose", "&Open link")
            if link.startswith(ELSEWHERE):
                at = program.wait_log(rf"^ShellExecuteW {re.escape(link)} ", after=mark)
                self.assertTrue(program.texts()[at].endswith(" outside the event handlers"), program.texts()[at])
            else:
                program.wait_log(rf"^loaded \d+ {re.escape(link)} status 200", after=mark)

        # Keys: the runtime's own reload and history never act; the page
        # still gets them. Find, print and zoom stay the runtime's.
        keys = [("0x74", (), "left to the page, the runtime's reload off"),
                ("0x52", ("ctrl",), "left to the page, the runtime's reload off"),
                ("0x52", ("ctrl", "shift"), "left to the page, the runtime's reload off"),
                ("0x25", ("alt",), "left to the page, the runtime's back off"),
                ("0x27", ("alt",), "left to the page, the runtime's forward off"),
                ("0xA6", (), "left to the page, the runtime's back off"),
                ("0x25", (), "left to the page"),
                ("0x46", ("ctrl",), "the runtime does find"),
                ("0x72", (), "the runtime does find next"),
                ("0x72", ("shift",), "the runtime does find previous"),
                ("0x50", ("ctrl",), "the runtime does print"),
                ("0xBB", ("ctrl",), "the runtime does zoom in")]
        for key, held, outcome in keys:
            with self.subTest(key=key, held=held):
                mark = program.mark()
                program.command("key", key, *held)
                at = program.wait_log(r"^key \S+ ", after=mark)
                self.assertEqual(program.texts()[at].split(" ", 2)[2], outcome)
        program.command("quit")
        self.assertEqual(shell.wait(timeout=60), 0)
        self.assertEqual(program.verdict(), ["clean"])

    def dropped_file_navigation(self, program, path, after):
        """Drops `path` where no handler takes it: what came of the web
        view's navigation to the file, once it is decided."""
        program.command("drop", path)
        address = "file:///" + path.replace("\\", "/").replace(" ", "%20")
        at = program.wait_log(rf"^NavigationStarting (\d+) {re.escape(address)} user=1 ", after=after)
        number = program.texts()[at].split()[1]
        outcome = program.texts()[program.wait_log(rf"^(navigation {number} cancelled by the app|loaded {number} )",
                                                   after=after)]
        return "cancelled by the app" if "cancelled" in outcome else outcome

    def test_a_browser_process_lost_during_the_entry_request_hands_over_to_a_new_engine(self):
        # The engine has taken the token when the browser process ends: the
        # new web view is handed over to a new engine with a new token, never
        # to the spent address again, and the window does not stay on the
        # splash page.
        program = StandinProgram(self.desk, settings="browser-exit-during /desktop/enter\n")
        self.addCleanup(program.dump)
        shell = program.start()
        final = program.handed_over()
        exited = program.wait_log(r"^browser process exits during the request for ")
        spent = program.texts()[exited].rsplit(" ", 1)[1]
        self.assertRegex(spent, ENTRY)
        self.assertNotEqual(ENTRY.match(final).group(2), ENTRY.match(spent).group(2))
        self.assertEqual(self.entries(program).count(spent), 1)
        program.command("quit")
        self.assertEqual(shell.wait(timeout=60), 0)
        self.assertEqual(self.desk.count_processes(ENGINE_IMAGE), 0)
        self.assertEqual(program.verdict(), ["clean"])

    def test_a_browser_process_exit_brings_a_new_web_view_back_on_the_page_shown(self):
        program = StandinProgram(self.desk)
        self.addCleanup(program.dump)
        # In the safe graphics mode, which every environment of the run keeps.
        # The engine serves its pages to its session only, which its entry
        # gave the dead browser process once.
        shell = program.start("--safe-graphics", extra_env={"TAMRI_WINE_ENGINE_SESSION": "1"})
        shown = "http://127.0.0.1:%s/other" % ENTRY.match(program.handed_over()).group(1)
        program.command("click", shown)
        self.engine_page_back(program, 0, re.escape(shown))
        mark = program.mark()
        program.command("browser-exit")
        program.wait_log(r"^environment created$", after=mark)
        program.wait_log(r"^controller created$", after=mark)
        # The page comes back in the session the shell kept, not refused;
        # its value never reaches the log.
        self.engine_page_back(program, mark, re.escape(shown))
        self.assertEqual([t for t in program.texts()[mark:] if t.startswith("AddOrUpdateCookie ")],
                         ["AddOrUpdateCookie tamri_session domain=127.0.0.1 path=/ http-only=1"
                          " same-site=2 secure=0 session=1"])
        self.assertNotIn("wine-tests", self.shell_log())
        # The new web view is the one the bridge answers through.
        mark = program.mark()
        program.command("message", '6:{"cmd":"app.name"}')
        program.wait_log(rf'^PostWebMessageAsJson to {re.escape(shown)} .*"tamri_reply":6[,}}]', after=mark)
        program.command("quit")
        self.assertEqual(shell.wait(timeout=60), 0)
        # The dead environment and its web view were let go as well.
        self.assertEqual(program.verdict(), ["clean"])
        made = program.lines(r"^CreateCoreWebView2EnvironmentWithOptions ")
        self.assertEqual(len(made), 2)
        for line in made:
            self.assertRegex(line, r" arguments=--disable-gpu$")

    def graphics_lines(self):
        return re.findall(r"graphics: .*", self.shell_log())

    def graphics_mode_file(self):
        users = os.path.join(self.desk.prefix, "drive_c", "users")
        user = next(u for u in sorted(os.listdir(users)) if u != "Public")
        try:
            with open(os.path.join(users, user, "AppData", "Roaming", "com.kestrova.ai.desktop",
                                   "graphics-mode")) as f:
                return f.read()
        except FileNotFoundError:
            return None

    def environments(self, program, after=0):
        """The browser arguments of each environment asked for from `after` on."""
        return [t.split(" arguments=", 1)[1] for t in program.texts()[after:]
                if t.startswith("CreateCoreWebView2EnvironmentWithOptions ")]

    def settle(self, program, number):
        """Waits until the shell has dealt with every command so far: a
        bridge call's reply comes after them, and anything they posted."""
        mark = program.mark()
        program.command("message", f'{number}:{{"cmd":"app.name"}}')
        program.wait_log(rf'"tamri_reply":{number}[,}}]', after=mark)

    def engine_page_back(self, program, after, page=r"http://127\.0\.0\.1:\d+/"):
        """Waits for `page` to load from `after` on and checks it is the
        engine's own page, its session kept, not its refusal; gives the
        page's address."""
        at = program.wait_log(rf"^loaded \d+ {page} status ", after=after, timeout=120)
        self.assertRegex(program.texts()[at], r" status 200 title Lumeno AI$")
        return program.texts()[at].split(" ")[2]

    def switched(self, program, mark):
        """Waits for the web view made anew without the GPU, once the old
        browser process ended; gives the index of the new environment's line."""
        ended = program.wait_log(r"^browser process ended$", after=mark)
        made = program.wait_log(r"^CreateCoreWebView2EnvironmentWithOptions ", after=ended)
        self.assertEqual(self.environments(program, ended), ["--disable-gpu"])
        self.assertEqual(program.lines(r"^environment refused"), [])
        program.wait_log(r"^controller created$", after=made)
        return made

    def test_graphics_failures_soon_after_the_start_move_the_web_view_to_the_safe_mode_once_per_version(self):
        gpu_failed = r"^ProcessFailed kind=6$"
        program = StandinProgram(self.desk)
        self.addCleanup(program.dump)
        # The engine serves its pages to its session only, which its entry
        # gave the old web view once.
        session = {"TAMRI_WINE_ENGINE_SESSION": "1"}
        # The GPU process fails twice as soon as there is a web view.
        shell = program.start(extra_env=session)
        program.command("gpu-exit")
        program.command("gpu-exit")
        made = self.switched(program, 0)
        # The engine's page comes in the new web view, which the bridge
        # answers through; the mode is kept, and the log says why.
        engine_page = self.engine_page_back(program, made)
        self.assertEqual(self.environments(program), ["", "--disable-gpu"])
        self.assertEqual(self.graphics_lines(),
                         ["graphics: default",
                          "graphics: safe (the page's process failed twice within a minute of the start)"])
        self.assertRegex(self.graphics_mode_file() or "", r"^1 safe \S+ the page's process failed twice")
        # In the safe mode nothing switches any more.
        mark = program.mark()
        program.command("gpu-exit")
        program.command("gpu-exit")
        self.settle(program, 1)
        self.assertEqual(len(program.lines(gpu_failed)), 4)
        self.assertEqual(self.environments(program, mark), [])
        self.assertIn(f"PostWebMessageAsJson to {engine_page} ", program.lines(r'"tamri_reply":1[,}]')[0])
        program.command("quit")
        self.assertEqual(shell.wait(timeout=60), 0)
        self.assertEqual(program.verdict(), ["clean"])

        # The user asks for the GPU again: this version has switched once
        # and does not by itself again, however the GPU fails.
        mark = program.mark()
        shell = program.start("--no-safe-graphics", extra_env=session)
        program.command("gpu-exit")
        program.command("gpu-exit")
        engine_page = self.engine_page_back(program, mark)
        self.settle(program, 2)
        self.assertEqual(len(program.lines(gpu_failed)), 6)
        self.assertEqual(self.environments(program, mark), [""])
        self.assertNotRegex(self.graphics_mode_file() or "", r"(?m)^1 safe ")
        self.assertIn("no switch to the safe graphics mode (the page's process failed twice within a minute"
                      " of the start): the shell switches by itself once per version", self.shell_log())
        self.assertEqual(self.graphics_lines()[-1], "graphics: default")
        # Our page with "Reload" offers the switch instead, and brings the
        # page that was shown back.
        reload = program.mark()
        program.command("render-exit")
        program.wait_log(rf"^loaded \d+ {re.escape(engine_page)} status 200", after=reload)
        program.command("render-exit")
        program.wait_log(rf"^loaded \d+ {re.escape(RECOVERY)} status 200", after=reload)
        switch = program.mark()
        program.command("message", '3:{"cmd":"shell.reload_without_graphics_acceleration"}')
        made = self.switched(program, switch)
        # The engine's page again, in its session, which went over as it
        # was; its value never reaches the log.
        self.engine_page_back(program, made, re.escape(engine_page))
        self.assertEqual([t for t in program.texts()[switch:] if t.startswith("AddOrUpdateCookie ")],
                         ["AddOrUpdateCookie tamri_session domain=127.0.0.1 path=/ http-only=1"
                          " same-site=2 secure=0 session=1"])
        self.assertNotIn("wine-tests", self.shell_log())
        self.assertEqual(self.graphics_lines()[-1], "graphics: safe (asked for on the page that offers a reload)")
        program.command("quit")
        self.assertEqual(shell.wait(timeout=60), 0)
        self.assertEqual(program.verdict(), ["clean"])

        # A second start that asks for the safe mode hands over, and the
        # running shell switches the same way, its engine and session kept;
        # a page in full screen gives the window back, as its web view goes.
        mark = program.mark()
        shell = program.start("--no-safe-graphics", extra_env=session)
        engine_page = self.engine_page_back(program, mark)
        entries = self.entries(program)
        program.command("fullscreen", "on")
        wait_for(self.full_screen, what="the window in full screen")
        switch = program.mark()
        second = self.desk.start_shell("--safe-graphics", program=program.exe)
        self.assertEqual(second.wait(timeout=90), 0)
        made = self.switched(program, switch)
        self.engine_page_back(program, made, re.escape(engine_page))
        wait_for(lambda: (f := self.frame()) and f["framed"] and f["visible"], what="the window framed again")
        self.assertEqual(self.entries(program), entries)
        self.assertEqual(self.desk.count_processes(ENGINE_IMAGE), 1)
        program.command("quit")
        self.assertEqual(shell.wait(timeout=60), 0)
        self.assertEqual(program.verdict(), ["clean"])

    def test_a_runtime_that_never_gives_the_cookies_still_gets_its_web_view_switched(self):
        program = StandinProgram(self.desk, settings="cookies-unanswered\n")
        self.addCleanup(program.dump)
        shell = program.start(extra_env={"TAMRI_WINE_ENGINE_SESSION": "1"})
        self.engine_page_back(program, 0)
        mark = program.mark()
        program.command("gpu-exit")
        program.command("gpu-exit")
        asked = program.wait_log(r"^GetCookies http://127\.0\.0\.1:\d+/$", after=mark)
        # The old web view is closed after a short wait, without the session:
        # the engine refuses the page, and the window is the new web view's.
        made = self.switched(program, asked)
        at = program.wait_log(r"^loaded \d+ http://127\.0\.0\.1:\d+/ status ", after=made, timeout=120)
        self.assertRegex(program.texts()[at], r" status 403 title Refused$")
        self.assertEqual(program.lines(r"^AddOrUpdateCookie "), [])
        self.settle(program, 1)
        program.command("quit")
        self.assertEqual(shell.wait(timeout=60), 0)
        self.assertEqual(program.verdict(), ["clean"])

    def test_a_splash_page_that_paints_nothing_moves_the_web_view_to_the_safe_mode(self):
        # The engine listens only when the test says, so the splash page stays.
        listens = os.path.join(self.desk.root, "engine-listens")
        program = StandinProgram(self.desk)
        self.addCleanup(program.dump)
        shell = program.start(splash_paints=False,
                              extra_env={"TAMRI_WINE_ENGINE_LISTEN_FILE": windows_path(listens)})
        program.wait_log(rf"^loaded \d+ {re.escape(SPLASH)} status 200", timeout=120)
        made = self.switched(program, 0)
        self.assertEqual(self.graphics_lines(),
                         ["graphics: default", "graphics: safe (the splash page painted nothing within 15 s)"])
        program.wait_log(rf"^loaded \d+ {re.escape(SPLASH)} status 200", after=made)
        # The new web view is where the engine's page comes.
        with open(listens, "w"):
            pass
        at = program.wait_log(r"^loaded \d+ http://127\.0\.0\.1:\d+/ status 200", after=made, timeout=120)
        self.assertRegex(program.texts()[at], r"^loaded \d+ http://127\.0\.0\.1:\d+/ ")
        self.assertEqual(self.environments(program), ["", "--disable-gpu"])
        program.command("quit")
        self.assertEqual(shell.wait(timeout=60), 0)
        self.assertEqual(program.verdict(), ["clean"])

    def test_hiding_is_told_to_the_view_an_error_page_stays_and_the_engines_notifications_reach_the_tray(self):
        self.desk.start_tray_host()
        program = StandinProgram(self.desk)
        self.addCleanup(program.dump)
        shell = program.start("--minimized")
        icon = wait_for(self.desk.tray_icon, timeout=90, what="the tray icon")
        engine_page = "http://127.0.0.1:%s/" % ENTRY.match(program.handed_over()).group(1)
        self.assertIn("IsVisible 0", program.texts())
        self.assertNotIn("IsVisible 1", program.texts())
        # Hidden a while, the view is asked to keep its memory low; its
        # pages keep running.
        program.wait_log(r"^memory usage target level low$", timeout=120)
        self.assertEqual(program.lines(r"TrySuspend"), [])
        # The engine's own "not found" and "signed out" pages are the user's
        # place, not the web view's error page. Between them the window is
        # closed to the tray, which the view is told too.
        for number, (path, status) in enumerate([("missing", 404), ("private", 401)]):
            with self.subTest(status):
                if number:
                    mark = program.mark()
                    g = self.desk.geometry(self.desk.windows()[0])
                    self.desk.click(int(g["Absolute upper-left X"]) + 200, int(g["Absolute upper-left Y"]) + 200)
                    self.desk.key("alt+F4")
                    wait_for(lambda: self.desk.windows() == [], what="the window to hide")
                    program.wait_log(r"^IsVisible 0$", after=mark)
                page = engine_page + path
                mark = program.mark()
                program.command("click", page)
                program.wait_log(rf"^loaded \d+ {re.escape(page)} status {status}", after=mark)
                program.wait_log(r"^NavigationCompleted \d+ success=0", after=mark)
                mark = program.mark()
                self.desk.click(*icon)
                wait_for(self.desk.windows, what="the window")
                shown = program.wait_log(r"^IsVisible 1$", after=mark)
                # Back to normal before the view draws again, after however
                # short a hide.
                levels = [t for t in program.texts()[:shown] if t.startswith("memory usage target level ")]
                self.assertEqual(levels[-1], "memory usage target level normal")
                # A message's reply goes to the page shown once the window is back.
                program.command("message", f'{7 + number}:{{"cmd":"app.name"}}')
                program.wait_log(rf"^PostWebMessageAsJson to {re.escape(page)} ", after=mark)
                self.assertEqual([t for t in program.texts()[mark:] if t.startswith("Navigate ")], [])
        self.engines_notifications_reach_the_tray(program, engine_page)
        program.command("quit")
        self.assertEqual(shell.wait(timeout=60), 0)
        self.assertEqual(program.verdict(), ["clean"])

    def place_file(self):
        users = [u for u in glob.glob(os.path.join(self.desk.prefix, "drive_c", "users", "*"))
                 if os.path.basename(u) != "Public"]
        return os.path.join(users[0], "AppData", "Roaming", "com.kestrova.ai.desktop", "window-place")

    def frame(self):
        """The main window as Windows sees it: rectangle, frame, state and its monitor."""
        fields = self.desk.wine_output("the window's frame", PROBE, "frame", WINDOW_CLASS).split()
        if fields == ["none"]:
            return None
        flags = dict(f.split("=") for f in fields[4:8])
        return {"rect": tuple(map(int, fields[:4])), "framed": flags["caption"] == flags["frame"] == "1",
                "maximized": flags["maximized"] == "1", "visible": flags["visible"] == "1",
                "normal": tuple(map(int, fields[9:13])), "monitor": tuple(map(int, fields[14:18]))}

    def full_screen(self):
        f = self.frame()
        return f and f["visible"] and not f["framed"] and f["rect"] == f["monitor"] and f

    def start_at(self, program, place):
        """Starts the shell with `place` kept; gives it and the window once the engine's page shows."""
        os.makedirs(os.path.dirname(self.place_file()), exist_ok=True)
        with open(self.place_file(), "w") as f:
            f.write(place)
        mark = program.mark()
        shell = program.start()
        program.wait_log(r"^loaded \d+ http://127\.0\.0\.1:\d+/ status 200", after=mark, timeout=120)
        maximised = place.endswith(" 1\n")
        window = wait_for(lambda: (f := self.frame()) and f["visible"] and f["framed"]
                          and f["maximized"] == maximised and f, what="the window at its place")
        return shell, window

    def end_in_full_screen(self, program, shell, place):
        """Ended in full screen, after a save: the place kept is the one before it."""
        os.utime(self.place_file(), (0, 0))
        program.command("fullscreen", "on")
        self.assertFalse(wait_for(self.full_screen, what="the window in full screen")["maximized"])
        wait_for(lambda: os.stat(self.place_file()).st_mtime_ns != 0, timeout=30, what="the place saved")
        program.command("quit")
        self.assertEqual(shell.wait(timeout=60), 0)
        with open(self.place_file()) as f:
            self.assertEqual(f.read(), place)
        self.assertEqual(program.verdict(), ["clean"])

    def test_a_pages_full_screen_covers_the_monitor_and_the_place_kept_is_the_one_before_it(self):
        self.desk.start_tray_host()
        program = StandinProgram(self.desk)
        self.addCleanup(program.dump)
        normal, maximised = "1 200 120 1000 700 0\n", "1 200 120 1000 700 1\n"

        shell, before = self.start_at(program, normal)
        # The page's own call and Escape, which the runtime handles, both
        # leave; so does a browser process that ends, and a new web view
        # takes the page up in the window as it was.
        leaving = {"Escape": ["key", "0x1B"], "exitFullscreen()": ["fullscreen", "off"],
                   "the browser process's end": ["browser-exit"]}
        for leave, command in leaving.items():
            program.command("fullscreen", "on")
            wait_for(self.full_screen, what="the window in full screen")
            mark = program.mark()
            program.command(*command)
            wait_for(lambda: self.frame() == before, what=f"the window back as before ({leave})")
        program.wait_log(r"^loaded \d+ http://127\.0\.0\.1:\d+/ status 200", after=mark)
        # Hidden to the tray in full screen: the page is asked to leave it,
        # and the window comes back as it was before.
        program.command("fullscreen", "on")
        wait_for(self.full_screen, what="the window in full screen")
        mark = program.mark()
        self.desk.wine_output("closing the window", PROBE, "close", WINDOW_CLASS)
        wait_for(lambda: not self.frame()["visible"], what="the window hidden")
        program.wait_log(r"^ExecuteScript .*document\.exitFullscreen\(\)", after=mark)
        program.wait_log(r"^ContainsFullScreenElementChanged 0$", after=mark)
        self.desk.click(*wait_for(self.desk.tray_icon, timeout=90, what="the tray icon"))
        wait_for(lambda: self.frame() == before, what="the window shown as before")
        self.end_in_full_screen(program, shell, normal)

        # Maximised: full screen is a plain window over the monitor, and
        # the place kept stays maximised; leaving maximises it again. (Wine
        # without a window manager neither sizes a maximised window nor
        # keeps its normal rectangle when it is maximised again: the way
        # back to that rectangle is shown by the unit tests, WindowPlaceWin.)
        shell, _ = self.start_at(program, maximised)
        self.end_in_full_screen(program, shell, maximised)
        shell, _ = self.start_at(program, maximised)
        program.command("fullscreen", "on")
        wait_for(self.full_screen, what="the window in full screen")
        program.command("key", "0x1B")
        wait_for(lambda: (f := self.frame()) and f["maximized"] and f["framed"] and f["visible"],
                 what="the window maximised again")
        program.command("quit")
        self.assertEqual(shell.wait(timeout=60), 0)
        self.assertEqual(program.verdict(), ["clean"])

    def shell_log(self):
        users = os.path.join(self.desk.prefix, "drive_c", "users")
        user = next(u for u in sorted(os.listdir(users)) if u != "Public")
        try:
            with open(os.path.join(users, user, "AppData", "Local", "Tamri", "logs", "shell.log"),
                      encoding="utf-8", errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def engines_notifications_reach_the_tray(self, program, engine_page):
        """The engine's page notifies a user whose window is hidden, in the
        tray icon's balloon; a click brings the window back and reaches the
        page. Our own origin and any other are refused; a burst stays bounded."""
        origin = engine_page.rstrip("/")
        g = self.desk.geometry(self.desk.windows()[0])
        self.desk.click(int(g["Absolute upper-left X"]) + 200, int(g["Absolute upper-left Y"]) + 200)
        self.desk.key("alt+F4")
        wait_for(lambda: self.desk.windows() == [], what="the window to hide")

        # Granted with no prompt of ours, once: the origin asks first, as
        # the runtime makes it.
        mark = program.mark()
        program.command("notify", "Mission done", "The report is ready")
        at = program.wait_log(r"^NotificationReceived \d+ from " + re.escape(origin) + "$", after=mark)
        number = program.texts()[at].split()[1]
        self.assertIn(f"notification permission for {origin} allow", program.texts()[mark:at])
        program.wait_log(r"^tray balloon title=Mission done text=The report is ready icon=user own-icon"
                         r" quiet-time$", after=mark)
        program.wait_log(rf"^notification {number} shown$", after=mark)
        self.assertIn(f"notification {number} handled by the app", program.texts()[mark:])
        self.assertEqual(self.desk.windows(), [])
        mark = program.mark()
        program.command("balloon", "clicked")
        wait_for(self.desk.windows, what="the window back on the balloon's click")
        program.wait_log(rf"^notification {number} clicked$", after=mark)
        program.wait_log(rf"^notification {number} closed$", after=mark)
        program.wait_log(r"^IsVisible 1$", after=mark)

        # The page closing its own takes the balloon down; the page hears
        # nothing more of it.
        mark = program.mark()
        program.command("notify", "Draft", "Saved")
        at = program.wait_log(rf"^notification (\d+) shown$", after=mark)
        number = program.texts()[at].split()[1]
        program.command("close-notification", number)
        program.wait_log(r"^tray balloon hidden$", after=mark)
        self.assertNotIn(f"notification {number} closed", program.texts()[mark:])

        # Our own pages and every other origin, a frame's included, stay
        # refused, and are not asked again.
        for frame in ["tamri://desktop.invalid/index.html", "https://example.invalid/frame",
                      "http://127.0.0.1:1/"]:
            with self.subTest(frame):
                other = re.match(r"^[a-z]+://[^/]+", frame).group(0)
                for _ in range(2):
                    mark = program.mark()
                    program.command("frame-notify", frame, "Spoofed", "Click me")
                    program.wait_log(rf"^notification refused for {re.escape(other)}$", after=mark)
                self.assertEqual(len(program.lines(rf"^notification permission for {re.escape(other)} deny$")), 1)
        self.assertEqual(program.lines(r"^tray balloon title=Spoofed"), [])

        # A burst of 50: a few show, each in place of the last, then only the
        # newest; every other one is closed for its page, and shell.log says
        # so once, without the notifications' texts.
        mark = program.mark()
        for i in range(1, 51):
            program.command("notify", f"Burst {i}", "of fifty")
        program.wait_log(r"^tray balloon title=Burst 50 text=of fifty ", after=mark, timeout=60)
        burst = [t.split()[1] for t in program.texts()[mark:] if t.startswith("NotificationReceived ")]
        self.assertEqual(len(burst), 50)
        balloons = program.lines(r"^tray balloon title=Burst ")
        self.assertLessEqual(len(balloons), 4, balloons)
        for n in burst[:-1]:
            program.wait_log(rf"^notification {n} closed$", after=mark)
        self.assertEqual([t for t in program.texts()[mark:] if t == f"notification {burst[-1]} closed"], [])
        closes = [t for t in program.texts()[mark:] if re.match(r"^notification \d+ closed", t)]
        self.assertEqual(len(closes), 49, closes)
        log = wait_for(lambda: re.search(r"page notifications: \d+ of a burst dropped, the newest shown",
                                         self.shell_log()) and self.shell_log(), what="the burst's line")
        self.assertEqual(len(re.findall(r"page notifications: ", log)), 1, log)
        for text in ("Mission done", "Burst", "Spoofed", "report is ready"):
            self.assertNotIn(text, log)

    def test_a_failed_runtime_start_ends_in_a_dialog_and_exit_1_and_a_later_start_works(self):
        cases = {
            "fails": "environment-result 0x80004005\n",
            "refuses the call": "environment-call-result 0x80070005\n",
            "never completes": "environment-never\n",
        }
        for number, (case, settings) in enumerate(cases.items()):
            with self.subTest(case):
                program = StandinProgram(self.desk, settings=settings, name=f"program-{number}")
                self.addCleanup(program.dump)
                shell = program.start()
                # The window exists before the runtime answers: the dialog is
                # the small one. Within the start's time limit (30 s) and
                # Wine's slowness; the shell may end without a word instead.
                def dialogs():
                    return [w for w in self.desk.windows()
                            if int(self.desk.geometry(w).get("Width", 100000)) < 1000]
                wait_for(lambda: dialogs() or shell.poll() is not None, timeout=120, what="the dialog")
                self.assertEqual(len(dialogs()), 1, "no dialog told the user")
                self.desk.key("Return", window=dialogs()[0])
                self.assertEqual(shell.wait(timeout=60), 1)
                self.assertEqual(self.desk.count_processes(ENGINE_IMAGE), 0)
        # The failed starts left nothing that keeps the next one out.
        program = StandinProgram(self.desk, name="program-after")
        self.addCleanup(program.dump)
        shell = program.start()
        self.assertRegex(program.handed_over(), ENTRY)
        program.command("quit")
        self.assertEqual(shell.wait(timeout=60), 0)
        self.assertEqual(program.verdict(), ["clean"])


if __name__ == "__main__":
    unittest.main()
