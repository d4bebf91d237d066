#!/usr/bin/python3
"""Installing an update as the shell does, on Linux and on Windows under
Wine: download, verify and prepare of one large package, one run each.

A package of SIZE MiB (default 256) is made and signed with minisign for
version 0.2.0, and served over HTTPS from 127.0.0.1 with a CA made for this
run. bench/download/download-bench (built here in both build folders) runs
the shell's install() with the platform's HTTPS client and that CA as its
extra trust anchor; only the installer's start is recorded instead of done.
The table gives the download and whole-install wall times and the peak
memory of the process; the goal is the package in memory once (a peak of
about 1x the package over the process's baseline, not 2x).

Usage (from the repository, after scripts/build and scripts/build-windows):
    bench/update_download.py [--size MiB] [--linux-build DIR] [--windows-build DIR]
                             [--skip-linux] [--skip-windows]
"""
import argparse
import base64
import os
import shutil
import socket
import subprocess
import sys
import tempfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from test_updates import ReleaseHost, sign  # noqa: E402

VERSION = "0.2.0"
PROGRAM = os.path.join("bench", "download-bench")
MIB = 1024 * 1024


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def build(folder):
    if not os.path.exists(os.path.join(folder, "CMakeCache.txt")):
        sys.exit(f"{folder} is not a configured build folder: run scripts/build or "
                 "scripts/build-windows first")
    subprocess.run(["cmake", "--build", folder, "--target", "download-bench"], check=True,
                   stdout=subprocess.DEVNULL)


def make_package(folder, size):
    """A signed package that reads as an NSIS installer; its bytes and the
    public key and signature texts as the settings and a release manifest
    carry them (the base64 of each file)."""
    path = os.path.join(folder, "package.exe")
    data = b"MZ" + os.urandom(size - 2)
    with open(path, "wb") as f:
        f.write(data)
    key, pub = os.path.join(folder, "bench.key"), os.path.join(folder, "bench.pub")
    subprocess.run(["minisign", "-G", "-W", "-f", "-p", pub, "-s", key], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(pub, "rb") as f:
        pubkey = base64.b64encode(f.read()).decode()
    return data, pubkey, sign(path, key, f"version:{VERSION}")


def parse(output):
    figures = {}
    for line in output.splitlines():
        name, _, value = line.partition(" ")
        if name and value:
            figures[name] = value
    return figures


def run_bench(name, argv, package_size):
    load = os.getloadavg()
    result = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                            stdin=subprocess.DEVNULL, timeout=1800)
    if result.returncode != 0:
        print(f"{name}: failed ({result.returncode})\n{result.stderr.strip()}", file=sys.stderr)
        return None
    f = parse(result.stdout)
    if int(f["installer_bytes"]) != package_size:
        print(f"{name}: the installer has {f['installer_bytes']} bytes, not {package_size}",
              file=sys.stderr)
        return None
    baseline, peak = int(f["baseline_resident_bytes"]), int(f["peak_resident_bytes"])
    row = {
        "platform": name,
        "download": float(f["download_seconds"]),
        "total": float(f["install_seconds"]),
        "baseline": baseline / MIB,
        "peak": peak / MIB,
        "over": (peak - baseline) / package_size,
        "load": load,
    }
    if "peak_committed_bytes" in f:
        row["committed"] = (int(f["baseline_committed_bytes"]) / MIB,
                            int(f["peak_committed_bytes"]) / MIB)
    return row


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--size", type=int, default=256, help="package size in MiB")
    parser.add_argument("--linux-build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--windows-build", default=os.path.join(ROOT, "build-windows"))
    parser.add_argument("--skip-linux", action="store_true")
    parser.add_argument("--skip-windows", action="store_true")
    args = parser.parse_args()
    size = args.size * MIB
    linux_build = os.path.abspath(args.linux_build)
    windows_build = os.path.abspath(args.windows_build)

    if not args.skip_linux:
        build(linux_build)
    if not args.skip_windows:
        build(windows_build)

    work = tempfile.mkdtemp(prefix="tamri-bench-download-")
    host = None
    try:
        data, pubkey, signature = make_package(work, size)
        ca = os.path.join(work, "trust.pem")
        host = ReleaseHost(work, port=free_port(), ca_path=ca)
        host.files["/download/package.exe"] = data
        del data
        url = host.url("/download/package.exe")

        rows = []
        if not args.skip_linux:
            rows.append(run_bench("Linux", [os.path.join(linux_build, PROGRAM), url, pubkey,
                                            signature, VERSION, ca], size))
        if not args.skip_windows:
            # Wine shows the host's root as drive Z:.
            rows.append(run_bench("Windows (Wine)",
                                  [os.path.join(ROOT, "scripts", "wine-bench"), windows_build,
                                   "wine", PROGRAM + ".exe", url, pubkey, signature, VERSION,
                                   "Z:" + ca], size))
    finally:
        if host:
            host.stop()
        shutil.rmtree(work, ignore_errors=True)

    print(f"update install of a {args.size} MiB package over HTTPS on 127.0.0.1, one run each")
    print(f"{'platform':<16}{'download s':>12}{'total s':>10}{'baseline MiB':>14}{'peak MiB':>10}"
          f"{'peak over package':>19}   load average (1/5/15 min) at start")
    for r in rows:
        if r is None:
            continue
        print(f"{r['platform']:<16}{r['download']:>12.2f}{r['total']:>10.2f}{r['baseline']:>14.1f}"
              f"{r['peak']:>10.1f}{r['over']:>18.2f}x   "
              + " ".join(f"{x:.2f}" for x in r["load"]))
    for r in rows:
        if r and "committed" in r:
            print(f"{r['platform']}: committed private memory {r['committed'][0]:.1f} MiB before, "
                  f"{r['committed'][1]:.1f} MiB at the peak")
    print("peak over package = (peak resident - baseline) / package size; goal: about 1x")
    return 0 if rows and all(rows) else 1


if __name__ == "__main__":
    sys.exit(main())
