#!/usr/bin/python3
"""Hand-off latency: from the engine starting to listen to its entry request
arriving from the window, over repeated starts of the real shell.

Usage: bench/handoff.py [RUNS]   (run from the repository, after a build)
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

from bench_session import session_env, virtual_display

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
SHELL = os.path.join(ROOT, "build", "bin", "tamri-desktop")
ENGINE = os.path.join(ROOT, "bench", "timing_engine.py")


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 20
    work = tempfile.mkdtemp(prefix="tamri-bench-")
    os.chmod(work, 0o700)
    xvfb, display = virtual_display()
    result = os.path.join(work, "latency")
    env = session_env(work, display, TAMRI_ENGINE=ENGINE, TAMRI_BENCH_RESULT=result)
    samples = []
    try:
        for _ in range(runs):
            if os.path.exists(result):
                os.remove(result)
            shell = subprocess.Popen([SHELL, "--minimized"], env=env, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
            deadline = time.monotonic() + 60
            while not os.path.exists(result) and time.monotonic() < deadline:
                time.sleep(0.05)
            shell.terminate()
            shell.wait(timeout=20)
            if os.path.exists(result):
                with open(result) as f:
                    samples.append(float(f.read()) * 1000)
    finally:
        xvfb.kill()
        xvfb.wait()
    samples.sort()
    q = statistics.quantiles(samples, n=10) if len(samples) > 1 else samples * 9
    print(f"hand-off latency over {len(samples)} of {runs} runs (ms): min {samples[0]:.0f}  "
          f"median {statistics.median(samples):.0f}  p90 {q[8]:.0f}  max {samples[-1]:.0f}")
    print("samples:", " ".join(f"{s:.0f}" for s in samples))


if __name__ == "__main__":
    main()
