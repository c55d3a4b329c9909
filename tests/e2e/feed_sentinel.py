#!/usr/bin/env python3
"""A listener on the feed server's default address while the tests run, to catch any test that
reaches for the user's own gateway (feedgate on 127.0.0.1:8740, which `make run` leaves running).

Usage: feed_sentinel.py start STATE_FOLDER BUILD_FOLDER | check STATE_FOLDER

start: binds 127.0.0.1:8740 (with SO_REUSEADDR and SO_REUSEPORT, so the sentinels of test runs
side by side share the port and any stray request lands on one of them), answers every
connection 503 and notes its request line in STATE_FOLDER/requests, in the background.
check: ends that sentinel and fails when it noted any request of this build's tests. A request
is this build's when the program that sent it descends from a program of BUILD_FOLDER (a test
program); one from another build's run (whose sentinel shares the port) is noted as such and
left to that run's own tests. One whose sender cannot be found counts as this build's.
When another program (not a sentinel) holds the port, nothing can be watched: start says so and
check passes with that note.
"""

import os
import signal
import socket
import sys
import threading
import time

ADDRESS = ("127.0.0.1", 8740)


def socket_inode(peer):
    """The inode of the socket whose local end is `peer` (the client's end of a connection)."""
    address, port = peer
    wanted = "%08X:%04X" % (int.from_bytes(socket.inet_aton(address), "little"), port)
    try:
        with open("/proc/net/tcp") as table:
            next(table)
            for line in table:
                fields = line.split()
                if fields[1] == wanted:
                    return fields[9]
    except OSError:
        pass
    return None


def sender_of(peer):
    """The pid of the process holding the client's end of the connection, or None."""
    inode = socket_inode(peer)
    if inode is None:
        return None
    target = "socket:[%s]" % inode
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            for fd in os.listdir("/proc/%s/fd" % pid):
                if os.readlink("/proc/%s/fd/%s" % (pid, fd)) == target:
                    return int(pid)
        except OSError:
            continue
    return None


def queue_owner(pid):
    """The test process named by the sender's queue: tests name their request queue
    "/weather-test-...-<pid of the test>" (ORLEK_QUEUE_NAME), and the fetcher inherits it."""
    try:
        with open("/proc/%d/environ" % pid, "rb") as environment:
            for entry in environment.read().split(b"\0"):
                if entry.startswith(b"ORLEK_QUEUE_NAME="):
                    tail = entry.rsplit(b"-", 1)[-1]
                    return int(tail) if tail.isdigit() else None
    except OSError:
        pass
    return None


def origin(pid, build):
    """'this build', 'another build: EXE' or 'unknown', from the sender, its ancestors and the
    test its request queue names (a fetcher outlives the program that started it)."""
    if pid is None:
        return "unknown"
    seen = set()
    candidates = [pid]
    while candidates:
        pid = candidates.pop()
        if pid in seen or pid <= 1:
            continue
        seen.add(pid)
        try:
            exe = os.readlink("/proc/%d/exe" % pid)
            with open("/proc/%d/stat" % pid) as stat:
                parent = int(stat.read().rsplit(")", 1)[1].split()[1])
        except (OSError, ValueError, IndexError):
            continue
        if exe.startswith(build + "/"):
            return "this build"
        if "/tests/" in exe and os.path.basename(exe).startswith("test_"):
            return "another build: " + exe
        candidates.append(parent)
        owner = queue_owner(pid)
        if owner:
            candidates.append(owner)
    return "unknown"


def serve(listener, requests_path, build):
    lock = threading.Lock()

    def answer(connection, peer):
        # Looked up first, while the sender surely holds its end and waits for the answer.
        sent_by = origin(sender_of(peer), build)
        try:
            connection.settimeout(2.0)
            data = b""
            while b"\r\n" not in data and len(data) < 4096:
                chunk = connection.recv(4096)
                if not chunk:
                    break
                data += chunk
            line = data.split(b"\r\n", 1)[0].decode("latin-1") or "(nothing sent)"
            with lock, open(requests_path, "a") as noted:
                noted.write("%s\t%s from %s:%d\n" % (sent_by, line, peer[0], peer[1]))
            connection.sendall(b"HTTP/1.1 503 Service Unavailable\r\nContent-Length: 33\r\nConnection: close\r\n\r\n"
                               b"a test reached the user's gateway")
        except OSError:
            pass
        finally:
            connection.close()

    while True:
        connection, peer = listener.accept()
        threading.Thread(target=answer, args=(connection, peer), daemon=True).start()


def start(folder, build):
    os.makedirs(folder, exist_ok=True)
    pid_path = os.path.join(folder, "pid")
    requests_path = os.path.join(folder, "requests")
    stop_running(folder)
    for path in (requests_path, os.path.join(folder, "unwatched")):
        if os.path.exists(path):
            os.remove(path)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEPORT, 1)
    try:
        listener.bind(ADDRESS)
        listener.listen(64)
    except OSError as error:
        text = "another program listens on %s:%d (%s), so stray requests cannot be watched in this run" % (
            ADDRESS[0], ADDRESS[1], error.strerror)
        with open(os.path.join(folder, "unwatched"), "w") as note:
            note.write(text + "\n")
        print("feed sentinel: " + text)
        return 0
    if os.fork() > 0:
        # The parent waits for the child's pid file, so check never races the start.
        for _ in range(200):
            if os.path.exists(pid_path):
                break
            time.sleep(0.01)
        print("feed sentinel: listening on %s:%d" % ADDRESS)
        return 0
    os.setsid()
    if os.fork() > 0:
        os._exit(0)
    devnull = os.open(os.devnull, os.O_RDWR)
    for fd in (0, 1, 2):
        os.dup2(devnull, fd)
    with open(pid_path + ".new", "w") as noted:
        noted.write(str(os.getpid()))
    os.rename(pid_path + ".new", pid_path)
    # An hour is far beyond any run; a sentinel whose check never came ends by itself.
    signal.signal(signal.SIGALRM, lambda *_: os._exit(0))
    signal.alarm(3600)
    serve(listener, requests_path, os.path.realpath(build))
    return 0


def stop_running(folder):
    pid_path = os.path.join(folder, "pid")
    try:
        with open(pid_path) as noted:
            pid = int(noted.read().strip())
        os.remove(pid_path)
    except (OSError, ValueError):
        return
    try:
        os.kill(pid, signal.SIGTERM)
    except OSError:
        return
    for _ in range(200):
        try:
            os.kill(pid, 0)
        except OSError:
            return
        time.sleep(0.01)


def check(folder):
    stop_running(folder)
    unwatched = os.path.join(folder, "unwatched")
    if os.path.exists(unwatched):
        with open(unwatched) as note:
            print("feed sentinel: " + note.read().strip())
        return 0
    requests_path = os.path.join(folder, "requests")
    if not os.path.exists(requests_path):
        print("feed sentinel: no test reached %s:%d" % ADDRESS)
        return 0
    with open(requests_path) as noted:
        requests = [line.rstrip("\n").split("\t", 1) for line in noted if "\t" in line]
    others = [text + " (" + sent_by + ")" for sent_by, text in requests if sent_by.startswith("another build")]
    mine = [text + ("" if sent_by == "this build" else " (sender not found)") for sent_by, text in requests
            if not sent_by.startswith("another build")]
    if others:
        print("feed sentinel: requests of another build's tests, left to that run:\n  " + "\n  ".join(others))
    if not mine:
        print("feed sentinel: no test of this build reached %s:%d" % ADDRESS)
        return 0
    print("feed sentinel: tests reached the user's feed server %s:%d; every test that starts Weather or Nimbor "
          "must name its own (FeedServer):\n  %s" % (ADDRESS[0], ADDRESS[1], "\n  ".join(mine)))
    return 1


if __name__ == "__main__":
    if sys.argv[1:2] == ["start"] and len(sys.argv) == 4:
        sys.exit(start(sys.argv[2], sys.argv[3]))
    if sys.argv[1:2] == ["check"] and len(sys.argv) == 3:
        sys.exit(check(sys.argv[2]))
    print(__doc__)
    sys.exit(2)
