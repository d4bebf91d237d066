"""The unchanged shipping shell under Wine with the stand-in web view runtime
beside it: a copy of the program in a folder of the test's own, with the
stand-in as its WebView2Loader.dll and the Wine tests' engine where the shell
looks for its engine.

The stand-in reads its settings and the test's commands from files beside
it, and writes what happened to a log beside it (one line each: thread,
"ui" or "off-ui", text) and, when the process ends, its verdict."""
import os
import re
import shutil
import threading

from harness_wine import ENGINE, WineDesktop, wait_for  # noqa: F401

SHIPPING_SHELL = os.environ.get("TAMRI_WINE_SHIPPING_SHELL", "")
STANDIN = os.environ.get("TAMRI_WINE_WEBVIEW_STANDIN", "")

SPLASH = "tamri://desktop.invalid/index.html"
ENTRY = re.compile(r"^http://127\.0\.0\.1:(\d+)/desktop/enter\?token=(\S+)$")


class StandinProgram:
    def __init__(self, desk, settings="", name="program"):
        if not (SHIPPING_SHELL and STANDIN):
            raise RuntimeError("run through ctest: TAMRI_WINE_SHIPPING_SHELL and TAMRI_WINE_WEBVIEW_STANDIN")
        self.desk = desk
        self.folder = os.path.join(desk.root, name)
        os.makedirs(os.path.join(self.folder, "engine"))
        self.exe = os.path.join(self.folder, os.path.basename(SHIPPING_SHELL))
        shutil.copy2(SHIPPING_SHELL, self.exe)
        shutil.copy2(STANDIN, os.path.join(self.folder, "WebView2Loader.dll"))
        shutil.copy2(ENGINE, os.path.join(self.folder, "engine", os.path.basename(ENGINE)))
        with open(self.path("settings"), "w") as f:
            f.write(settings)
        self.proc = None
        self._writing = threading.Lock()
        self._painter = None
        # The shell's windows are those of this program's image.
        desk.app_class = "^" + re.escape(os.path.basename(self.exe)) + "$"

    def dump(self):
        """The stand-in's account, for the output ctest shows when a test fails."""
        print(f"--- stand-in log ({self.folder}) ---")
        for ui, text in self.log():
            print(("    " if ui else "OFF ") + text[:300])
        print("--- verdict:", self.verdict())

    def path(self, what):
        return os.path.join(self.folder, f"webview-standin-{what}.txt")

    def start(self, *args, extra_env=None, splash_paints=True):
        """`splash_paints`: our splash page reports its first painted frame,
        as its script does in a real web view; False for a page that never
        paints (a broken graphics driver)."""
        self.stop_painting()
        # Each start reads the commands from the beginning: none of an earlier one.
        if os.path.exists(self.path("commands")):
            os.remove(self.path("commands"))
        self.proc = self.desk.start_shell(*args, program=self.exe, extra_env=extra_env)
        if splash_paints:
            self._painter = SplashPainter(self)
        return self.proc

    def stop_painting(self):
        if self._painter:
            self._painter.stop()
            self._painter = None

    # --- what the test does to the page ------------------------------------

    def command(self, *fields):
        with self._writing, open(self.path("commands"), "a", encoding="utf-8") as f:
            f.write("\t".join(fields) + "\n")

    # --- what happened -----------------------------------------------------

    def log(self):
        """The stand-in's log: (not off the UI thread?, text) per line."""
        try:
            with open(self.path("log"), encoding="utf-8", errors="replace") as f:
                lines = f.read().splitlines()
        except FileNotFoundError:
            return []
        out = []
        for line in lines:
            _, where, text = line.split(" ", 2)
            out.append((where != "off-ui", text))
        return out

    def texts(self):
        return [text for _, text in self.log()]

    def wait_log(self, pattern, timeout=60, after=0):
        """Index of the first line from `after` on matching `pattern`."""
        expr = re.compile(pattern)

        def found():
            for i, text in enumerate(self.texts()[after:], after):
                if expr.search(text):
                    return i + 1  # 1-based, so that it is true
            return None
        return wait_for(found, timeout=timeout, what=pattern) - 1

    def lines(self, pattern):
        expr = re.compile(pattern)
        return [t for t in self.texts() if expr.search(t)]

    def verdict(self):
        try:
            with open(self.path("verdict"), encoding="utf-8") as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return None

    def mark(self):
        return len(self.texts())

    def handed_over(self, timeout=120):
        """Waits for the engine's page to be loaded; gives the entry address."""
        at = self.wait_log(r"^loaded \d+ http://127\.0\.0\.1:\d+/ status 200", timeout=timeout)
        entries = [t.split(" ", 2)[2].split(" ")[0] for t in self.texts()[:at]
                   if t.startswith("NavigationStarting ") and "/desktop/enter?token=" in t]
        return entries[-1] if entries else None


class SplashPainter:
    """Our splash page's first-paint report, which a script of the shell's
    sends through the command bridge once the page has painted a frame. The
    stand-in runs no scripts, so this plays the page: each time the splash
    page has loaded in a web view that is visible (a hidden one paints
    nothing), the page sends the report. Stops with the shell."""

    FIRST_ID = 90000

    def __init__(self, program):
        self.program = program
        self.proc = program.proc
        self.done = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def stop(self):
        self.done.set()
        self.thread.join(timeout=10)

    def run(self):
        seen = len(self.program.texts())
        loaded = visible = False
        number = self.FIRST_ID
        while not self.done.is_set() and self.proc.poll() is None:
            texts = self.program.texts()
            for text in texts[seen:]:
                if text.startswith("IsVisible "):
                    visible = text == "IsVisible 1"
                elif text.startswith("controller created"):
                    visible = True  # the runtime's default, until told
                elif text.startswith("loaded "):
                    loaded = text.split(" ")[2] == SPLASH and " status 200" in text
            seen = len(texts)
            if loaded and visible:
                loaded = False
                number += 1
                self.program.command("message", f'{number}:{{"cmd":"shell.splash_painted"}}')
            self.done.wait(0.2)
