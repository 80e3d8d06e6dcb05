#!/usr/bin/python3
"""An HTTP server for the Internet component's tests, on 127.0.0.1 only.

Serves the files of ROOT, stores PUT requests there (inside ROOT only), and
has a few misbehaving paths: /fail answers 500, /loop redirects to itself,
/huge announces 10 GB, /hang never answers, /garbage answers no HTTP at all,
/private needs the user "ann" with the password "secret" (to read and to
store). Prints the port,
then serves until its standard input closes.
"""
import base64
import http.server
import os
import sys
import threading
import time
import urllib.parse


class Handler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=ROOT, **kwargs)

    def log_message(self, *args):
        pass

    def authorised(self):
        expected = "Basic " + base64.b64encode(b"ann:secret").decode()
        if self.headers.get("Authorization") == expected:
            return True
        self.send_response(401)
        self.send_header("WWW-Authenticate", 'Basic realm="t"')
        self.send_header("Content-Length", "0")
        self.end_headers()
        return False

    def do_GET(self):
        path = self.path.split("?", 1)[0]
        if path == "/fail":
            self.send_error(500, "Broken on purpose")
        elif path == "/loop":
            self.send_response(302)
            self.send_header("Location", "/loop")
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif path == "/huge":
            self.send_response(200)
            self.send_header("Content-Length", str(10 << 30))
            self.end_headers()
            self.wfile.write(b"x" * 4096)
        elif path == "/hang":
            time.sleep(60)
        elif path == "/garbage":
            self.wfile.write(b"\x00\x01garbage\r\n\r\n")
        elif path.startswith("/private/"):
            if self.authorised():
                self.path = path[len("/private"):]
                super().do_GET()
        else:
            super().do_GET()

    def do_PUT(self):
        name = urllib.parse.unquote(self.path.split("?", 1)[0]).lstrip("/")
        target = os.path.realpath(os.path.join(ROOT, name))
        if not target.startswith(os.path.realpath(ROOT) + os.sep) or name.startswith("fail"):
            self.send_error(403)
            return
        if name.startswith("private/") and not self.authorised():
            return
        length = int(self.headers.get("Content-Length", "0"))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "wb") as out:
            out.write(self.rfile.read(length))
        self.send_response(201)
        self.send_header("Content-Length", "0")
        self.end_headers()


ROOT = sys.argv[1]
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
threading.Thread(target=server.serve_forever, daemon=True).start()
print(server.server_address[1], flush=True)
sys.stdin.read()
server.shutdown()
