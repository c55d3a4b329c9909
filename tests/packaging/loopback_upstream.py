#!/usr/bin/env python3
"""A stand-in for the forecast API on a free loopback port, for the packaging tests: every
GET /v1/forecast gets the recorded answer ANSWER.json. Prints the port on its first line, then
one line per request, and ends after SECONDS (a test that dies never leaves it behind).

    loopback_upstream.py ANSWER.json SECONDS
"""
import http.server
import sys
import threading

answer = open(sys.argv[1], "rb").read()
lifetime = float(sys.argv[2])


class Upstream(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if not self.path.startswith("/v1/forecast"):
            self.send_error(404)
            return
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(answer)))
        self.end_headers()
        self.wfile.write(answer)

    def log_message(self, format, *args):
        print("upstream:", format % args, flush=True)


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Upstream)
print(server.server_address[1], flush=True)
threading.Timer(lifetime, server.shutdown).start()
server.serve_forever()
