#!/usr/bin/env python3
"""A stand-in for the forecast API on a free loopback port, for the packaging tests: every
GET /v1/forecast gets the recorded answer ANSWER.json, for the coordinates it asked for (as the
real API names the point it answers for, which the gateway checks). Prints the port on its first
line, then one line per request, and ends after SECONDS (a test that dies never leaves it
behind).

    loopback_upstream.py ANSWER.json SECONDS
"""
import http.server
import json
import sys
import threading
import urllib.parse

recorded = json.loads(open(sys.argv[1], "rb").read())
lifetime = float(sys.argv[2])


class Upstream(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if not self.path.startswith("/v1/forecast"):
            self.send_error(404)
            return
        query = urllib.parse.parse_qs(urllib.parse.urlparse(self.path).query)
        placed = dict(recorded)
        for key in ("latitude", "longitude"):
            if key in query:
                placed[key] = float(query[key][0])
        answer = json.dumps(placed).encode()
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
