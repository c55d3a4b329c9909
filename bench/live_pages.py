#!/usr/bin/env python3
"""Live pages: the three figures of a page that keeps itself fresh, each beside its peer.

Usage: live_pages.py BUILD_FOLDER [--seconds N]

  1. refresh: Weather (under Xvfb) with a page whose forecast turns 60 minutes old while the
     window is open, under a clock ten times as fast shared by Weather and Nimbor: the time
     from that moment to the new forecast (its Create date, written by Nimbor) on the clock of
     the programs. Then the CPU share of the still window over N real seconds (default 60),
     beside the same window with the plain loop that sleeps 10 ms a turn (WEATHER_IDLE_LOOP=sleep).
  2. ten codes: build/tools/request with ten codes against a server that answers each request
     after 1 s, beside an unlimited client (ten threads asking at once) against the same server.
  3. feedgate: the median and worst of 20 normal loopback requests (GET /health) with 1000
     slow connections open from 127.0.0.1, beside the same 20 with none open.

Everything runs in a temporary folder of its own (program folder, registry, TMPDIR, runtime
folder, request queue), never the user's; every server it starts is ended.
"""

import calendar
import glob
import http.server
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
import urllib.request

FEED = ('<?xml version="1.0" encoding="UTF-8"?>\n<rss version="2.0" xmlns:yweather="http://xml.weather.yahoo.com/ns/rss/1.0">'
        '<channel><item><yweather:condition text="Cloudy" code="26" temp="3" date="Fri, 18 Dec 2026 10:15 am CET"/>'
        '<yweather:forecast day="Fri" date="18 Dec 2026" low="-1" high="5" text="Cloudy" code="26"/>'
        '</item></channel></rss>\n').encode()


class FeedServer:
    """Answers every /forecastrss with the feed after `delay` seconds, many at once."""

    def __init__(self, delay):
        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                time.sleep(delay)
                self.send_response(200)
                self.send_header("Content-Type", "text/xml; charset=UTF-8")
                self.send_header("Content-Length", str(len(FEED)))
                self.end_headers()
                self.wfile.write(FEED)

            def log_message(self, *arguments):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()
        self.base = "http://127.0.0.1:%d" % self.server.server_address[1]

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class Folders:
    """A program folder, registry, TMPDIR and runtime folder of the run's own."""

    def __init__(self, build):
        self.root = tempfile.mkdtemp(prefix="live-pages-bench-")
        self.app = os.path.join(self.root, "app")
        os.makedirs(os.path.join(self.app, "downloads"))
        built = os.path.join(build, "app")
        for name in ("Weather", "Nimbor", "codes.dat"):
            shutil.copy2(os.path.join(built, name), self.app)
        for language in glob.glob(os.path.join(built, "*.lng")):
            shutil.copy2(language, self.app)
        shutil.copytree(os.path.join(built, "skins"), os.path.join(self.app, "skins"))
        self.tools = os.path.join(build, "tools")
        for name in ("registry", "tmp", "run", "home"):
            os.makedirs(os.path.join(self.root, name), mode=0o700)
        self.environment = dict(os.environ,
                                ORLEK_REGISTRY=os.path.join(self.root, "registry"),
                                TMPDIR=os.path.join(self.root, "tmp"),
                                XDG_RUNTIME_DIR=os.path.join(self.root, "run"),
                                HOME=os.path.join(self.root, "home"),
                                XDG_CONFIG_HOME=os.path.join(self.root, "home", ".config"),
                                XDG_DATA_HOME=os.path.join(self.root, "home", ".local", "share"),
                                XDG_CACHE_HOME=os.path.join(self.root, "home", ".cache"),
                                ORLEK_QUEUE_NAME="/live-pages-bench-%d" % os.getpid(),
                                LC_ALL="C.UTF-8", TZ="UTC")

    def reg_set(self, key, name, kind, value):
        subprocess.run([os.path.join(self.tools, "reg"), "set", key, name, kind, value], env=self.environment, check=True,
                       stdout=subprocess.DEVNULL)

    def feed_server(self, base):
        self.reg_set("HKEY_CURRENT_USER\\Software\\ORLEK\\Weather", "FeedServer", "sz", base)

    def close(self):
        shutil.rmtree(self.root, ignore_errors=True)


def forecast_text(create_date, temp):
    return ('<?xml version="1.0"?>\n<Main><Create date="%s" rdate=""/><Current city="Berlin" city_code="GMXX0007" temp="%d" '
            'code="26"><Weathers/></Current></Main>\n' % (create_date, temp))


def start_xvfb():
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                              pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_end, 32)
        if not chunk:
            break
        number += chunk
    os.close(read_end)
    return server, ":" + number.decode().strip()


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def faketime_library():
    found = glob.glob("/usr/lib/*/faketime/libfaketime.so.1")
    return found[0] if found else None


def settings_with_berlin(folders):
    with open(os.path.join(folders.app, "settings.xml"), "w") as settings:
        settings.write('<?xml version="1.0"?>\n<Locations>\n  <Item city="Berlin, Germany" city_code="GMXX0007"/>\n</Locations>\n')


def wait_for(predicate, limit):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.02)
    return False


def refresh_and_idle(folders, seconds):
    library = faketime_library()
    server = FeedServer(0.0)
    xvfb, display = start_xvfb()
    forecast = os.path.join(folders.app, "downloads", "_GMXX0007.xml")
    try:
        folders.feed_server(server.base)
        settings_with_berlin(folders)
        # 1a. The forecast was made at 11:00:00 and the clock starts at 12:00:00: it turns 60
        # minutes old as the window opens, and is stale once more than 60 whole minutes have
        # passed. Ten times as fast, shared by Weather and the Nimbor it starts.
        with open(forecast, "w") as file:
            file.write(forecast_text("2026 12 18 11 00 00.000000", -40))
        made = calendar.timegm((2026, 12, 18, 11, 0, 0))
        os.utime(forecast, (made, made))
        environment = dict(folders.environment, DISPLAY=display, LD_PRELOAD=library,
                           FAKETIME="@2026-12-18 12:00:00 x10", FAKETIME_DONT_RESET="1")
        weather = subprocess.Popen([os.path.join(folders.app, "Weather"), "--size", "480x640"], env=environment,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def refreshed():
            try:
                with open(forecast) as file:
                    return "2026 12 18 11 00 00" not in file.read()
            except OSError:
                return False

        ok = wait_for(refreshed, 30)
        with open(forecast) as file:
            text = file.read()
        weather.terminate()
        weather.wait(20)
        if ok:
            stamp = text.split('Create date="', 1)[1].split('"', 1)[0]
            hours, minutes, second = int(stamp[11:13]), int(stamp[14:16]), float(stamp[17:26])
            after = (hours - 12) * 3600 + minutes * 60 + second
            print("refresh: the forecast turned 60 minutes old at 12:00:00 and was fetched again at %02d:%02d:%06.3f, "
                  "%.1f s later (goal: within 70 s); before, a page was fetched only when it was built: never while "
                  "the window stays open" % (hours, minutes, second, after), flush=True)
        else:
            print("refresh: FAILED, no new forecast within 30 s (300 s on the programs' clock)", flush=True)

        # 1b. The CPU share of a still window, the real clock, beside the plain loop.
        figures = {}
        for loop in ("wait", "sleep"):
            with open(forecast, "w") as file:
                file.write(forecast_text(time.strftime("%Y %m %d %H %M %S.000000", time.gmtime()), 3))
            environment = dict(folders.environment, DISPLAY=display, WEATHER_IDLE_LOOP=loop)
            weather = subprocess.Popen([os.path.join(folders.app, "Weather"), "--size", "480x640"], env=environment,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(5)  # the splash and the first frames
            before = cpu_seconds(weather.pid)
            time.sleep(seconds)
            figures[loop] = 100.0 * (cpu_seconds(weather.pid) - before) / seconds
            weather.terminate()
            weather.wait(20)
        print("idle: a still window with one page takes %.3f %% of a core over %d s (goal: under 0.1 %%); the plain "
              "loop (WEATHER_IDLE_LOOP=sleep) takes %.3f %%" % (figures["wait"], seconds, figures["sleep"]), flush=True)
    finally:
        xvfb.terminate()
        xvfb.wait(10)
        server.close()


def ten_codes(folders):
    server = FeedServer(1.0)
    codes = ["BNCH%04d" % i for i in range(1, 11)]
    try:
        folders.feed_server(server.base)
        # Its output goes to a file: the Nimbor it starts keeps the descriptors it inherits open
        # a little longer than request runs, and a pipe would wait for that.
        with tempfile.TemporaryFile(mode="w+") as said:
            start = time.monotonic()
            done = subprocess.run([os.path.join(folders.tools, "request"), "--app", folders.app, "--wait", "30"] + codes,
                                  env=folders.environment, stdout=subprocess.DEVNULL, stderr=said)
            ours = time.monotonic() - start
            said.seek(0)
            if done.returncode != 0:
                print("ten codes: FAILED: " + said.read().strip(), flush=True)
                return

        def fetch(code):
            urllib.request.urlopen(server.base + "/forecastrss?p=%s&u=c" % code, timeout=30).read()

        start = time.monotonic()
        threads = [threading.Thread(target=fetch, args=(code,)) for code in codes]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        peer = time.monotonic() - start
        print("ten codes: request and Nimbor, every forecast written, %.2f s; an unlimited client (ten threads) "
              "%.2f s; %.2f x (goal: at most 1.2 x)" % (ours, peer, ours / peer), flush=True)
    finally:
        server.close()


def feedgate_under_slow_connections(build, folders):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (max(soft, min(hard, 8192)), hard))
    places = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data", "gateway", "places.tsv")
    process = subprocess.Popen([os.path.join(build, "app", "feedgate"), "--listen", "127.0.0.1:0", "--places", places,
                                "--cache", "", "--upstream", "http://127.0.0.1:9"],
                               stderr=subprocess.PIPE, stdout=subprocess.DEVNULL, env=folders.environment, text=True)
    try:
        port = None
        for line in process.stderr:
            if "listening on 127.0.0.1:" in line:
                port = int(line.rsplit(":", 1)[1])
                break
        threading.Thread(target=lambda: [None for _ in process.stderr], daemon=True).start()

        def twenty_requests():
            times = []
            for _ in range(20):
                start = time.monotonic()
                with socket.create_connection(("127.0.0.1", port), timeout=10) as s:
                    s.sendall(b"GET /health HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
                    answer = b""
                    while True:
                        chunk = s.recv(65536)
                        if not chunk:
                            break
                        answer += chunk
                if not answer.startswith(b"HTTP/1.1 200"):
                    return None
                times.append(time.monotonic() - start)
            return statistics.median(times) * 1000, max(times) * 1000

        alone = twenty_requests()
        slow = []
        for _ in range(1000):
            s = socket.create_connection(("127.0.0.1", port), timeout=10)
            s.sendall(b"G")
            slow.append(s)
        time.sleep(0.5)
        crowded = twenty_requests()
        for s in slow:
            s.close()
        if crowded is None or alone is None:
            print("feedgate: FAILED, a normal request was refused with 1000 slow connections open from 127.0.0.1", flush=True)
            return
        print("feedgate: a normal loopback request with 1000 slow connections open from 127.0.0.1: median %.2f ms, "
              "worst %.2f ms of 20 (goal: under 100 ms); with none open: median %.2f ms, worst %.2f ms"
              % (crowded[0], crowded[1], alone[0], alone[1]), flush=True)
    finally:
        process.terminate()
        process.wait(10)


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    build = os.path.abspath(sys.argv[1])
    seconds = int(sys.argv[sys.argv.index("--seconds") + 1]) if "--seconds" in sys.argv else 60
    folders = Folders(build)
    try:
        refresh_and_idle(folders, seconds)
        ten_codes(folders)
        feedgate_under_slow_connections(build, folders)
    finally:
        queue = "/dev/mqueue" + folders.environment["ORLEK_QUEUE_NAME"]
        if os.path.exists(queue):
            os.remove(queue)
        folders.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
