#!/bin/sh
# Engine stand-in for bench/engine_start.py: notes the instant it was
# started, before anything of its own, and how many of the web view's
# processes the shell had started by then; then serves as entry_engine.py.
date +%s.%N > "$TAMRI_BENCH_LAUNCH.part"
ps --ppid "$TAMRI_PARENT_PID" -o comm= | grep -c WebKit >> "$TAMRI_BENCH_LAUNCH.part"
mv "$TAMRI_BENCH_LAUNCH.part" "$TAMRI_BENCH_LAUNCH"
exec /usr/bin/python3 "$(dirname "$0")/entry_engine.py"
