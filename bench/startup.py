#!/usr/bin/python3
"""Start-up time, memory and idle CPU of the shell against the floor (a bare
GtkWindow + WebKitWebView showing the same page), side by side in one run:
the floor as the web view comes (default hardware-acceleration policy), the
floor with the policy set to never, and the shell, which chooses by itself.

  time to colour   process start until the window shows the splash page's
                   background colour (the shell paints its window in it at once)
  time to splash   process start until the splash page itself is on the screen:
                   its logo's outline, read back from the X server every 5 ms,
                   as a user would see it
  PSS              proportional set size of the process tree, web view helpers
                   included, 4 s after the page is shown (the engine is a
                   separate program and is not counted)
  idle CPU         user+system CPU of that tree over 10 s, page shown, nothing
                   happening (the page's progress bar animates in all)
  UI wake-ups      after the rounds: the shell started hidden, the engine's page
                   loaded; context switches of each thread of the shell's own
                   process over 10 s (a thread that sleeps in the event loop
                   wakes only for events)

Usage: bench/startup.py [ROUNDS]   (run from the repository, after a build)
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

from Xlib import X, display as xdisplay

from bench_session import session_env, virtual_display

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
SHELL = os.path.join(ROOT, "build", "bin", "tamri-desktop")
FLOOR = os.path.join(ROOT, "build", "bench", "bare-webview")
PAGE = os.path.join(ROOT, "src", "ui", "index.html")
SPLASH_BG = (0x08, 0x0D, 0x18)
LOGO_OUTLINE = (0x67, 0xE8, 0xF9)
# A row across the middle of the logo, which sits at the centre of the
# 1440x900 window at the screen's top left; it crosses both sides of the
# outline and nothing else of that colour.
LOGO_ROW = (660, 420, 120)


def tree(pid):
    """pid and all its descendants."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    ppid = int(f.read().rsplit(") ", 1)[1].split()[1])
                children.setdefault(ppid, []).append(int(entry))
            except (OSError, IndexError, ValueError):
                pass
    out, todo = [], [pid]
    while todo:
        p = todo.pop()
        out.append(p)
        todo.extend(children.get(p, []))
    return out


def comm(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return ""


def pss_kib(pids):
    total = 0
    for p in pids:
        try:
            with open(f"/proc/{p}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def cpu_ticks(pids):
    total = 0
    for p in pids:
        try:
            with open(f"/proc/{p}/stat") as f:
                fields = f.read().rsplit(") ", 1)[1].split()
            total += int(fields[11]) + int(fields[12])
        except (OSError, IndexError):
            pass
    return total


def pixel_at(d, x, y):
    raw = d.screen().root.get_image(x, y, 1, 1, X.ZPixmap, 0xFFFFFFFF).data
    return (raw[2], raw[1], raw[0])


def row_has(d, row, color):
    x, y, width = row
    raw = d.screen().root.get_image(x, y, width, 1, X.ZPixmap, 0xFFFFFFFF).data
    return any((raw[i + 2], raw[i + 1], raw[i]) == color for i in range(0, len(raw), 4))


def thread_switches(pid):
    """{thread id: (name, voluntary + involuntary context switches)}"""
    out = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                fields = dict(line.split(":", 1) for line in f if ":" in line)
            out[int(tid)] = (fields["Name"].strip(), int(fields["voluntary_ctxt_switches"]) +
                             int(fields["nonvoluntary_ctxt_switches"]))
        except (OSError, KeyError, ValueError):
            pass
    return out


def ui_wakeups(env, work):
    """Wake-ups of the shell's threads over 10 s, hidden, the engine's page loaded."""
    log_path = os.path.join(work, "wakeups.log")
    with open(log_path, "w") as log:
        proc = subprocess.Popen([SHELL, "--minimized"], env={**env, "TAMRI_DEV_START_DELAY": "0"},
                                stdout=log, stderr=subprocess.STDOUT)
    try:
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            with open(log_path) as f:
                if "token accepted" in f.read():
                    break
            time.sleep(0.1)
        else:
            return None
        time.sleep(5)  # the page settles
        before = thread_switches(proc.pid)
        time.sleep(10)
        after = thread_switches(proc.pid)
    finally:
        proc.terminate()
        proc.wait(timeout=20)
    rows = []
    for tid, (name, count) in sorted(after.items()):
        if tid in before:
            rows.append((name + (" (UI)" if tid == proc.pid else ""), count - before[tid][1]))
    return rows


def measure(argv, env, display_name):
    d = xdisplay.Display(display_name)
    start = time.monotonic()
    proc = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    shown = colour = None
    while time.monotonic() - start < 60:
        if colour is None and pixel_at(d, 200, 200) == SPLASH_BG:
            colour = time.monotonic() - start
        if row_has(d, LOGO_ROW, LOGO_OUTLINE):
            shown = time.monotonic() - start
            break
        time.sleep(0.005)
    time.sleep(4)
    pids = [p for p in tree(proc.pid) if comm(p) != "tamri-engine"]
    names = sorted(comm(p) for p in pids)
    pss = pss_kib(pids)
    t0 = cpu_ticks(pids)
    time.sleep(10)
    cpu_ms = (cpu_ticks(pids) - t0) * 1000 / os.sysconf("SC_CLK_TCK")
    proc.terminate()
    proc.wait(timeout=20)
    d.close()
    return shown, pss, cpu_ms, names, colour


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    work = tempfile.mkdtemp(prefix="tamri-bench-")
    xvfb, display_name = virtual_display()
    # Keep the window on the splash page for the whole measurement.
    env = session_env(work, display_name, TAMRI_DEV_START_DELAY="60")
    runs = {"floor": [FLOOR, PAGE], "floor never": [FLOOR, "--never", PAGE], "shell": [SHELL]}
    results = {name: [] for name in runs}
    load_before = os.getloadavg()
    try:
        for _ in range(rounds):
            for name, argv in runs.items():
                results[name].append(measure(argv, env, display_name))
        wakeups = ui_wakeups(env, work)
    finally:
        xvfb.kill()
        xvfb.wait()
    load_after = os.getloadavg()
    print(f"{'':12} {'to colour (s)':>14} {'to splash (s)':>14} {'(fastest-slowest)':>18} {'PSS (MiB)':>10} "
          f"{'CPU/10 s idle (ms)':>19}  processes")
    for name, rows in results.items():
        times = [r[0] for r in rows if r[0] is not None]
        shown = statistics.median(times)
        colour = statistics.median(r[4] for r in rows if r[4] is not None)
        pss = statistics.median(r[1] for r in rows) / 1024
        cpu = statistics.median(r[2] for r in rows)
        spread = f"{min(times):.3f}-{max(times):.3f}"
        print(f"{name:12} {colour:14.3f} {shown:14.3f} {spread:>18} {pss:10.1f} {cpu:19.0f}  {len(rows[-1][3])}: {', '.join(rows[-1][3])}")
    # Ratios within each round, then their median: the three runs of a round
    # share the machine's state at that moment, which drifts between rounds
    # on a shared machine far more than the runs differ.
    floor = results["floor"]
    for name in ("floor never", "shell"):
        ratios = [[a[i] / max(b[i], 1e-9) for a, b in zip(results[name], floor) if a[0] and b[0]]
                  for i in range(3)]
        print(f"{name + '/floor':12} {'':14} {statistics.median(ratios[0]):14.2f} {'':18} "
              f"{statistics.median(ratios[1]):10.2f} {statistics.median(ratios[2]):19.2f}")
    print(f"medians of {rounds} rounds (ratios: of each round's ratio); load average {' '.join(f'{v:.2f}' for v in load_before)} before, "
          f"{' '.join(f'{v:.2f}' for v in load_after)} after")
    if wakeups is None:
        print("UI wake-ups: the shell did not hand over within 60 s")
    else:
        quiet = sum(1 for _, count in wakeups if count == 0)
        print("shell hidden, engine page loaded: wake-ups over 10 s: " +
              ", ".join(f"{name} {count}" for name, count in wakeups if count or "(UI)" in name) +
              f"; {quiet} other threads 0")


if __name__ == "__main__":
    main()
