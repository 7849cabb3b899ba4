#!/usr/bin/python3
"""An HTTP server for download tests that misbehaves on purpose.

Serves ROOT/Program.bin at every path ending in "Program.bin" (ROOT/Program2.bin in
place of it after the first request in change-size mode), honours "Range: bytes=N-"
with 206 and Content-Range, and logs one line per request: "GET PATH RANGE". The
first request of a mode that stalls or cuts sends AT bytes first. Listens on
127.0.0.1:80; run it only inside a private network namespace.
"""
import argparse
import http.server
import socketserver
import time

MODES = ("normal", "cut", "stall", "stall0", "404", "nolength", "ignore-range", "416",
         "change-size", "redirect", "redirect-bad")


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def make_handler(opts):
    state = {"requests": 0}

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, fmt, *args):
            pass

        def body(self):
            name = "Program.bin"
            if opts.mode == "change-size" and state["requests"] > 1:
                name = "Program2.bin"
            with open(f"{opts.root}/{name}", "rb") as f:
                return f.read()

        def send_page(self, code, text, extra=()):
            page = text.encode()
            self.send_response(code)
            for key, value in extra:
                self.send_header(key, value)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(page)))
            self.end_headers()
            self.wfile.write(page)

        def do_GET(self):
            state["requests"] += 1
            first = state["requests"] == 1
            rng = self.headers.get("Range")
            with open(opts.log, "a") as log:
                log.write(f"GET {self.path} {rng}\n")
            mode = opts.mode
            if mode == "redirect" and not self.path.startswith("/moved/"):
                return self.send_page(302, "moved", [("Location", "/moved" + self.path)])
            if mode == "redirect-bad":
                return self.send_page(302, "moved",
                                      [("Location", "ftp://127.0.0.1/Program.bin")])
            if not self.path.endswith("Program.bin"):
                return self.send_page(404, "<html>no such file</html>")
            if mode == "404":
                return self.send_page(404, "<html><body>404 Not Found</body></html>")
            data = self.body()
            if first and mode in ("cut", "stall", "stall0", "ignore-range", "416",
                                  "change-size"):
                at = 0 if mode == "stall0" else opts.at
                self.send_response(200)
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data[:at])
                self.wfile.flush()
                if mode != "cut":
                    time.sleep(opts.stall)
                self.close_connection = True
                return
            start = 0
            if rng and rng.startswith("bytes=") and mode != "ignore-range":
                start = int(rng[6:].split("-")[0])
                if mode == "416":
                    self.send_response(416)
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return
            if start > 0:
                self.send_response(206)
                self.send_header("Content-Range", f"bytes {start}-{len(data) - 1}/{len(data)}")
            else:
                self.send_response(200)
            part = data[start:]
            if mode == "nolength":
                self.send_header("Connection", "close")
                self.close_connection = True
            else:
                self.send_header("Content-Length", str(len(part)))
            self.end_headers()
            self.wfile.write(part)

    return Handler


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--root", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--mode", choices=MODES, default="normal")
    parser.add_argument("--at", type=int, default=100000, help="bytes before a cut or stall")
    parser.add_argument("--stall", type=float, default=40.0, help="seconds a stall lasts")
    opts = parser.parse_args()
    with Server(("127.0.0.1", 80), make_handler(opts)) as server:
        server.serve_forever()


if __name__ == "__main__":
    main()
