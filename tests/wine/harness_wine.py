"""The Windows shell under Wine, in a private desktop: a virtual X display with
a system tray, and a Wine prefix of the test's own, so that its single-instance
lock, registry, user folders and processes meet no other test's.

The shell is the Wine test build: the real Windows shell whose window is a
plain Win32 window that writes each navigate and script request to a file.
A test observes what a user or peer would: windows and the tray on the
display, the screen itself, what the window was asked to show, the registry,
processes and exit codes as Windows reports them.
"""
import fcntl
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
from harness import Desktop, pid_alive, wait_for  # noqa: E402,F401  (shared with the Linux suites)

SHELL = os.environ.get("TAMRI_WINE_SHELL", "")
ENGINE = os.environ.get("TAMRI_WINE_ENGINE", "")
PROBE = os.environ.get("TAMRI_WINE_PROBE", "")
TEMPLATE = os.environ.get("TAMRI_WINE_TEMPLATE", "")
RECORD_FILE = os.environ.get("TAMRI_WINE_RECORD_FILE", "")  # below the local application data folder

SHELL_IMAGE = os.path.basename(SHELL)
ENGINE_IMAGE = os.path.basename(ENGINE)
SHELL_CLASS = "^" + SHELL_IMAGE.replace(".", r"\.") + "$"
RUN_KEY = r"Software\Microsoft\Windows\CurrentVersion\Run"
PRODUCT = "Lumeno AI"

WINE = shutil.which("wine64") or "wine"
# Wine's own optional parts never install (no prompts), its crash dialog never
# shows: a crash ends the process and the test sees the exit code.
WINE_ENV = {
    "WINEARCH": "win64",
    "WINEDEBUG": "-all",
    "WINEDLLOVERRIDES": "mscoree,mshtml=",
}

# Files a Wine prefix only reads (programs and libraries) are shared with the
# template through hard links; everything else, the registry above all, which
# Wine rewrites in place, is a copy of the test's own.
SHARED_SUFFIXES = {".dll", ".exe", ".drv", ".sys", ".ocx", ".cpl", ".acm", ".ax", ".tlb", ".ds",
                   ".nls", ".ttf", ".fon", ".msstyles", ".mui"}


def windows_path(path):
    """A host path as Windows programs under Wine see it (the host's root is Z:)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def _make_template():
    """The prefix every test starts from, made once per build folder and
    never run again, so that it stays as it was made. Made anew for another
    Wine, which would otherwise update each test's prefix, and with it the
    template's shared files."""
    made = os.path.join(TEMPLATE, ".made")
    version = subprocess.run([WINE, "--version"], capture_output=True, text=True).stdout.strip()
    with open(TEMPLATE + ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if os.path.exists(made):
            with open(made) as f:
                if f.read() == version:
                    return
        shutil.rmtree(TEMPLATE, ignore_errors=True)
        env = dict(os.environ, WINEPREFIX=TEMPLATE, **WINE_ENV)
        env.pop("DISPLAY", None)
        subprocess.run(["wineboot", "-i"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        subprocess.run([WINE, "reg", "add", r"HKCU\Software\Wine\WineDbg", "/v", "ShowCrashDialog",
                        "/t", "REG_DWORD", "/d", "0", "/f"], env=env, capture_output=True, check=True)
        subprocess.run(["wineserver", "-w"], env=env, check=True)
        with open(made, "w") as f:
            f.write(version)


def _clone_prefix(source, target):
    for root, dirs, files in os.walk(source):
        rel = os.path.relpath(root, source)
        os.makedirs(os.path.join(target, rel), exist_ok=True)
        for name in dirs + files:
            src, dst = os.path.join(root, name), os.path.join(target, rel, name)
            if os.path.islink(src):
                os.symlink(os.readlink(src), dst)
                if name in dirs:
                    dirs.remove(name)
            elif name in files:
                if os.path.splitext(name)[1].lower() in SHARED_SUFFIXES:
                    os.link(src, dst)
                else:
                    shutil.copy2(src, dst)


class WineDesktop(Desktop):
    """A virtual display with a tray host and a Wine prefix of its own; ends
    everything it started, in the prefix too."""

    def __init__(self):
        if not (SHELL and ENGINE and PROBE and TEMPLATE and RECORD_FILE):
            raise RuntimeError("run through ctest: TAMRI_WINE_* name the programs and settings")
        self._watchers = []
        # Whose windows count as the shell's: the image name of its program.
        self.app_class = SHELL_CLASS
        super().__init__()
        _make_template()
        self.prefix = os.path.join(self.root, "prefix")
        _clone_prefix(TEMPLATE, self.prefix)
        self.env.update(WINE_ENV, WINEPREFIX=self.prefix)
        # Make the prefix's server and services come up before a test starts
        # its clock, and keep them up between the test's programs.
        self.wine_output("probe", PROBE, "count", "none.exe")

    # --- programs under Wine ---------------------------------------------

    def start_shell(self, *args, extra_env=None, program=SHELL):
        """The shell, finding its engine where it looks by default."""
        env = dict(self.env, **(extra_env or {}))
        log = open(os.path.join(self.root, f"shell-{len(self._procs)}.log"), "w+")
        proc = subprocess.Popen([WINE, program, *args], env=env, stdout=log, stderr=subprocess.STDOUT,
                                stdin=subprocess.DEVNULL)
        proc.log = log
        self._procs.append(proc)
        return proc

    def wine_output(self, what, *argv, timeout=120):
        r = subprocess.run([WINE, *argv], env=self.env, capture_output=True, text=True, timeout=timeout)
        if r.returncode != 0:
            raise AssertionError(f"{what} failed ({r.returncode}): {r.stdout}{r.stderr}")
        return r.stdout

    def count_processes(self, image):
        """Processes running `image`, as Windows in this prefix counts them."""
        return int(self.wine_output("process count", PROBE, "count", image).split()[0])

    def watch_exit(self, image):
        """Starts watching the one process running `image`; the returned
        function waits for it to end and gives its exit code."""
        proc = subprocess.Popen([WINE, PROBE, "exit-code", image], env=self.env, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, text=True)
        self._watchers.append(proc)
        first = proc.stdout.readline()
        if not first.startswith("watching"):
            raise AssertionError(f"cannot watch {image}: {first}")

        def exit_code(timeout=60):
            out, _ = proc.communicate(timeout=timeout)
            return int(out.split()[0])
        return exit_code

    # --- what the shell did ----------------------------------------------

    def window_requests(self):
        """The requests the shell's window carried out, oldest first, as
        (kind, text) pairs: ("navigate", address) or ("script", source)."""
        users = os.path.join(self.prefix, "drive_c", "users")
        for user in sorted(os.listdir(users)):
            path = os.path.join(users, user, "AppData", "Local", *RECORD_FILE.replace("\\", "/").split("/"))
            if os.path.exists(path):
                with open(path, encoding="utf-8", errors="replace") as f:
                    return [tuple(line.rstrip("\n").split(" ", 1)) for line in f if line.strip()]
        return []

    def navigations(self):
        return [text for kind, text in self.window_requests() if kind == "navigate"]

    def run_value(self):
        """The start-at-sign-in command in a Run key (the machine's, or the
        user's where the machine's is closed to the shell), or None."""
        for hive in ("HKLM", "HKCU"):
            r = subprocess.run([WINE, "reg", "query", hive + "\\" + RUN_KEY, "/v", PRODUCT], env=self.env,
                               capture_output=True, text=True, timeout=120)
            for line in r.stdout.splitlines() if r.returncode == 0 else []:
                if line.strip().startswith(PRODUCT) and "REG_SZ" in line:
                    return line.split("REG_SZ", 1)[1].strip()
        return None

    # --- what is on the screen -------------------------------------------

    def windows(self, name="^Lumeno AI$", only_visible=True, app_class=None):
        return super().windows(name, only_visible, app_class or self.app_class)

    def popup_region(self):
        """Where the shell's open menu is on the screen, or None."""
        ids = self.run(["xdotool", "search", "--onlyvisible", "--classname", self.app_class]).stdout.split()
        for w in ids:
            g = self.geometry(int(w))
            if g.get("Override Redirect State") == "yes" and int(g.get("Height", "0")) > 40:
                return (int(g["Absolute upper-left X"]), int(g["Absolute upper-left Y"]),
                        int(g["Width"]), int(g["Height"]))
        return None

    def read_text(self, x, y, width, height, scale=5):
        # Wine draws its menus and dialogs in a small bitmap font: larger
        # reads better.
        return super().read_text(x, y, width, height, scale)

    def tray_icon(self):
        """Centre of the shell's icon once Wine has docked it in the tray."""
        ids = self.run(["xdotool", "search", "--onlyvisible", "--classname", r"^explorer\.exe$"]).stdout.split()
        for w in ids:
            g = self.geometry(int(w))
            width, height = int(g.get("Width", "0")), int(g.get("Height", "0"))
            # The tray (32 px high, top right) holds nothing else of Wine's.
            if 4 < width <= 48 and 4 < height <= 48 and int(g["Absolute upper-left Y"]) < 40:
                return (int(g["Absolute upper-left X"]) + width // 2,
                        int(g["Absolute upper-left Y"]) + height // 2)
        return None

    def close(self):
        for proc in self._procs:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        # Everything else that ran in the prefix ran for this test.
        subprocess.run(["wineserver", "-k"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=60)
        for proc in self._watchers:
            if proc.poll() is None:
                proc.kill()
            proc.wait()
        super().close()
