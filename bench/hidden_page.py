#!/usr/bin/python3
"""What a busy engine page costs while the window is shown and while it is
hidden to the tray: CPU and PSS of the shell and its web view processes
(the engine, a separate program, is not counted).

The engine's page keeps busy as a live interface does: a CSS spinner, an
animation-frame loop and a 100 ms timer. Each round goes

  shown         the window on that page, 5 s after it loaded
  hidden        closed to the tray (the close a window manager sends), 5 s later
  hidden 60 s   the same window a minute after it was hidden
  shown again   brought back by a second start, 5 s later

and measures each state over 10 s: CPU (user + system) and PSS, per process
kind and in all.

Usage: bench/hidden_page.py [ROUNDS]   (run from the repository, after a build)
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

from Xlib import X, display as xdisplay, protocol

from bench_session import session_env, virtual_display
from startup import comm, cpu_ticks, pss_kib, tree

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
SHELL = os.path.join(ROOT, "build", "bin", "tamri-desktop")
ENGINE = os.path.join(ROOT, "bench", "busy_engine.py")
STATES = ("shown", "hidden", "hidden 60 s", "shown again")


def shell_windows(display_name, only_visible=True):
    argv = ["xdotool", "search"] + (["--onlyvisible"] if only_visible else []) + \
        ["--classname", r"^com\.kestrova\.ai\.desktop$"]
    found = subprocess.run(argv, env={**os.environ, "DISPLAY": display_name},
                           capture_output=True, text=True).stdout.split()
    return [int(w) for w in found]


def wait_until(condition, what, timeout=60):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if condition():
            return
        time.sleep(0.05)
    raise RuntimeError(f"timed out waiting for {what}")


def close_request(display_name, window):
    """What a window manager sends when the title bar's close button is clicked."""
    d = xdisplay.Display(display_name)
    w = d.create_resource_object("window", window)
    event = protocol.event.ClientMessage(window=w, client_type=d.intern_atom("WM_PROTOCOLS"),
                                         data=(32, [d.intern_atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]))
    w.send_event(event, event_mask=X.NoEventMask)
    # A round trip before the close: the X server may drop what a client
    # that hangs up at once had only flushed.
    d.sync()
    d.close()


def hide(display_name, window):
    """Closes the window to the tray, as a user would again if a click went unseen."""
    for _ in range(10):
        close_request(display_name, window)
        try:
            return wait_until(lambda: not shell_windows(display_name), "the window to hide", timeout=3)
        except RuntimeError:
            pass
    raise RuntimeError("the window did not hide")


def kind(pid):
    name = comm(pid)
    return "shell" if name.startswith("tamri-desktop") else name


def measure(shell_pid):
    """{kind: (CPU ms over 10 s, PSS MiB)} and the total, for the shell's tree."""
    pids = [p for p in tree(shell_pid) if comm(p) != "busy_engine.py" and "python" not in comm(p)]
    kinds = {}
    for p in pids:
        kinds.setdefault(kind(p), []).append(p)
    before = {k: cpu_ticks(v) for k, v in kinds.items()}
    time.sleep(10)
    hz = os.sysconf("SC_CLK_TCK")
    out = {k: ((cpu_ticks(v) - before[k]) * 1000 / hz, pss_kib(v) / 1024) for k, v in kinds.items()}
    out["all"] = (sum(c for c, _ in out.values()), sum(m for _, m in out.values()))
    return out


def one_round(work, display_name):
    entry = os.path.join(work, "entry")
    if os.path.exists(entry):
        os.unlink(entry)
    env = session_env(work, display_name, TAMRI_ENGINE=ENGINE, TAMRI_BENCH_ENTRY=entry)
    shell = subprocess.Popen([SHELL], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        wait_until(lambda: os.path.exists(entry), "the busy page")
        window = shell_windows(display_name)[0]
        results = {}
        time.sleep(5)  # the page settles
        results["shown"] = measure(shell.pid)
        hide(display_name, window)
        time.sleep(5)
        results["hidden"] = measure(shell.pid)
        time.sleep(60 - 15)
        results["hidden 60 s"] = measure(shell.pid)
        subprocess.run([SHELL], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)
        wait_until(lambda: shell_windows(display_name), "the window to come back")
        time.sleep(5)
        results["shown again"] = measure(shell.pid)
        return results
    finally:
        shell.terminate()
        shell.wait(timeout=30)


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    work = tempfile.mkdtemp(prefix="tamri-bench-")
    xvfb, display_name = virtual_display()
    load_before = os.getloadavg()
    try:
        runs = [one_round(work, display_name) for _ in range(rounds)]
    finally:
        xvfb.kill()
        xvfb.wait()
    load_after = os.getloadavg()
    kinds = sorted({k for r in runs for s in r.values() for k in s if k != "all"}) + ["all"]
    print(f"{'':12} " + " ".join(f"{k[:22]:>24}" for k in kinds))
    print(f"{'':12} " + " ".join(f"{'CPU ms/10 s':>12}{'PSS MiB':>12}" for _ in kinds))
    for state in STATES:
        cells = []
        for k in kinds:
            cpu = [r[state][k][0] for r in runs if k in r[state]]
            pss = [r[state][k][1] for r in runs if k in r[state]]
            cells.append(f"{statistics.median(cpu):12.0f}{statistics.median(pss):12.1f}" if cpu else f"{'-':>24}")
        print(f"{state:12} " + " ".join(cells))
    print(f"medians of {rounds} rounds; load average {' '.join(f'{v:.2f}' for v in load_before)} before, "
          f"{' '.join(f'{v:.2f}' for v in load_after)} after")


if __name__ == "__main__":
    main()
