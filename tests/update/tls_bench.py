#!/usr/bin/env python3
"""HTTPS servers on 127.0.0.1 for update tests whose client runs under Wine.

    tls_bench.py <program> [args...]

Makes a throw-away CA and a server certificate for IP 127.0.0.1 with the
openssl tool, listens for commands on a control port, runs the program with
TAMRI_TLS_BENCH (the control port) and TAMRI_TLS_PKI (the certificate folder)
in its environment, and ends with the program's exit code. The program asks
for servers over the control connection, one command per line, one answer
per line:

    start                 -> "<id> <port>"   a new server, 404 for every path
    route <id> <json>     -> "ok"            {"path", "status", "body",
                                              "content_type", "location",
                                              "break_after", "drip_ms",
                                              "announce_length"}
    seen <id>             -> JSON list of {"target", "accept", "user_agent"}
    stop <id>             -> "ok"            the port is closed afterwards

Everything ends with the program; nothing outlives it.
"""

import http.server
import json
import os
import socket
import socketserver
import ssl
import subprocess
import sys
import tempfile
import threading
import time


def make_pki(folder):
    def run(*args):
        subprocess.run(["openssl", *args], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)

    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    p = lambda name: os.path.join(folder, name)
    run("req", "-x509", *ec, "-keyout", p("ca.key"), "-out", p("ca.pem"), "-days", "2",
        "-subj", "/CN=tamri-test-ca", "-addext", "basicConstraints=critical,CA:TRUE",
        "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    run("req", "-x509", *ec, "-keyout", p("other-ca.key"), "-out", p("other-ca.pem"), "-days", "2",
        "-subj", "/CN=tamri-test-ca", "-addext", "basicConstraints=critical,CA:TRUE",
        "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    run("req", *ec, "-keyout", p("server.key"), "-out", p("server.csr"), "-subj", "/CN=127.0.0.1")
    # Wine's certificate check compares a host only with the DNS names of a
    # certificate, never with its IP addresses: the address is both here.
    with open(p("ext.cnf"), "w") as f:
        f.write("basicConstraints=CA:FALSE\nkeyUsage=digitalSignature\n"
                "extendedKeyUsage=serverAuth\nsubjectAltName=IP:127.0.0.1,DNS:127.0.0.1\n")
    run("x509", "-req", "-in", p("server.csr"), "-CA", p("ca.pem"), "-CAkey", p("ca.key"),
        "-CAcreateserial", "-days", "2", "-extfile", p("ext.cnf"), "-out", p("server.pem"))


class Server:
    def __init__(self, context):
        self.lock = threading.Lock()
        self.routes = {}
        self.seen = []
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def do_GET(self):
                with server.lock:
                    server.seen.append({"target": self.path,
                                        "accept": self.headers.get("Accept", ""),
                                        "user_agent": self.headers.get("User-Agent", "")})
                    route = server.routes.get(self.path.split("?", 1)[0])
                if route is None:
                    self.send_response(404)
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return
                body = route.get("body", "").encode("utf-8")
                self.send_response(route.get("status", 200))
                if route.get("location"):
                    self.send_header("Location", route["location"])
                drip = route.get("drip_ms", 0)
                announce = route.get("announce_length", True)
                if route.get("status", 200) != 204:
                    self.send_header("Content-Type", route.get("content_type", "application/json"))
                    if announce:
                        self.send_header("Content-Length", str(len(body)))
                    else:
                        self.send_header("Transfer-Encoding", "chunked")
                self.end_headers()
                if drip:
                    # One byte at a time; a client that has gone ends it.
                    try:
                        for i in range(len(body)):
                            time.sleep(drip / 1000)
                            piece = body[i:i + 1]
                            if not announce:
                                piece = b"1\r\n" + piece + b"\r\n"
                            self.wfile.write(piece)
                            self.wfile.flush()
                        if not announce:
                            self.wfile.write(b"0\r\n\r\n")
                    except OSError:
                        self.close_connection = True
                    return
                cut = route.get("break_after", 0)
                if route.get("status", 200) == 204:
                    return
                if cut:
                    # Announce the whole body, send part of it, hang up.
                    self.wfile.write(body[:cut])
                    self.wfile.flush()
                    self.close_connection = True
                    return
                self.wfile.write(body)

        class Listener(socketserver.ThreadingMixIn, http.server.HTTPServer):
            daemon_threads = True

            def get_request(self):
                sock, address = self.socket.accept()
                sock.settimeout(30)
                # The handshake runs in the request's thread, so a client that
                # stalls in it holds up nobody else.
                return context.wrap_socket(sock, server_side=True,
                                           do_handshake_on_connect=False), address

            def handle_error(self, request, address):
                pass  # a client that refuses the certificate hangs up mid-handshake

        self.httpd = Listener(("127.0.0.1", 0), Handler, bind_and_activate=True)
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def serve_control(control, context):
    servers = {}
    lock = threading.Lock()

    def answer(line):
        command, _, rest = line.partition(" ")
        with lock:
            if command == "start":
                server = Server(context)
                servers[len(servers) + 1] = server
                return f"{len(servers)} {server.port}"
            if command == "route":
                ident, _, text = rest.partition(" ")
                route = json.loads(text)
                server = servers[int(ident)]
                with server.lock:
                    server.routes[route["path"]] = route
                return "ok"
            if command == "seen":
                server = servers[int(rest)]
                with server.lock:
                    return json.dumps(server.seen)
            if command == "stop":
                servers[int(rest)].stop()
                return "ok"
        return "error unknown command"

    def serve(connection):
        with connection, connection.makefile("rwb") as stream:
            for raw in stream:
                stream.write(answer(raw.decode("utf-8").rstrip("\r\n")).encode("utf-8") + b"\n")
                stream.flush()

    while True:
        try:
            connection, _ = control.accept()
        except OSError:
            return  # closed when the program ended
        threading.Thread(target=serve, args=(connection,), daemon=True).start()


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    with tempfile.TemporaryDirectory(prefix="tamri-tls-bench-") as folder:
        make_pki(folder)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(os.path.join(folder, "server.pem"),
                                os.path.join(folder, "server.key"))
        control = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        control.bind(("127.0.0.1", 0))
        control.listen(1)
        env = dict(os.environ, TAMRI_TLS_BENCH=str(control.getsockname()[1]),
                   TAMRI_TLS_PKI=folder)
        threading.Thread(target=serve_control, args=(control, context), daemon=True).start()
        code = subprocess.call(sys.argv[1:], env=env)
        control.close()
    sys.exit(code)


if __name__ == "__main__":
    main()
