#!/usr/bin/env python3
"""A long mixed load on a running helper, the way a day of pages and stray local programs would
use it, with the process sampled throughout: RSS (all of it and the anonymous part), open
descriptors and threads every few seconds. Not a test: it prints figures and says whether the
descriptors and threads came back to their rest values, and it counts answers that were not what
their kind of client expects (a wrong status, a body cut short), which should be none.

    bench/soak.py [helper binary] [--seconds 600] [--sample 5] [--slow 20]

Starts the helper itself (default build/native/morvanta-helper) with a home of its own, so
nothing of the user's is written. The clients, each kind on threads of its own:
  hello      GET /v1/hello on a kept-alive connection, its latency recorded
  fonts      GET /v1/fonts, now and then ?fresh (a new scan)
  records    GET /v1/record/<id> and /v1/features/<id> of random faces
  files      GET /v1/file/<id> of random faces, read whole; HEAD of the same
  slow       the largest font, read one byte in a thousand for a while, then closed
  vanish     a file answer asked for and the connection closed after part of it, or after
             the request alone, or halfway through the request's headers
  bad        requests the service refuses: garbage, a 70,000-byte header value, two Host
             fields, a Transfer-Encoding not ending in chunked, an unknown path, a bad id
Prints one JSON line per sample and a summary line at the end.
"""

import argparse
import json
import os
import random
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bodies_client import read_answer, request  # noqa: E402


def status_of(pid):
    fields = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            name, _, value = line.partition(":")
            fields[name] = value.split()
    return fields


def sample(pid):
    s = status_of(pid)
    return {"rss_MB": round(int(s["VmRSS"][0]) / 1024, 2),
            "anon_MB": round(int(s["RssAnon"][0]) / 1024, 2),
            "fds": len(os.listdir(f"/proc/{pid}/fd")),
            "threads": int(s["Threads"][0])}


class Load:
    """What every client shares: the port, the faces, the end, and the tally."""

    def __init__(self, port, ids, big_id, big_size, end, slow_seconds):
        self.port, self.ids, self.big_id, self.big_size = port, ids, big_id, big_size
        self.end, self.slow_seconds = end, slow_seconds
        self.lock = threading.Lock()
        self.counts = {}
        self.wrong = {}
        self.hello_ms = []

    def running(self):
        return time.monotonic() < self.end

    def tally(self, kind, ok, note=""):
        with self.lock:
            self.counts[kind] = self.counts.get(kind, 0) + 1
            if not ok:
                key = f"{kind}: {note}"
                self.wrong[key] = self.wrong.get(key, 0) + 1

    def connect(self):
        return socket.create_connection(("127.0.0.1", self.port), timeout=30)


def kept_alive(load, kind, pick, expect, rnd, pause=0.0):
    """One kept-alive connection asking for pick() again and again; a new one when the server
    closes it (it may, after an idle deadline)."""
    buf = bytearray(1 << 20)
    sock = None
    while load.running():
        method, path = pick(rnd)
        try:
            if sock is None:
                sock = load.connect()
            start = time.perf_counter()
            sock.sendall(request(load.port, path, method))
            status, _ = read_answer(sock, buf, method == "HEAD")
            took = (time.perf_counter() - start) * 1000
        except OSError as e:
            load.tally(kind, False, type(e).__name__)
            sock = None
            continue
        load.tally(kind, status in expect, f"status {status} for {method} {path[:24]}")
        if kind == "hello":
            with load.lock:
                load.hello_ms.append(took)
        if pause:
            time.sleep(pause)
    if sock:
        sock.close()


def slow_reader(load, rnd):
    """The largest font, one byte in a thousand of it over slow_seconds, then gone."""
    while load.running():
        try:
            sock = load.connect()
            sock.sendall(request(load.port, f"/v1/file/{load.big_id}"))
            quota = max(1, load.big_size // 1000)
            ticks = max(1, int(load.slow_seconds / 0.1))
            got = 0
            for _ in range(ticks):
                if got >= quota or not load.running():
                    break
                data = sock.recv(max(1, quota // ticks))
                if not data:
                    break
                got += len(data)
                time.sleep(0.1)
            ok = got > 0
            sock.close()
        except OSError as e:
            load.tally("slow", False, type(e).__name__)
            continue
        load.tally("slow", ok, "nothing read")


def vanisher(load, rnd):
    """Asks for a file answer and goes: after some of its bytes, after the request alone, or in
    the middle of the request's headers."""
    while load.running():
        how = rnd.choice(("part", "request", "headers"))
        try:
            sock = load.connect()
            whole = request(load.port, "/v1/file/" + rnd.choice(load.ids))
            if how == "headers":
                sock.sendall(whole[: rnd.randrange(1, len(whole) - 2)])
            else:
                sock.sendall(whole)
                if how == "part":
                    sock.recv(rnd.randrange(1, 200_000))
            sock.close()
        except OSError as e:
            load.tally("vanish", False, type(e).__name__)
            continue
        load.tally("vanish", True)
        time.sleep(0.01)


def bad_requests(port):
    host = f"Host: 127.0.0.1:{port}\r\n"
    return [
        (b"\x16\x03\x01garbage that is no request\r\n\r\n", (400,)),
        (f"GET /v1/hello HTTP/1.1\r\n{host}X-Big: {'a' * 70000}\r\n\r\n".encode(), (431,)),
        (f"GET /v1/fonts HTTP/1.1\r\n{host}Host: evil.example\r\n\r\n".encode(), (400,)),
        (f"POST /v1/hello HTTP/1.1\r\n{host}Transfer-Encoding: chunked, identity\r\n\r\n"
         "GET /v1/fonts HTTP/1.1\r\n\r\n".encode(), (400,)),
        (f"GET /v1/nothing-here HTTP/1.1\r\n{host}\r\n".encode(), (404,)),
        (f"GET /v1/record/NOT-AN-ID HTTP/1.1\r\n{host}\r\n".encode(), (400, 404)),
        (f"GET /v1/file/0000000000000000 HTTP/1.1\r\n{host}\r\n".encode(), (404,)),
    ]


def bad_client(load, rnd):
    """One refused request per connection; the answer's status is checked, then the connection
    is read to its end (the server closes after a refusal of the framing)."""
    cases = bad_requests(load.port)
    buf = bytearray(65536)
    while load.running():
        data, expect = rnd.choice(cases)
        try:
            sock = load.connect()
            sock.sendall(data)
            status, _ = read_answer(sock, buf)
            sock.close()
        except OSError as e:
            load.tally("bad", False, type(e).__name__)
            continue
        load.tally("bad", status in expect, f"status {status} for {data[:24]!r}")
        time.sleep(0.01)


def start_helper(binary, home):
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]
    env = dict(os.environ, HOME=home, XDG_DATA_HOME=f"{home}/.local/share",
               XDG_CONFIG_HOME=f"{home}/.config", XDG_CACHE_HOME=f"{home}/.cache")
    out = open(os.path.join(home, "helper.out"), "wb")
    proc = subprocess.Popen([binary, "--serve", "--port", str(port)], env=env, stdout=out,
                            stderr=subprocess.STDOUT)
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        try:
            with urllib.request.urlopen(f"http://127.0.0.1:{port}/v1/hello", timeout=2) as r:
                if b'"os":"' in r.read():
                    return proc, port
        except OSError:
            time.sleep(0.2)
    proc.kill()
    raise SystemExit("soak.py: the helper did not answer hello within 30 s")


def get(port, path, method="GET"):
    req = urllib.request.Request(f"http://127.0.0.1:{port}{path}", method=method)
    with urllib.request.urlopen(req, timeout=60) as r:
        return r.read(), r.headers


def faces_of(port):
    """Every face id, and the one whose file answer is longest (HEAD gives its length)."""
    body, _ = get(port, "/v1/fonts")
    ids = [f["id"] for fam in json.loads(body)["families"] for f in fam["faces"]]
    sizes = {}
    for fid in ids:
        _, headers = get(port, f"/v1/file/{fid}", "HEAD")
        sizes[fid] = int(headers["Content-Length"])
    big = max(sizes, key=sizes.get)
    return ids, big, sizes[big]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    p = argparse.ArgumentParser()
    p.add_argument("helper", nargs="?", default=os.path.join(here, "../build/native/morvanta-helper"))
    p.add_argument("--seconds", type=float, default=600)
    p.add_argument("--sample", type=float, default=5, help="seconds between samples")
    p.add_argument("--slow", type=float, default=20, help="seconds each slow reader reads")
    p.add_argument("--settle", type=float, default=10, help="seconds after the load to the end sample")
    p.add_argument("--seed", type=int, default=1)
    a = p.parse_args()

    home = tempfile.mkdtemp(prefix="mh-soak-")
    proc = None
    try:
        proc, port = start_helper(os.path.realpath(a.helper), home)
        ids, big_id, big_size = faces_of(port)
        time.sleep(2)
        rest = sample(proc.pid)
        print(json.dumps({"what": "rest", "faces": len(ids), "largest_bytes": big_size, **rest}),
              flush=True)

        load = Load(port, ids, big_id, big_size, time.monotonic() + a.seconds, a.slow)
        anyone = lambda r: ("GET", "/v1/record/" + r.choice(ids)) if r.random() < 0.5 else \
            ("GET", "/v1/features/" + r.choice(ids))
        fonts = lambda r: ("GET", "/v1/fonts?fresh" if r.random() < 0.01 else "/v1/fonts")
        files = lambda r: ("HEAD" if r.random() < 0.2 else "GET", "/v1/file/" + r.choice(ids))
        kinds = [
            (2, lambda r: kept_alive(load, "hello", lambda _: ("GET", "/v1/hello"), (200,), r, 0.02)),
            (4, lambda r: kept_alive(load, "fonts", fonts, (200,), r)),
            (2, lambda r: kept_alive(load, "records", anyone, (200,), r)),
            (2, lambda r: kept_alive(load, "files", files, (200,), r)),
            (40, lambda r: slow_reader(load, r)),
            (2, lambda r: vanisher(load, r)),
            (2, lambda r: bad_client(load, r)),
        ]
        threads = []
        for count, run in kinds:
            for _ in range(count):
                rnd = random.Random(a.seed * 1000 + len(threads))
                threads.append(threading.Thread(target=run, args=(rnd,), daemon=True))
        for t in threads:
            t.start()

        peak = dict(rest)
        started = time.monotonic()
        while any(t.is_alive() for t in threads):
            time.sleep(a.sample)
            now = sample(proc.pid)
            for k, v in now.items():
                peak[k] = max(peak[k], v)
            with load.lock:
                answers = sum(load.counts.values())
            print(json.dumps({"what": "sample", "t_s": round(time.monotonic() - started),
                              "answers": answers, **now}), flush=True)
        for t in threads:
            t.join()
        time.sleep(a.settle)
        end = sample(proc.pid)
        hello = sorted(load.hello_ms)
        p99 = hello[int(len(hello) * 0.99) - 1] if hello else None
        print(json.dumps({
            "what": "soak", "seconds": a.seconds,
            "rss_MB": {"start": rest["rss_MB"], "peak": peak["rss_MB"], "end": end["rss_MB"]},
            "anon_MB": {"start": rest["anon_MB"], "peak": peak["anon_MB"], "end": end["anon_MB"]},
            "fds": {"rest": rest["fds"], "peak": peak["fds"], "end": end["fds"]},
            "threads": {"rest": rest["threads"], "peak": peak["threads"], "end": end["threads"]},
            "fds_back": end["fds"] == rest["fds"], "threads_back": end["threads"] == rest["threads"],
            "hello_p50_ms": round(statistics.median(hello), 2) if hello else None,
            "hello_p99_ms": round(p99, 2) if p99 else None,
            "clients": load.counts, "wrong": load.wrong,
            "helper_alive": proc.poll() is None}), flush=True)
    finally:
        if proc is not None:
            proc.terminate()
            try:
                proc.wait(10)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main()
