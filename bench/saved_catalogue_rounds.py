#!/usr/bin/env python3
"""Process-level figures of the saved catalogue, in interleaved rounds over synthetic font sets.

Per set size and round, in turn (the order rotates from round to round):
  serve_saved  start of `--serve` to the end of the first GET /v1/fonts answer, a saved
               catalogue and the saved list answer in the data folder and nothing changed since
               they were written
  serve_first  the same without either (today's first scan: every file opened)
  floor        a program of the same kind that enumerates the candidates as the helper does
               (the files of the configuration's font sets, FcConfigGetFonts) and stats each one
  list_saved   `--list` with the saved catalogue
  list_first   `--list` without it
  fc_list      fc-list over the same configuration (it reads fontconfig's own cache only)
and prints min / median / max of each, with the ratios the aims name. With --cold the page cache
is dropped before every measure (echo 3 > /proc/sys/vm/drop_caches), where the machine allows.
With --baseline PROGRAM another build of the helper (an earlier commit's) is measured in the same
rounds, serve_saved, serve_first and list_saved as base_serve, base_first and base_list, each
with a saved catalogue of its own (the file names the build that wrote it, so one build never
reads the other's); serve_saved / base_first is then the start against the earlier build's first
scan.

The list answer is read into one growing buffer: a client that joins its pieces into a new
string each time spends more on copying 20 MB than the helper spends sending it.

fontconfig takes only fonts FreeType can load, which the test builder's minimal fonts are not,
so the sets here are copies of one small installed OpenType font (StandardSymbolsPS.otf, 21 KB)
whose family name is patched to be its own in every copy; they are made once under the
temporary folder and kept (TMPDIR chooses it: a folder of one's own keeps the sets from others'
rounds). fontconfig's cache of each is made once before the rounds. A set whose files' stamps
moved during the rounds (another process linked, touched or copied over its files) makes the
saved starts scan in full, as they should: the figures of that set are then not a saved start's,
and the rounds say so at the end.

  bench/saved_catalogue_rounds.py [--rounds 7] [--sizes 1000,10000,50000] [--cold]
                                   [--baseline PROGRAM]
"""
import argparse
import os
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PROGRAM = os.path.join(ROOT, "build", "native", "morvanta-helper")

FLOOR_C = r"""
#include <fontconfig/fontconfig.h>
#include <stdio.h>
#include <sys/stat.h>
int main(void) {
  FcConfig* config = FcInitLoadConfigAndFonts();
  long seen = 0;
  FcSetName sets[] = {FcSetSystem, FcSetApplication};
  for (int s = 0; s < 2; ++s) {
    FcFontSet* fonts = FcConfigGetFonts(config, sets[s]);
    for (int i = 0; fonts && i < fonts->nfont; ++i) {
      FcChar8* file = 0;
      struct stat st;
      if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) == FcResultMatch &&
          stat((const char*)file, &st) == 0)
        ++seen;
    }
  }
  printf("%ld\n", seen);
  return 0;
}
"""


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


SOURCE_FONT = "/usr/share/fonts/opentype/urw-base35/StandardSymbolsPS.otf"


def make_set(folder, size):
    """size copies of SOURCE_FONT, each with "Standard" in its names replaced by a code of its own
    (ASCII and UTF-16BE alike), so each copy is a family of its own."""
    if os.path.isdir(folder) and len(os.listdir(folder)) >= size:
        return
    os.makedirs(folder, exist_ok=True)
    data = open(SOURCE_FONT, "rb").read()
    for i in range(size):
        code = f"S{i:07d}"
        patched = data.replace(b"Standard", code.encode()).replace(
            "Standard".encode("utf-16-be"), code.encode("utf-16-be"))
        with open(os.path.join(folder, f"font{i}.otf"), "wb") as f:
            f.write(patched)
    time.sleep(2.5)  # older than the re-read window, as installed fonts are


class World:
    def __init__(self, size, base):
        self.size = size
        self.fonts = os.path.join(tempfile.gettempdir(), f"mh-saved-rounds-fonts-{size}")
        make_set(self.fonts, size)
        self.root = os.path.join(base, f"world-{size}")
        os.makedirs(os.path.join(self.root, "state"), exist_ok=True)
        self.config = os.path.join(self.root, "fonts.conf")
        with open(self.config, "w") as f:
            f.write(f'<?xml version="1.0"?>\n<fontconfig><dir>{self.fonts}</dir>'
                    f'<cachedir>{self.root}/cache</cachedir></fontconfig>\n')
        self.env = dict(os.environ, HOME=self.root, XDG_STATE_HOME=os.path.join(self.root, "state"),
                        FONTCONFIG_FILE=self.config)
        self.saved = os.path.join(self.root, "state", "morvanta-helper", "fonts.catalogue")
        self.answer = os.path.join(self.root, "state", "morvanta-helper", "fonts.answer")
        self.kept = self.saved + ".kept"

    def fresh_env(self):
        """The environment of one start: as a login's, it differs from the last run's in a
        variable the scan does not read (systemd gives every start its own INVOCATION_ID)."""
        return dict(self.env, INVOCATION_ID=os.urandom(16).hex())

    def kept_for(self, program, path=None):
        return (path or self.saved) + ".kept" + ("" if program == PROGRAM else ".baseline")

    def run(self, args):
        """Seconds from the start of args to its end. The wait blocks in waitpid: a wait with a
        timeout (subprocess.run's) polls with sleeps that grow to 50 ms, which put every figure
        on steps of about 16 ms; the time limit is a timer that kills the program instead."""
        start = time.perf_counter()
        proc = subprocess.Popen(args, env=self.fresh_env(), stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        limit = threading.Timer(600, proc.kill)
        limit.start()
        try:
            status = proc.wait()
        finally:
            limit.cancel()
        took = time.perf_counter() - start
        if status != 0:
            raise subprocess.CalledProcessError(status, args)
        return took

    def serve(self, then=None, program=None):
        """Seconds from the start of --serve to the end of the first list answer; then (when
        given) runs before the program is stopped."""
        program = program or PROGRAM
        port = free_port()
        start = time.perf_counter()
        proc = subprocess.Popen([program, "--serve", "--port", str(port)], env=self.fresh_env(),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            deadline = start + 600
            while True:
                if time.perf_counter() > deadline:
                    raise RuntimeError("no answer")
                try:
                    conn = socket.create_connection(("127.0.0.1", port), timeout=600)
                    break
                except OSError:
                    time.sleep(0.001)
            with conn:
                conn.sendall(f"GET /v1/fonts HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n"
                             "Connection: close\r\n\r\n".encode())
                got = bytearray()
                while True:
                    chunk = conn.recv(1 << 20)
                    if not chunk:
                        break
                    got += chunk
            took = time.perf_counter() - start
            if not got.startswith(b"HTTP/1.1 200"):
                raise RuntimeError(got[:200])
            if then:
                then()
            return took
        finally:
            proc.send_signal(signal.SIGTERM)
            proc.wait(timeout=60)

    def with_saved(self, present, program=None):
        """The saved catalogue and the saved list answer that program wrote, or neither (a build
        that writes no answer has none kept)."""
        for path in (self.saved, self.answer):
            kept = self.kept_for(program or PROGRAM, path)
            if present and os.path.exists(kept):
                shutil.copyfile(kept, path)
            elif os.path.exists(path):
                os.remove(path)

    def prepare(self, floor, programs):
        self.run(["fc-list"])  # fontconfig's cache of the set
        for program in programs:
            self.keep_saved(program)
        count = subprocess.run([floor], env=self.env, capture_output=True, text=True).stdout
        return os.path.getsize(self.kept), int(count)

    def keep_saved(self, program):
        """Runs program's --serve once without saved files and keeps the ones it writes: the
        saved catalogue, and the list answer when the build writes one."""
        self.with_saved(False)
        for path in (self.saved, self.answer):
            if os.path.exists(self.kept_for(program, path)):
                os.remove(self.kept_for(program, path))

        def written():  # after the first answer, in a task of its own
            for _ in range(6000):
                if os.path.exists(self.saved):
                    break
                time.sleep(0.01)
            else:
                raise RuntimeError("no saved catalogue")
            for _ in range(300):  # an older build writes no answer
                if os.path.exists(self.answer):
                    break
                time.sleep(0.01)

        self.serve(written, program)
        for path in (self.saved, self.answer):
            if os.path.exists(path):
                shutil.copyfile(path, self.kept_for(program, path))


def stamps_of(folder):
    """What a saved start's key reads of a set's files that others' work may move: the files'
    count and their latest change and modification times."""
    count, changed, modified = 0, 0, 0
    with os.scandir(folder) as entries:
        for entry in entries:
            st = entry.stat()
            count += 1
            changed = max(changed, st.st_ctime_ns)
            modified = max(modified, st.st_mtime_ns)
    return count, changed, modified


def drop_caches():
    try:
        subprocess.run(["sync"], check=True)
        with open("/proc/sys/vm/drop_caches", "w") as f:
            f.write("3\n")
        return True
    except OSError:
        return False


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--sizes", default="1000,10000,50000")
    parser.add_argument("--cold", action="store_true")
    parser.add_argument("--baseline", help="another build of the helper, measured beside it")
    args = parser.parse_args()
    programs = [PROGRAM] + ([os.path.abspath(args.baseline)] if args.baseline else [])
    sizes = [int(s) for s in args.sizes.split(",")]
    base = tempfile.mkdtemp(prefix="mh-saved-rounds-")
    floor = os.path.join(base, "floor")
    subprocess.run(["cc", "-O2", "-x", "c", "-", "-o", floor, "-lfontconfig"], input=FLOOR_C,
                   text=True, check=True)
    worlds = {n: World(n, base) for n in sizes}
    for n, world in worlds.items():
        saved_bytes, candidates = world.prepare(floor, programs)
        answer = world.kept_for(PROGRAM, world.answer)
        answer_bytes = os.path.getsize(answer) if os.path.exists(answer) else 0
        print(f"{n} files: {candidates} candidates, saved catalogue {saved_bytes} bytes "
              f"({saved_bytes / 1024:.0f} KiB, {saved_bytes / max(candidates, 1):.0f} bytes a file), "
              f"saved answer {answer_bytes} bytes")

    if args.cold and not drop_caches():
        print("dropping the page cache is not allowed here: warm rounds only")
        args.cold = False

    measures = {
        "serve_saved": lambda w: (w.with_saved(True), w.serve())[1],
        "serve_first": lambda w: (w.with_saved(False), w.serve())[1],
        "floor": lambda w: w.run([floor]),
        "list_saved": lambda w: (w.with_saved(True), w.run([PROGRAM, "--list"]))[1],
        "list_first": lambda w: (w.with_saved(False), w.run([PROGRAM, "--list"]))[1],
        "fc_list": lambda w: w.run(["fc-list"]),
    }
    if args.baseline:
        other = programs[1]
        measures["base_serve"] = lambda w: (w.with_saved(True, other), w.serve(program=other))[1]
        measures["base_first"] = lambda w: (w.with_saved(False), w.serve(program=other))[1]
        measures["base_list"] = lambda w: (w.with_saved(True, other), w.run([other, "--list"]))[1]
    names = list(measures)
    times = {(n, m): [] for n in sizes for m in names}
    before = {n: stamps_of(world.fonts) for n, world in worlds.items()}
    for r in range(args.rounds):
        order = names[r % len(names):] + names[:r % len(names)]
        for n in sizes:
            for m in order:
                if args.cold:
                    drop_caches()
                times[(n, m)].append(measures[m](worlds[n]) * 1000)
    for world in worlds.values():
        world.with_saved(True)
    moved = [n for n, world in worlds.items() if stamps_of(world.fonts) != before[n]]

    print(f"\n{'cold' if args.cold else 'warm'} page cache, {args.rounds} interleaved rounds, ms "
          "(min / median / max)")
    for n in sizes:
        print(f"\n{n} files")
        for m in names:
            t = times[(n, m)]
            print(f"  {m:12s} {min(t):9.1f} {statistics.median(t):9.1f} {max(t):9.1f}")
        med = {m: statistics.median(times[(n, m)]) for m in names}
        print(f"  serve_saved / floor       {med['serve_saved'] / med['floor']:.2f}  (aim <= 1.2)")
        print(f"  serve_saved / serve_first {med['serve_saved'] / med['serve_first']:.2f}  (aim <= 0.3)")
        print(f"  list_saved / fc_list      {med['list_saved'] / med['fc_list']:.2f}  (aim <= 1.0)")
        print(f"  list_saved / list_first   {med['list_saved'] / med['list_first']:.2f}")
        if args.baseline:
            print(f"  base_serve / floor        {med['base_serve'] / med['floor']:.2f}")
            print(f"  base_serve / base_first   {med['base_serve'] / med['base_first']:.2f}")
            print(f"  serve_saved / base_first  {med['serve_saved'] / med['base_first']:.2f}")
            print(f"  base_list / fc_list       {med['base_list'] / med['fc_list']:.2f}")
    for n in moved:
        print(f"\nWARNING: the files of the {n}-file set changed during the rounds (their change "
              f"or modification times moved): some saved starts scanned in full. Run again with "
              f"TMPDIR set to a folder of your own.")
    shutil.rmtree(base, ignore_errors=True)


if __name__ == "__main__":
    main()
