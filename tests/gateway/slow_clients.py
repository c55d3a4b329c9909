#!/usr/bin/env python3
"""feedgate under slow and idle clients, as a bounded script (about 30 s).

Usage: slow_clients.py FEEDGATE PLACES_TSV [--figures]

Starts the real feedgate on a free loopback port and checks, one stage after another:
  1. 1000 connections that send one header byte every 2 s leave a normal request fast;
  2. 1000 connections that send nothing leave a normal request fast;
  3. a connection whose headers do not come within the deadline is closed;
  4. loopback clients (the fetcher itself) are not held to a per-client share, and a client
     from another machine gets no more than its share (--max-per-client);
  5. requests on a kept-alive connection are answered at once (no Nagle delay), and an idle
     kept-alive connection is closed after a few seconds.
The attacking connections come from addresses of their own in 127.0.0.0/8, as they would from
other machines; the normal requests come from 127.0.0.1. With --figures it only prints the
figures of each stage (for before/after measurements) and checks nothing.
"""

import os
import resource
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

SLOW_CONNECTIONS = 1000
PER_SOURCE = 20          # attacking connections per source address, below the per-client cap
HEAD_DEADLINE = 5.0      # what feedgate promises for the request line and headers
FAST_ENOUGH = 0.100      # a normal request with 1000 slow connections open, in seconds

failures = []
figures_only = "--figures" in sys.argv


def check(condition, text):
    print(("ok     " if condition else "FAILED ") + text, flush=True)
    if not condition and not figures_only:
        failures.append(text)


def connect(port, source="127.0.0.1", timeout=10.0):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.settimeout(timeout)
    s.bind((source, 0))
    s.connect(("127.0.0.1", port))
    return s


def read_answer(s):
    """One HTTP answer (headers and Content-Length body) from s; returns (status, headers, body)."""
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = s.recv(65536)
        if not chunk:
            raise ConnectionError("closed before the answer")
        data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    lines = head.decode("latin-1").split("\r\n")
    status = int(lines[0].split()[1])
    headers = {}
    for line in lines[1:]:
        name, _, value = line.partition(":")
        headers[name.strip().lower()] = value.strip()
    length = int(headers.get("content-length", "0"))
    while len(body) < length:
        chunk = s.recv(65536)
        if not chunk:
            break
        body += chunk
    return status, headers, body


def timed_request(port, path="/health"):
    """Seconds for one GET on a fresh connection from 127.0.0.1, or None when it failed."""
    start = time.monotonic()
    try:
        s = connect(port, timeout=25.0)
        s.sendall(("GET %s HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n" % path).encode())
        status, _, _ = read_answer(s)
        s.close()
        return time.monotonic() - start if status == 200 else None
    except (OSError, ConnectionError):
        return None


def latency_figures(port, samples=9):
    times = []
    for _ in range(samples):
        times.append(timed_request(port))
        if times[-1] is None or times[-1] > 5.0:
            break  # one is enough to tell, and each takes long
    good = [t for t in times if t is not None]
    median = statistics.median(good) if good else None
    return median, max(good) if good else None, len(good), samples


def describe(figures):
    median, worst, good, samples = figures
    if median is None:
        return "no request of %d was answered" % samples
    return "median %.1f ms, worst %.1f ms, %d of %d answered" % (median * 1000, worst * 1000, good, samples)


class Attackers:
    """Connections from 127.0.1.x that trickle a request (one byte every `every` s) or stay mute."""

    def __init__(self, port, count, trickle, every=2.0):
        self.sockets = []
        self.port = port
        for i in range(count):
            source = "127.0.%d.%d" % (1 + i // (PER_SOURCE * 250), 1 + (i // PER_SOURCE) % 250)
            try:
                s = connect(port, source)
                s.setblocking(False)
                self.sockets.append(s)
            except OSError:
                break
        self.trickle = trickle
        self.every = every
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        text = b"GET /health HTTP/1.1\r\nHost: x\r\nX-Padding: " + b"a" * 10000
        sent = 0
        while not self.stop.is_set():
            if self.trickle:
                for s in self.sockets:
                    try:
                        s.send(text[sent:sent + 1])
                    except OSError:
                        pass
                sent = min(sent + 1, len(text) - 1)
            self.stop.wait(self.every)

    def still_open(self):
        """How many connections the server has neither answered nor closed."""
        count = 0
        for s in self.sockets:
            try:
                s.recv(1, socket.MSG_PEEK)  # an answer (408) or the end: the server let go
            except BlockingIOError:
                count += 1
            except OSError:
                pass
        return count

    def close(self):
        self.stop.set()
        self.thread.join()
        for s in self.sockets:
            s.close()


def refused_at_once(sockets):
    """How many of the connections were answered before they asked anything (the 503)."""
    refused = 0
    for s in sockets:
        s.settimeout(0.05)
        try:
            if s.recv(1, socket.MSG_PEEK) != b"":
                refused += 1
        except socket.timeout:
            pass
        except OSError:
            refused += 1
    return refused


def machine_address():
    """An IPv4 address of this machine that is not loopback, or None."""
    candidates = []
    # Connecting a datagram socket sends nothing; it only picks the route, and so the address.
    for target in ("198.51.100.1", "10.255.255.1"):
        probe = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        try:
            probe.connect((target, 9))
            candidates.append(probe.getsockname()[0])
        except OSError:
            pass
        finally:
            probe.close()
    try:
        candidates += [info[4][0] for info in socket.getaddrinfo(socket.gethostname(), None, socket.AF_INET)]
    except OSError:
        pass
    for address in candidates:
        if not address.startswith("127.") and address != "0.0.0.0":
            return address
    return None


def check_limit_of_other_machine(feedgate, places, folder, environment, address):
    """feedgate on the machine's own address with --max-per-client 10: 30 connections from
    that address (not loopback, as from another machine) get 20 refusals."""
    process = subprocess.Popen([feedgate, "--listen", address + ":0", "--places", places, "--cache", "",
                                "--upstream", "http://127.0.0.1:9", "--max-per-client", "10"],
                               stderr=subprocess.PIPE, stdout=subprocess.DEVNULL, env=environment, text=True)
    try:
        port = None
        for line in process.stderr:
            if "listening on " + address + ":" in line:
                port = int(line.rsplit(":", 1)[1])
                break
        check(port is not None, "feedgate on %s started" % address)
        if port is None:
            return
        threading.Thread(target=lambda: [None for _ in process.stderr], daemon=True).start()
        sockets = []
        for _ in range(30):
            s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            s.settimeout(10.0)
            s.bind((address, 0))
            s.connect((address, port))
            sockets.append(s)
        time.sleep(0.3)
        refused = refused_at_once(sockets)
        check(refused == 20, "%s with 30 connections and --max-per-client 10: %d refused at once" % (address, refused))
        for s in sockets:
            s.close()
    finally:
        process.terminate()
        process.wait(10)


def main():
    feedgate, places = sys.argv[1], sys.argv[2]
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (max(soft, min(hard, 8192)), hard))
    folder = tempfile.mkdtemp(prefix="feedgate-slow-")
    environment = dict(os.environ, XDG_CACHE_HOME=folder, HOME=folder)
    # The upstream is a closed port: only /health is asked for, which needs none.
    process = subprocess.Popen([feedgate, "--listen", "127.0.0.1:0", "--places", places, "--cache", folder + "/cache",
                                "--upstream", "http://127.0.0.1:9"],
                               stderr=subprocess.PIPE, stdout=subprocess.DEVNULL, env=environment, text=True)
    port = None
    for line in process.stderr:
        if "listening on 127.0.0.1:" in line:
            port = int(line.rsplit(":", 1)[1])
            break
    if port is None:
        print("FAILED feedgate did not start")
        process.kill()
        process.wait()
        shutil.rmtree(folder, ignore_errors=True)
        return 1
    threading.Thread(target=lambda: [None for _ in process.stderr], daemon=True).start()

    try:
        print("feedgate on port %d; a normal request alone: %s" % (port, describe(latency_figures(port))), flush=True)

        # 1. Slow clients: one header byte every 2 s each.
        slow = Attackers(port, SLOW_CONNECTIONS, trickle=True)
        time.sleep(1.0)
        figures = latency_figures(port)
        check(len(slow.sockets) == SLOW_CONNECTIONS, "%d slow connections opened" % len(slow.sockets))
        check(figures[0] is not None and figures[0] < FAST_ENOUGH and figures[2] == figures[3],
              "a normal request with %d slow connections open: %s" % (len(slow.sockets), describe(figures)))
        # 3. Their headers are not complete within the deadline: the server closes them.
        time.sleep(HEAD_DEADLINE + 1.5)
        still = slow.still_open()
        check(still == 0, "slow connections still open %.1f s after they began: %d" % (HEAD_DEADLINE + 2.5, still))
        slow.close()

        # 2. Idle clients: connected, and not a byte.
        idle = Attackers(port, SLOW_CONNECTIONS, trickle=False)
        time.sleep(0.5)
        figures = latency_figures(port)
        check(figures[0] is not None and figures[0] < FAST_ENOUGH and figures[2] == figures[3],
              "a normal request with %d idle connections open: %s" % (len(idle.sockets), describe(figures)))
        idle.close()

        # 4. One address, many connections. From loopback (the fetcher, a local proxy) there is
        # no per-client limit: with 100 connections held open from 127.0.0.1 the fetcher's own
        # request from 127.0.0.1 is served. Another machine is held to its share.
        held = [connect(port) for _ in range(100)]
        time.sleep(0.3)
        refused = refused_at_once(held)
        check(refused == 0, "127.0.0.1 with 100 connections open: %d refused at once" % refused)
        figures = latency_figures(port)
        check(figures[0] is not None and figures[2] == figures[3],
              "a normal request from 127.0.0.1 meanwhile: %s" % describe(figures))
        for s in held:
            s.close()
        other = machine_address()
        if other is None:
            print("skip   the per-client limit of another machine: this machine has no address but loopback", flush=True)
        else:
            check_limit_of_other_machine(feedgate, places, folder, environment, other)

        # 5. Keep-alive: 50 requests on one connection, then silence.
        s = connect(port)
        s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        times = []
        for _ in range(50):
            start = time.monotonic()
            s.sendall(b"GET /health HTTP/1.1\r\nHost: x\r\n\r\n")
            status, headers, _ = read_answer(s)
            times.append(time.monotonic() - start)
        median = statistics.median(times)
        check(median < 0.010, "requests on a kept-alive connection: median %.1f ms (%.0f requests/s)"
              % (median * 1000, 1 / median))
        start = time.monotonic()
        s.settimeout(20.0)
        try:
            closed = s.recv(1) == b""
        except OSError:
            closed = True
        waited = time.monotonic() - start
        check(closed and waited < 8.0, "an idle kept-alive connection closed after %.1f s" % waited)
        s.close()

        # The server is still whole.
        check(process.poll() is None, "feedgate still runs")
    finally:
        process.terminate()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
            failures.append("feedgate did not end on SIGTERM")
        shutil.rmtree(folder, ignore_errors=True)
    if failures:
        print("%d checks failed" % len(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
