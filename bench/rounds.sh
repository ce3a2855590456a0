#!/usr/bin/env bash
# One section of bench/bodies.sh for several helper binaries in interleaved rounds (A B A B ...),
# so that a change is measured against the build before it under the same load of the machine,
# each beside nginx in the same run; then min / median / max per binary and figure.
#
#   bench/rounds.sh ROUNDS SECTION binary...
#   e.g. FONTS_CONNECTIONS=64 WRK_SECONDS=5 bench/rounds.sh 5 fonts /tmp/old-helper build/native/morvanta-helper
#        CLIENTS=1000 bench/rounds.sh 3 memory /tmp/old-helper build/native/morvanta-helper
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
rounds=$1 section=$2
shift 2
out=$(mktemp)
trap 'rm -f "$out"' EXIT
for round in $(seq "$rounds"); do
  for bin in "$@"; do
    SECTIONS=$section "$here/bodies.sh" "$bin" | while read -r line; do
      echo "$line"
      echo "$bin	$line" >>"$out"
    done
  done
done
python3 - "$out" <<'PY'
import collections, json, statistics, sys
figures = collections.defaultdict(list)
for row in open(sys.argv[1]):
    binary, _, text = row.rstrip("\n").partition("\t")
    o = json.loads(text)
    what = o.get("what")
    if what == "fonts":
        figures[(binary, f"fonts {o['server']} c={o['connections']} req/s")].append(float(o["requests_per_s"]))
    elif what == "fonts ratio":
        figures[(binary, f"fonts helper/nginx c={o['connections']}")].append(float(o["ratio"]))
    elif what == "slow readers":
        for key in ("rest_MB", "peak_MB", "after_MB", "anon_rest_MB", "anon_after_MB", "hello_p99_ms"):
            if o.get(key) is not None:
                figures[(binary, f"slow {key}")].append(float(o[key]))
        figures[(binary, "slow after/rest")].append(o["after_MB"] / o["rest_MB"])
    elif what == "fetch":
        who = "helper" if o["path"].startswith("/v1/") else "nginx"
        figures[(binary, f"fetch {who} median_MBps")].append(float(o["median_MBps"]))
        figures[(binary, f"fetch {who} best_MBps")].append(float(o["best_MBps"]))
    elif what == "curl fetch":
        figures[(binary, f"curl fetch {o['server']} best_MBps")].append(float(o["best_MBps"]))
    elif what == "plain copy":
        figures[(binary, "plain copy median_MBps")].append(float(o["median_MBps"]))
for (binary, name), values in sorted(figures.items(), key=lambda kv: (kv[0][1], kv[0][0])):
    print(json.dumps({"binary": binary, "figure": name, "n": len(values), "min": round(min(values), 3),
                      "median": round(statistics.median(values), 3), "max": round(max(values), 3)}))
PY
