#!/usr/bin/env python3
"""Clients for bench/bodies.sh: throughput of one kept-alive connection, a plain loopback copy,
many slow readers with the server's memory sampled, and a mixed soak. Plain sockets only, so the
same client measures the helper and its peer. Prints one JSON object per run."""

import argparse
import json
import os
import random
import selectors
import socket
import statistics
import threading
import time


def rss_kib(pid, field="VmRSS"):
    """VmRSS counts the program's own pages too (RssFile: code first run under load); RssAnon
    is the memory it allocated."""
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


class Sampler(threading.Thread):
    """The server's RSS every interval, until stopped."""

    def __init__(self, pid, interval=0.1):
        super().__init__(daemon=True)
        self.pid, self.interval, self.samples = pid, interval, []
        self.stopping = threading.Event()

    def run(self):
        while not self.stopping.is_set():
            try:
                self.samples.append(rss_kib(self.pid))
            except OSError:
                return
            self.stopping.wait(self.interval)

    def stop(self):
        self.stopping.set()
        self.join()
        return max(self.samples) if self.samples else 0


def request(port, path, method="GET"):
    return (f"{method} {path} HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n\r\n").encode()


def read_answer(sock, buf, head=False):
    """Reads one answer on a kept-alive socket; gives (status, body length). buf is reused."""
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = sock.recv(65536)
        if not chunk:
            raise ConnectionError("closed before the headers")
        data += chunk
    header, rest = data.split(b"\r\n\r\n", 1)
    lines = header.decode("latin-1").split("\r\n")
    status = int(lines[0].split()[1])
    length = 0
    for line in lines[1:]:
        name, _, value = line.partition(":")
        if name.strip().lower() == "content-length":
            length = int(value.strip())
    if head:
        return status, length
    got = len(rest)
    view = memoryview(buf)
    while got < length:
        n = sock.recv_into(view, min(len(buf), length - got))
        if n == 0:
            raise ConnectionError("closed short")
        got += n
    return status, length


def cmd_fetch(a):
    buf = bytearray(1 << 20)
    sock = socket.create_connection(("127.0.0.1", a.port))
    rates = []
    for _ in range(a.n):
        start = time.perf_counter()
        sock.sendall(request(a.port, a.path))
        status, length = read_answer(sock, buf)
        took = time.perf_counter() - start
        assert status == 200, status
        rates.append(length / took / 1e6)
    print(json.dumps({"what": "fetch", "port": a.port, "path": a.path, "bytes": length,
                      "median_MBps": round(statistics.median(rates), 1),
                      "best_MBps": round(max(rates), 1)}))


def cmd_plain(a):
    """The same bytes over a loopback socket with no HTTP: sendfile from the page cache on one
    side, recv_into on the other, one connection per copy."""
    size = os.path.getsize(a.file)
    server = socket.socket()
    server.bind(("127.0.0.1", 0))
    server.listen(1)
    port = server.getsockname()[1]

    def serve():
        for _ in range(a.n):
            conn, _ = server.accept()
            with conn, open(a.file, "rb") as f:
                conn.recv(16)
                conn.sendfile(f)

    threading.Thread(target=serve, daemon=True).start()
    buf = bytearray(1 << 20)
    view = memoryview(buf)
    rates = []
    for _ in range(a.n):
        sock = socket.create_connection(("127.0.0.1", port))
        start = time.perf_counter()
        sock.sendall(b"go")
        got = 0
        while got < size:
            n = sock.recv_into(view)
            if n == 0:
                break
            got += n
        rates.append(got / (time.perf_counter() - start) / 1e6)
        sock.close()
    print(json.dumps({"what": "plain copy", "bytes": size,
                      "median_MBps": round(statistics.median(rates), 1),
                      "best_MBps": round(max(rates), 1)}))


def hello_latencies(port, stop, out):
    sock = socket.create_connection(("127.0.0.1", port))
    buf = bytearray(65536)
    while not stop.is_set():
        start = time.perf_counter()
        try:
            sock.sendall(request(port, "/v1/hello"))
            read_answer(sock, buf)
        except OSError:
            sock = socket.create_connection(("127.0.0.1", port))
            continue
        out.append((time.perf_counter() - start) * 1000)
        time.sleep(0.02)


def cmd_slow(a):
    """clients connections each ask for path and read one byte in a thousand of it over seconds,
    then close; the server's RSS is sampled throughout and after."""
    rest = rss_kib(a.pid)
    rest_anon = rss_kib(a.pid, "RssAnon")
    sampler = Sampler(a.pid)
    sampler.start()
    stop = threading.Event()
    hellos = []
    prober = threading.Thread(target=hello_latencies, args=(a.port, stop, hellos), daemon=True)
    prober.start()
    sel = selectors.DefaultSelector()
    socks = []
    for i in range(a.clients):
        s = socket.create_connection(("127.0.0.1", a.port))
        s.sendall(request(a.port, a.path))
        s.setblocking(False)
        socks.append(s)
    quota = max(1, a.length // 1000)
    ticks = max(1, int(a.seconds / 0.1))
    per_tick = max(1, quota // ticks)
    read = [0] * len(socks)
    for _ in range(ticks):
        for i, s in enumerate(socks):
            if read[i] >= quota:
                continue
            try:
                read[i] += len(s.recv(per_tick))
            except BlockingIOError:
                pass
            except OSError:
                read[i] = quota
        time.sleep(0.1)
    for s in socks:
        s.close()
    stop.set()
    prober.join()
    peak = sampler.stop()
    time.sleep(a.settle)
    after = rss_kib(a.pid)
    after_anon = rss_kib(a.pid, "RssAnon")
    hellos.sort()
    p99 = hellos[int(len(hellos) * 0.99) - 1] if hellos else None
    print(json.dumps({"what": "slow readers", "clients": a.clients, "rest_MB": round(rest / 1024, 1),
                      "peak_MB": round(peak / 1024, 1), "after_MB": round(after / 1024, 1),
                      "anon_rest_MB": round(rest_anon / 1024, 1),
                      "anon_after_MB": round(after_anon / 1024, 1),
                      "hello_p99_ms": round(p99, 2) if p99 else None,
                      "hellos": len(hellos)}))


def cmd_soak(a):
    """A mixed load for seconds: lists, hellos, records, files, now and then a fresh scan, from a
    few kept-alive clients at once; RSS at the start, its peak, and at the end."""
    ids = a.ids.split(",")
    rest = rss_kib(a.pid)
    rest_anon = rss_kib(a.pid, "RssAnon")
    sampler = Sampler(a.pid, 0.5)
    sampler.start()
    end = time.monotonic() + a.seconds
    counts = {}
    lock = threading.Lock()

    def worker(seed):
        rnd = random.Random(seed)
        buf = bytearray(1 << 20)
        sock = socket.create_connection(("127.0.0.1", a.port))
        while time.monotonic() < end:
            r = rnd.random()
            if r < 0.4:
                path = "/v1/fonts"
            elif r < 0.41:
                path = "/v1/fonts?fresh"
            elif r < 0.6:
                path = "/v1/hello"
            elif r < 0.8:
                path = "/v1/record/" + rnd.choice(ids)
            else:
                path = "/v1/file/" + rnd.choice(ids)
            head = rnd.random() < 0.1
            try:
                sock.sendall(request(a.port, path, "HEAD" if head else "GET"))
                status, _ = read_answer(sock, buf, head)
            except OSError:
                sock = socket.create_connection(("127.0.0.1", a.port))
                continue
            with lock:
                counts[status] = counts.get(status, 0) + 1

    threads = [threading.Thread(target=worker, args=(i,)) for i in range(a.clients)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    peak = sampler.stop()
    time.sleep(a.settle)
    after = rss_kib(a.pid)
    after_anon = rss_kib(a.pid, "RssAnon")
    print(json.dumps({"what": "soak", "seconds": a.seconds, "clients": a.clients,
                      "answers": counts, "rest_MB": round(rest / 1024, 1),
                      "peak_MB": round(peak / 1024, 1), "after_MB": round(after / 1024, 1),
                      "anon_rest_MB": round(rest_anon / 1024, 1),
                      "anon_after_MB": round(after_anon / 1024, 1)}))


def main():
    p = argparse.ArgumentParser()
    sub = p.add_subparsers(dest="cmd", required=True)
    f = sub.add_parser("fetch")
    f.add_argument("port", type=int)
    f.add_argument("path")
    f.add_argument("-n", type=int, default=10)
    c = sub.add_parser("plain")
    c.add_argument("file")
    c.add_argument("-n", type=int, default=10)
    s = sub.add_parser("slow")
    s.add_argument("port", type=int)
    s.add_argument("path")
    s.add_argument("--pid", type=int, required=True)
    s.add_argument("--length", type=int, required=True)
    s.add_argument("--clients", type=int, default=1000)
    s.add_argument("--seconds", type=float, default=20)
    s.add_argument("--settle", type=float, default=3)
    k = sub.add_parser("soak")
    k.add_argument("port", type=int)
    k.add_argument("--pid", type=int, required=True)
    k.add_argument("--ids", required=True)
    k.add_argument("--clients", type=int, default=8)
    k.add_argument("--seconds", type=float, default=600)
    k.add_argument("--settle", type=float, default=3)
    a = p.parse_args()
    {"fetch": cmd_fetch, "plain": cmd_plain, "slow": cmd_slow, "soak": cmd_soak}[a.cmd](a)


if __name__ == "__main__":
    main()
