#!/usr/bin/python3
"""Start order of the shell on Linux: from the shell's exec to the engine's
launch, and to the engine's entry request from the window, over repeated
starts. The engine stand-in (launch_engine.sh) notes its start before
anything else, with the number of the web view's processes the shell had
started by then, and listens at once, so the entry request comes as soon as
both the engine and the window's web view are ready.

  exec to engine launch   process start until the engine's process runs
  exec to entry request   process start until the window asks the engine
                          for its entry address (the web view's start and
                          the engine's run side by side)

Run it before and after a change to the start order and compare: one binary
has one order. Usage: bench/engine_start.py [RUNS] [SHELL]
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

from bench_session import session_env, virtual_display

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
ENGINE = os.path.join(ROOT, "bench", "launch_engine.sh")


def read_lines(path, deadline):
    while time.monotonic() < deadline:
        try:
            with open(path) as f:
                lines = f.read().split()
            if lines:
                return lines
        except OSError:
            pass
        time.sleep(0.01)
    return None


def summary(values):
    values = sorted(values)
    return (f"median {statistics.median(values):6.0f}  min {values[0]:6.0f}  "
            f"max {values[-1]:6.0f}")


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 10
    shell_path = sys.argv[2] if len(sys.argv) > 2 else os.path.join(ROOT, "build", "bin", "tamri-desktop")
    work = tempfile.mkdtemp(prefix="tamri-bench-")
    os.chmod(work, 0o700)
    xvfb, display = virtual_display()
    launch = os.path.join(work, "launch")
    entry = os.path.join(work, "entry")
    env = session_env(work, display, TAMRI_ENGINE=ENGINE, TAMRI_BENCH_LAUNCH=launch, TAMRI_BENCH_ENTRY=entry)
    to_launch, to_entry, web_view_first = [], [], 0
    load_before = os.getloadavg()
    try:
        for _ in range(runs):
            for path in (launch, entry):
                if os.path.exists(path):
                    os.remove(path)
            start = time.time()
            shell = subprocess.Popen([shell_path], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            deadline = time.monotonic() + 60
            launched = read_lines(launch, deadline)
            entered = read_lines(entry, deadline)
            shell.terminate()
            shell.wait(timeout=20)
            if launched and entered:
                to_launch.append((float(launched[0]) - start) * 1000)
                to_entry.append((float(entered[0]) - start) * 1000)
                web_view_first += int(launched[1]) > 0
    finally:
        xvfb.kill()
        xvfb.wait()
    print(f"{len(to_launch)} of {runs} starts (ms); load average "
          f"{' '.join(f'{v:.2f}' for v in load_before)} before, {' '.join(f'{v:.2f}' for v in os.getloadavg())} after")
    if to_launch:
        print(f"exec to engine launch   {summary(to_launch)}")
        print(f"exec to entry request   {summary(to_entry)}")
        print(f"the web view's processes had started before the engine in {web_view_first} "
              f"of {len(to_launch)} starts")


if __name__ == "__main__":
    main()
