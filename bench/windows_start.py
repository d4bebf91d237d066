#!/usr/bin/python3
"""Start order of the shipping Windows shell under Wine, with a stand-in web
view runtime whose environment takes a set time: from the shell's process
start to the engine's launch, and to the engine's entry request from the
window, with the environment's delay at 0 s and at 1 s, side by side in one
run (the rounds alternate). The engine is launched as soon as the window
exists, so the delay should barely move its launch, and the entry request
should come at the later of the engine and the web view, not at their sum.

  to engine launch   process start until the shell's log says the engine
                     started (the log's clock is the system's, as ours)
  to entry request   process start until the engine's log says the window
                     asked for the entry address

The stand-in runtime is a test-only WebView2Loader.dll built with the tests;
it is copied beside a copy of the shipping program, never into bin/.

Usage (from the repository, after scripts/build-windows):
  scripts/wine-bench build-windows python3 "$PWD/bench/windows_start.py" \\
      [--standin PATH/TO/WebView2Loader.dll] [--rounds N]
(wine-bench runs it from the build folder, hence the full path; the stand-in
is the one the Windows build made unless named.)
The stand-in reads its environment's delay from its settings file beside it
("environment-delay <seconds>"), so each delay has a copy of the program of
its own.
"""
import argparse
import glob
import os
import re
import shutil
import statistics
import sys
import tempfile
import time
from datetime import datetime, timezone

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
BUILD = os.path.join(ROOT, "build-windows")
os.environ.setdefault("TAMRI_WINE_SHELL", os.path.join(BUILD, "test-bin", "tamri-desktop-wine.exe"))
os.environ.setdefault("TAMRI_WINE_ENGINE", os.path.join(BUILD, "test-bin", "engine", "tamri-engine.exe"))
os.environ.setdefault("TAMRI_WINE_PROBE", os.path.join(BUILD, "test-bin", "tamri-process-probe.exe"))
os.environ.setdefault("TAMRI_WINE_TEMPLATE", os.path.join(BUILD, "wine-e2e-prefix"))
os.environ.setdefault("TAMRI_WINE_RECORD_FILE", "tamri-wine-tests/window-requests.txt")
sys.path.insert(0, os.path.join(ROOT, "tests", "wine"))
from harness_wine import WINE, WineDesktop  # noqa: E402

STAMP = re.compile(r"(\d{4}-\d\d-\d\d)[T ](\d\d:\d\d:\d\d(?:\.\d+)?)")


def stamped(prefix, needle):
    """The wall-clock time of the first log line below `prefix` holding `needle`."""
    for path in glob.glob(os.path.join(prefix, "drive_c", "users", "**", "*.log"), recursive=True):
        try:
            with open(path, errors="replace") as f:
                for line in f:
                    if needle in line:
                        m = STAMP.search(line)
                        if m:
                            when = datetime.fromisoformat(f"{m.group(1)} {m.group(2)}")
                            return when.replace(tzinfo=timezone.utc).timestamp()  # the logs write UTC
        except OSError:
            pass
    return None


def seen(prefix, needle):
    for path in glob.glob(os.path.join(prefix, "drive_c", "users", "**", "*.log"), recursive=True):
        try:
            with open(path, errors="replace") as f:
                if needle in f.read():
                    return True
        except OSError:
            pass
    return False


def one_start(program):
    desk = WineDesktop()
    try:
        start = time.time()
        proc = desk.start_shell(program=program)
        entry = None
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline and proc.poll() is None:
            if seen(desk.prefix, "token accepted"):
                entry = time.time()
                break
            time.sleep(0.01)
        launched = stamped(desk.prefix, "engine started")
        if entry is None or launched is None:
            return None
        return (launched - start) * 1000, (entry - start) * 1000
    finally:
        desk.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--standin", help="the stand-in WebView2Loader.dll",
                        default=os.path.join(BUILD, "test-bin", "webview-standin", "WebView2Loader.dll"))
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    tree = tempfile.mkdtemp(prefix="tamri-winstart-")
    results = {0: [], 1: []}
    programs = {}
    for delay in results:
        program_dir = os.path.join(tree, f"program-{delay}s")
        shutil.copytree(os.path.join(BUILD, "bin"), program_dir)
        shutil.copy2(args.standin, os.path.join(program_dir, "WebView2Loader.dll"))
        # The Wine tests' engine, which logs when the window's entry request comes.
        shutil.copy2(os.environ["TAMRI_WINE_ENGINE"],
                     os.path.join(program_dir, "engine", "tamri-engine.exe"))
        with open(os.path.join(program_dir, "webview-standin-settings.txt"), "w") as f:
            f.write(f"environment-delay {delay}\n")
        programs[delay] = os.path.join(program_dir, "tamri-desktop.exe")
    try:
        for _ in range(args.rounds):
            for delay in results:
                r = one_start(programs[delay])
                if r:
                    results[delay].append(r)
    finally:
        shutil.rmtree(tree, ignore_errors=True)
    print(f"shipping shell under Wine ({WINE}), stand-in runtime {args.standin}; medians (ms) of "
          f"{args.rounds} rounds")
    print(f"{'environment delay':18} {'to engine launch':>17} {'to entry request':>17}  starts")
    for delay, rows in results.items():
        if not rows:
            print(f"{delay:>16} s {'-':>17} {'-':>17}  0")
            continue
        print(f"{delay:>16} s {statistics.median(r[0] for r in rows):17.0f} "
              f"{statistics.median(r[1] for r in rows):17.0f}  {len(rows)}")
    if results[0] and results[1]:
        moved = statistics.median(r[0] for r in results[1]) - statistics.median(r[0] for r in results[0])
        print(f"the 1 s delay moves the engine's launch by {moved:.0f} ms")


if __name__ == "__main__":
    main()
