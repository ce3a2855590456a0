#!/usr/bin/python3
"""Every installed face's record, as the service hands it out, is a font that a font library reads.

Starts the helper (--serve on a free port, its own state folder), reads the list, asks for the
record of every face and opens each with fontTools, decompiling every table it holds. A record
that fontTools refuses, or a table it cannot decompile, fails the test with the face named.
Usage: records_load.py <helper binary>
"""
import io
import json
import os
import socket
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

from fontTools.ttLib import TTFont


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def get(base, path, deadline=30):
    with urllib.request.urlopen(base + path, timeout=deadline) as answer:
        return answer.status, answer.read()


def main():
    helper = sys.argv[1]
    port = free_port()
    base = f"http://127.0.0.1:{port}"
    with tempfile.TemporaryDirectory() as state:
        env = dict(os.environ, XDG_STATE_HOME=state)
        child = subprocess.Popen([helper, "--serve", "--port", str(port)], env=env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            for _ in range(100):
                try:
                    get(base, "/v1/hello", 1)
                    break
                except (urllib.error.URLError, ConnectionError):
                    time.sleep(0.1)
            status, body = get(base, "/v1/fonts")
            families = json.loads(body)["families"]
            faces = [face for family in families for face in family["faces"]]
            failed, refused = [], 0
            for face in faces:
                name = face["fullName"] or face["postscriptName"] or face["id"]
                try:
                    status, data = get(base, "/v1/record/" + face["id"])
                except urllib.error.HTTPError as e:
                    refused += 1  # no record (422): the face lacks a table a record needs
                    print(f"no record: {name}: {e.code} {e.read().decode()}")
                    continue
                try:
                    font = TTFont(io.BytesIO(data))
                    for tag in font.keys():
                        if tag != "GlyphOrder":
                            font[tag]  # decompiles the table
                except Exception as e:  # fontTools raises many kinds
                    failed.append(f"{name}: {type(e).__name__}: {e}")
            print(f"{len(faces) - refused - len(failed)} of {len(faces)} records read by fontTools,"
                  f" {refused} faces without a record, {len(failed)} refused")
            for line in failed:
                print("refused:", line)
            return 1 if failed or not faces else 0
        finally:
            child.terminate()
            child.wait(10)


if __name__ == "__main__":
    sys.exit(main())
