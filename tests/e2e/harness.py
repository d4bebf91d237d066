"""A private desktop for end-to-end tests: a virtual X display, a fresh home
with its own XDG folders, and the real shell started in it.

Everything a test observes is what a user or a peer would see: windows on the
display, what the engine received, files, exit codes, the screen itself.
"""
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time

BIN = os.environ.get("TAMRI_BIN") or os.path.abspath(
    os.path.join(os.path.dirname(__file__), "..", "..", "build", "bin"))
SHELL = os.path.join(BIN, "tamri-desktop")
DEV_ENGINE = os.path.join(BIN, "engine", "tamri-engine")
HERE = os.path.dirname(os.path.abspath(__file__))
RECORDING_ENGINE = os.path.join(HERE, "recording_engine.sh")
NOTIFICATION_SERVER = os.path.join(HERE, "notification_server.py")
SNI_WATCHER = os.path.join(HERE, "sni_watcher.py")


def wait_for(predicate, timeout=20.0, interval=0.1, what="condition"):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(interval)


def pid_alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    # A zombie is gone for the user.
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().split(") ", 1)[1][0] != "Z"
    except OSError:
        return False


class Desktop:
    """A virtual display and a private user; ends everything it started.

    The display is an X server (Xvfb), or with wayland=True a Wayland
    compositor (weston, headless) and no X display at all."""

    def __init__(self, width=1920, height=1080, wayland=False):
        self.root = tempfile.mkdtemp(prefix="tamri-e2e-")
        self.home = self._dir("home")
        self.runtime = self._dir("runtime", mode=0o700)
        self.records = self._dir("records")
        self._procs = []
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.home,
            "USER": os.environ.get("USER", "root"),
            "LANG": "C.UTF-8",
            "XDG_CONFIG_HOME": self._dir("home/.config"),
            "XDG_DATA_HOME": self._dir("home/.local/share"),
            "XDG_CACHE_HOME": self._dir("home/.cache"),
            "XDG_STATE_HOME": self._dir("home/.local/state"),
            "XDG_RUNTIME_DIR": self.runtime,
            "NO_AT_BRIDGE": "1",
            "TAMRI_E2E_RECORDS": self.records,
            "TAMRI_E2E_DEV_ENGINE": DEV_ENGINE,
        }
        # A sound client (the web view's) finds no server of its own to
        # start, which would outlive the desktop.
        os.makedirs(os.path.join(self.env["XDG_CONFIG_HOME"], "pulse"))
        with open(os.path.join(self.env["XDG_CONFIG_HOME"], "pulse", "client.conf"), "w") as f:
            f.write("autospawn = no\n")
        if wayland:
            self._start_weston(width, height)
            return
        read_fd, write_fd = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as f:
            number = f.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number
        self.env["DISPLAY"] = self.display

    def _start_weston(self, width, height):
        # A black screen without panel or lock, so a window is all there is to
        # see; the debug protocol lets weston-screenshooter take pictures.
        config = os.path.join(self.root, "weston.ini")
        with open(config, "w") as f:
            f.write("[core]\nidle-time=0\n[shell]\npanel-position=none\n"
                    "background-color=0xff000000\nbackground-image=\nlocking=false\n")
        self.display = "wayland-tamri"
        self.server = subprocess.Popen(
            ["weston", "--backend=headless-backend.so", "--use-pixman", "--debug", f"--config={config}",
             f"--socket={self.display}", f"--width={width}", f"--height={height}",
             f"--log={os.path.join(self.root, 'weston.log')}"],
            env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: os.path.exists(os.path.join(self.runtime, self.display + ".lock")) or
                 self.server.poll() is not None, what="weston")
        if self.server.poll() is not None:
            raise RuntimeError("weston did not start")
        self.env.update(WAYLAND_DISPLAY=self.display, GDK_BACKEND="wayland")

    def _dir(self, name, mode=0o755):
        path = os.path.join(self.root, name)
        os.makedirs(path, mode=mode, exist_ok=True)
        os.chmod(path, mode)
        return path

    def run(self, argv, **kwargs):
        return subprocess.run(argv, env=self.env, capture_output=True, text=True, **kwargs)

    def start_shell(self, *args, engine=RECORDING_ENGINE, extra_env=None, unset=(), program=SHELL, cwd=None):
        env = dict(self.env)
        if engine is not None:
            env["TAMRI_ENGINE"] = engine
        env.update(extra_env or {})
        for name in unset:
            env.pop(name, None)
        log = open(os.path.join(self.root, f"shell-{len(self._procs)}.log"), "w+")
        proc = subprocess.Popen([program, *args], env=env, stdout=log, stderr=subprocess.STDOUT,
                                stdin=subprocess.DEVNULL, cwd=cwd)
        proc.log = log
        self._procs.append(proc)
        return proc

    @staticmethod
    def output(proc):
        proc.log.flush()
        with open(proc.log.name) as f:
            return f.read()

    def engine_records(self):
        """Environments the recording engine was started with, oldest first."""
        out = []
        for name in sorted(os.listdir(self.records), key=lambda n: os.path.getmtime(os.path.join(self.records, n))):
            if not name.startswith("env-"):
                continue
            env = {}
            with open(os.path.join(self.records, name), "rb") as f:
                for entry in f.read().split(b"\0"):
                    if b"=" in entry:
                        k, v = entry.split(b"=", 1)
                        env[k.decode()] = v.decode(errors="replace")
            env["pid"] = int(name[4:])
            out.append(env)
        return out

    def wait_for_handoff(self, proc, timeout=60.0, what="the hand-off"):
        """Waits until the engine has taken the window's entry request; a
        timeout says what the shell printed and who listened where."""
        try:
            return wait_for(lambda: "token accepted" in Desktop.output(proc), timeout=timeout, what=what)
        except AssertionError as e:
            listeners = subprocess.run(["ss", "-ltnpH"], capture_output=True, text=True).stdout
            tree = subprocess.run(["ps", "-o", "pid,ppid,stat,etime,args", "--ppid", str(proc.pid)],
                                  capture_output=True, text=True).stdout
            raise AssertionError(f"{e}\n--- the shell printed:\n{Desktop.output(proc)}"
                                 f"--- its children:\n{tree}--- listeners:\n{listeners}") from None

    # --- what is on the screen -------------------------------------------

    def windows(self, name="^Lumeno AI$", only_visible=True, app_class=r"^com\.kestrova\.ai\.desktop$"):
        """The shell's top-level windows (not its tray icon) whose title matches."""
        argv = ["xdotool", "search"] + (["--onlyvisible"] if only_visible else []) + ["--classname", app_class]
        found = []
        for w in self.run(argv).stdout.split():
            title = self.run(["xdotool", "getwindowname", w]).stdout.rstrip("\n")
            # Menus and tooltips are not windows a user would name.
            if re.search(name, title) and self.geometry(int(w)).get("Override Redirect State") != "yes":
                found.append(int(w))
        return found

    def geometry(self, window):
        r = self.run(["xwininfo", "-id", str(window)])
        info = {}
        for line in r.stdout.splitlines():
            if ":" in line:
                k, v = line.strip().split(":", 1)
                info[k.strip()] = v.strip()
        return info

    def window_words(self, window):
        """The words read on a window, as (word, x, y); None once it has
        closed (a window may go between being listed and being read)."""
        g = self.geometry(window)
        if "Width" not in g:
            return None
        return self.read_text(int(g["Absolute upper-left X"]), int(g["Absolute upper-left Y"]),
                              int(g["Width"]), int(g["Height"]))

    def screenshot(self, path=None):
        path = path or os.path.join(self.root, f"screen-{time.monotonic_ns()}.png")
        self.run(["import", "-window", "root", path], check=True)
        return path

    def pixels(self, x, y, width, height):
        """Colours of a screen region as (r, g, b) tuples, row by row."""
        r = subprocess.run(["import", "-window", "root", "-crop", f"{width}x{height}+{x}+{y}", "-depth", "8", "rgb:-"],
                           env=self.env, capture_output=True, check=True)
        raw = r.stdout
        return [tuple(raw[i:i + 3]) for i in range(0, len(raw), 3)]

    def read_text(self, x, y, width, height, scale=3):
        """Words on a screen region, read by OCR: [(text, centre_x, centre_y)]."""
        shot = os.path.join(self.root, "ocr.png")
        self.run(["import", "-window", "root", "-crop", f"{width}x{height}+{x}+{y}", "+repage",
                  "-resize", f"{scale * 100}%", "-colorspace", "Gray", shot], check=True)
        r = self.run(["tesseract", shot, "-", "--psm", "6", "tsv"])
        words = []
        for line in r.stdout.splitlines()[1:]:
            cols = line.split("\t")
            if len(cols) == 12 and cols[11].strip() and float(cols[10]) > 0:
                left, top, w, h = (int(v) for v in cols[6:10])
                words.append((cols[11], x + (left + w / 2) / scale, y + (top + h / 2) / scale))
        return words

    def text(self, x, y, width, height):
        # OCR reads a capital I as a small l now and then: "AI" comes back as "Al".
        return " ".join("AI" if w == "Al" else w for w, _, _ in self.read_text(x, y, width, height))

    def click(self, x, y, button=1):
        self.run(["xdotool", "mousemove", str(int(x)), str(int(y)), "click", str(button)], check=True)

    def key(self, *keys, window=None):
        argv = ["xdotool", "key"] + (["--window", str(window)] if window else []) + list(keys)
        self.run(argv, check=True)

    def wayland_screenshot(self):
        """A picture of the whole Wayland output, as weston-screenshooter takes it."""
        folder = tempfile.mkdtemp(dir=self.root)
        self.run(["weston-screenshooter"], cwd=folder, check=True, timeout=20)
        return os.path.join(folder, os.listdir(folder)[0])

    def lit_fraction(self, picture):
        """How much of a picture is not black, from 0 to 1."""
        r = self.run(["convert", picture, "-fill", "white", "+opaque", "#000000", "-colorspace", "Gray",
                      "-format", "%[fx:mean]", "info:"], check=True)
        return float(r.stdout)

    def start_tray_host(self):
        """A stand-alone system tray in the top-right corner of the screen."""
        proc = subprocess.Popen(["trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel",
                                 "--width", "120", "--heighttype", "pixel", "--height", "32",
                                 "--transparent", "false"],
                                env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        proc.log = open(os.devnull, "w")
        self._procs.append(proc)
        return proc

    def tray_icon(self):
        """Centre of the shell's icon in the tray, once it is there."""
        ids = self.run(["xdotool", "search", "--onlyvisible", "--classname", "^tamri$"]).stdout.split()
        for w in ids:
            g = self.geometry(int(w))
            if int(g.get("Width", "0")) > 4:
                return (int(g["Absolute upper-left X"]) + int(g["Width"]) // 2,
                        int(g["Absolute upper-left Y"]) + int(g["Height"]) // 2)
        return None

    def start_window_manager(self):
        """A window manager (openbox), once it has taken the screen."""
        wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        wm.log = open(os.devnull, "w")
        self._procs.append(wm)
        wait_for(lambda: "window id" in self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]).stdout,
                 what="the window manager")
        return wm

    def start_session_bus(self):
        """A D-Bus session bus of this desktop's own, as a desktop session has."""
        read_fd, write_fd = os.pipe()
        proc = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                 f"--address=unix:path={os.path.join(self.runtime, 'bus')}",
                                 f"--print-address={write_fd}"],
                                pass_fds=(write_fd,), env=self.env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as f:
            address = f.readline().strip()
        proc.log = open(os.devnull, "w")
        self._procs.append(proc)
        if not address:
            raise RuntimeError("dbus-daemon did not start")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address
        return address

    def start_sound_server(self):
        """A sound server of this desktop's own with one null sink, whose
        monitor feeds the capture source (a microphone) the web view finds:
        it takes no monitor itself for one."""
        log = open(os.path.join(self.root, f"sound-{len(self._procs)}.log"), "w+")
        proc = subprocess.Popen(["pulseaudio", "--daemonize=no", "-n", "--exit-idle-time=-1",
                                 "--use-pid-file=no", "--log-target=stderr",
                                 "--load=module-null-sink sink_name=null",
                                 "--load=module-remap-source source_name=microphone master=null.monitor",
                                 "--load=module-native-protocol-unix"],
                                env=self.env, stdout=log, stderr=subprocess.STDOUT,
                                stdin=subprocess.DEVNULL)
        proc.log = log
        self._procs.append(proc)
        socket = os.path.join(self.runtime, "pulse", "native")
        wait_for(lambda: os.path.exists(socket) or proc.poll() is not None, what="the sound server")
        if proc.poll() is not None:
            raise RuntimeError("pulseaudio did not start:\n" + Desktop.output(proc))
        return proc

    def start_sni_watcher(self, *args):
        """A panel's StatusNotifierWatcher on the session bus; its output
        tells what registered (see sni_watcher.py, also for its arguments)."""
        return self._start_bus_service(SNI_WATCHER, "watcher", "the watcher", *args)

    def start_notification_service(self):
        """The desktop's notification service on the session bus; its output
        has a line "notify <app>|<title>|<text>" for each notification."""
        return self._start_bus_service(NOTIFICATION_SERVER, "notifications", "the notification service")

    def _start_bus_service(self, script, log_name, what, *args):
        """One of our Python services on the session bus, once it says "ready"."""
        log = open(os.path.join(self.root, f"{log_name}-{len(self._procs)}.log"), "w+")
        proc = subprocess.Popen(["/usr/bin/python3", script, *args], env=self.env, stdout=log,
                                stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        proc.log = log
        self._procs.append(proc)
        wait_for(lambda: "ready" in Desktop.output(proc), what=what)
        return proc

    def close(self):
        # Latest first: the shell ends before the bus it is on.
        for proc in reversed(self._procs):
            if proc.poll() is None:
                proc.kill()
                proc.wait()
            proc.log.close()
        for env in self.engine_records() if os.path.isdir(self.records) else []:
            if pid_alive(env["pid"]):
                os.kill(env["pid"], signal.SIGKILL)
        self.server.kill()
        self.server.wait()
        shutil.rmtree(self.root, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
