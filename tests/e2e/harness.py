"""A private desktop for end-to-end tests: a virtual X display, a fresh home
with its own XDG folders, and the real shell started in it.

Everything a test observes is what a user or a peer would see: windows on the
display, what the engine received, files, exit codes, the screen itself.
"""
import os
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
    """A virtual display and a private user; ends everything it started."""

    def __init__(self, width=1920, height=1080):
        self.root = tempfile.mkdtemp(prefix="tamri-e2e-")
        self.home = self._dir("home")
        self.runtime = self._dir("runtime", mode=0o700)
        self.records = self._dir("records")
        self._procs = []
        read_fd, write_fd = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as f:
            number = f.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.home,
            "USER": os.environ.get("USER", "root"),
            "LANG": "C.UTF-8",
            "DISPLAY": self.display,
            "XDG_CONFIG_HOME": self._dir("home/.config"),
            "XDG_DATA_HOME": self._dir("home/.local/share"),
            "XDG_CACHE_HOME": self._dir("home/.cache"),
            "XDG_STATE_HOME": self._dir("home/.local/state"),
            "XDG_RUNTIME_DIR": self.runtime,
            "NO_AT_BRIDGE": "1",
            "TAMRI_E2E_RECORDS": self.records,
            "TAMRI_E2E_DEV_ENGINE": DEV_ENGINE,
        }

    def _dir(self, name, mode=0o755):
        path = os.path.join(self.root, name)
        os.makedirs(path, mode=mode, exist_ok=True)
        os.chmod(path, mode)
        return path

    def run(self, argv, **kwargs):
        return subprocess.run(argv, env=self.env, capture_output=True, text=True, **kwargs)

    def start_shell(self, *args, engine=RECORDING_ENGINE, extra_env=None, unset=()):
        env = dict(self.env)
        if engine is not None:
            env["TAMRI_ENGINE"] = engine
        env.update(extra_env or {})
        for name in unset:
            env.pop(name, None)
        log = open(os.path.join(self.root, f"shell-{len(self._procs)}.log"), "w+")
        proc = subprocess.Popen([SHELL, *args], env=env, stdout=log, stderr=subprocess.STDOUT,
                                stdin=subprocess.DEVNULL)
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

    # --- what is on the screen -------------------------------------------

    def windows(self, name="^Lumeno AI$", only_visible=True):
        argv = ["xdotool", "search"] + (["--onlyvisible"] if only_visible else []) + ["--name", name]
        r = self.run(argv)
        return [int(w) for w in r.stdout.split()]

    def geometry(self, window):
        r = self.run(["xwininfo", "-id", str(window)])
        info = {}
        for line in r.stdout.splitlines():
            if ":" in line:
                k, v = line.strip().split(":", 1)
                info[k.strip()] = v.strip()
        return info

    def screenshot(self, path):
        self.run(["import", "-window", "root", path], check=True)
        return path

    def close(self):
        for proc in self._procs:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
            proc.log.close()
        for env in self.engine_records() if os.path.isdir(self.records) else []:
            if pid_alive(env["pid"]):
                os.kill(env["pid"], signal.SIGKILL)
        self.xvfb.kill()
        self.xvfb.wait()
        shutil.rmtree(self.root, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
