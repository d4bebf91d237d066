#!/usr/bin/python3
"""Engine stand-in for the hand-off benchmark: waits a while, starts
listening, and notes how long after that the window's entry request came.
Both instants are read from the same monotonic clock, here in the engine."""
import os
import random
import socket
import time

port = int(os.environ["TAMRI_PORT"])
# A random part spreads the moment of listening over the watcher's probe cycle.
time.sleep(float(os.environ.get("TAMRI_BENCH_DELAY", "1.5")) + random.uniform(0, 0.6))
server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", port))
server.listen(16)
listening = time.monotonic()
while True:
    conn, _ = server.accept()
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(4096)
        if not chunk:
            break
        data += chunk
    if data.startswith(b"GET /desktop/enter?"):
        latency = time.monotonic() - listening
        with open(os.environ["TAMRI_BENCH_RESULT"], "w") as f:
            f.write(f"{latency:.6f}\n")
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 2\r\n\r\nok")
    conn.close()
