#!/usr/bin/env python3
"""A scripted HTTP server for the session tests, on 127.0.0.1 only.

Usage: http_script_server.py SCRIPT.json
Prints the port it listens on, then serves one connection per entry of the
script's "replies" list, in order: reads the request up to its empty line,
writes it to <capture>.<n> when "capture" is given, then sends the reply's
pieces (hex strings) one by one with "delay" seconds between them, and closes
unless "keep_open" is set. With "tls" ({"cert": file, "key": file}) every
connection is TLS with that certificate. "endless" sends the given hex text again and again
until the client goes away (at most 20 seconds and 64 MB). The server stops
after the last reply or after 30 seconds without a connection.
"""
import json
import socket
import ssl
import sys
import time


def serve(script):
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(4)
    listener.settimeout(30)
    print(listener.getsockname()[1], flush=True)
    for n, reply in enumerate(script["replies"]):
        try:
            conn, _ = listener.accept()
        except socket.timeout:
            return
        conn.settimeout(10)
        if script.get("tls"):
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(script["tls"]["cert"], script["tls"]["key"])
            try:
                conn = context.wrap_socket(conn, server_side=True)
            except (OSError, ssl.SSLError):
                conn.close()
                continue
        request = b""
        while b"\r\n\r\n" not in request and len(request) < 1 << 20:
            data = conn.recv(65536)
            if not data:
                break
            request += data
        if script.get("capture"):
            with open("%s.%d" % (script["capture"], n), "wb") as f:
                f.write(request)
        try:
            conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            for piece in reply.get("pieces", []):
                conn.sendall(bytes.fromhex(piece))
                time.sleep(reply.get("delay", 0))
            if "endless" in reply:
                chunk = bytes.fromhex(reply["endless"])
                end = time.time() + 20
                sent = 0
                while time.time() < end and sent < 64 << 20:
                    conn.sendall(chunk)
                    sent += len(chunk)
        except OSError:
            pass
        if reply.get("keep_open"):
            try:
                while conn.recv(65536):
                    pass
            except OSError:
                pass
        conn.close()


if __name__ == "__main__":
    with open(sys.argv[1]) as f:
        serve(json.load(f))
