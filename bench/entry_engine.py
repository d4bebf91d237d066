#!/usr/bin/python3
"""Engine stand-in for bench/engine_start.py: listens at once and notes the
wall-clock instant the window's entry request arrives."""
import os
import socket
import time

server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", int(os.environ["TAMRI_PORT"])))
server.listen(16)
while True:
    conn, _ = server.accept()
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(4096)
        if not chunk:
            break
        data += chunk
    if data.startswith(b"GET /desktop/enter?"):
        with open(os.environ["TAMRI_BENCH_ENTRY"], "w") as f:
            f.write(f"{time.time():.6f}\n")
    conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 2\r\n\r\nok")
    conn.close()
