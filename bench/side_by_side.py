#!/usr/bin/env python3
"""Two builds of mh_bench measured in interleaved rounds: each round runs the chosen benchmarks
once in each build, the order turning from round to round, and the figures are min / median /
max of the rounds' real times (ms), this build's beside the peer's, with the ratio of medians.

  bench/side_by_side.py --peer /path/to/other/build/native/mh_bench [--rounds 7]
                        [--filter REGEX] [-- extra mh_bench arguments, e.g. --arenas=lifted]

The peer must have the same benchmarks (copy bench/ files into its tree when they are new).
"""
import argparse
import json
import os
import statistics
import subprocess

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OURS = os.path.join(ROOT, "build", "native", "mh_bench")


def once(program, flt, extra):
    out = subprocess.run([program, f"--benchmark_filter={flt}", "--benchmark_format=json",
                          "--benchmark_min_time=0.3"] + extra,
                         capture_output=True, text=True, check=True, timeout=1200).stdout
    got = {}
    for b in json.loads(out)["benchmarks"]:
        scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
        got[b["name"]] = b["real_time"] * scale
    return got


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--peer", required=True)
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--filter", default=".")
    parser.add_argument("extra", nargs="*")
    args = parser.parse_args()
    programs = {"ours": OURS, "peer": os.path.abspath(args.peer)}
    times = {}
    for r in range(args.rounds):
        order = ["ours", "peer"] if r % 2 == 0 else ["peer", "ours"]
        for who in order:
            for name, ms in once(programs[who], args.filter, args.extra).items():
                times.setdefault(name, {"ours": [], "peer": []})[who].append(ms)
    print(f"{args.rounds} interleaved rounds, real time ms, min / median / max "
          f"{' '.join(args.extra)}")
    print(f"{'benchmark':44s} {'ours':>26s} {'peer':>26s}  ours/peer")
    for name, t in times.items():
        cell = {w: f"{min(v):7.3f} {statistics.median(v):8.3f} {max(v):8.3f}"
                for w, v in t.items() if v}
        if len(cell) < 2:
            continue
        ratio = statistics.median(t["ours"]) / statistics.median(t["peer"])
        print(f"{name:44s} {cell['ours']:>26s} {cell['peer']:>26s}  {ratio:.2f}")


if __name__ == "__main__":
    main()
