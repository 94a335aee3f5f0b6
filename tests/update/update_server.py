#!/usr/bin/env python3
"""A scripted update server for the program's window tests, on 127.0.0.1 only.

Usage: update_server.py FOLDER
Prints its port, then answers each connection with the next reply of the list:
FOLDER/reply.<n> (the raw HTTP reply, n from 0), sending a reply's body slowly
when FOLDER/reply.<n>.slow exists (in 20 pieces, 0.15 s apart), so progress shows.
Each request line is appended to FOLDER/requests. Stops after the last reply or
after 120 seconds without a connection.
"""
import os
import socket
import sys
import time


def main(folder):
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(4)
    listener.settimeout(120)
    print(listener.getsockname()[1], flush=True)
    n = 0
    while os.path.exists(os.path.join(folder, "reply.%d" % n)):
        try:
            conn, _ = listener.accept()
        except socket.timeout:
            return
        conn.settimeout(10)
        request = b""
        try:
            while b"\r\n\r\n" not in request and len(request) < 1 << 20:
                data = conn.recv(65536)
                if not data:
                    break
                request += data
        except OSError:
            pass
        with open(os.path.join(folder, "requests"), "ab") as f:
            f.write(request.split(b"\r\n", 1)[0] + b"\n")
        with open(os.path.join(folder, "reply.%d" % n), "rb") as f:
            reply = f.read()
        try:
            if os.path.exists(os.path.join(folder, "reply.%d.slow" % n)):
                head, _, body = reply.partition(b"\r\n\r\n")
                conn.sendall(head + b"\r\n\r\n")
                step = max(1, len(body) // 20)
                for i in range(0, len(body), step):
                    conn.sendall(body[i:i + step])
                    time.sleep(0.15)
            else:
                conn.sendall(reply)
        except OSError:
            pass
        conn.close()
        n += 1


if __name__ == "__main__":
    main(sys.argv[1])
