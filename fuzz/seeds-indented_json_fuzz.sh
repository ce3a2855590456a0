#!/usr/bin/env bash
# Prepares seeds for indented_json_fuzz under build/fuzz/seeds/indented_json_fuzz and prints that
# folder: a font list answer's compact text of one MiB (the runs' -max_len) with escapes and
# non-ASCII names, and brackets nested to the indenter's depth limit and one past it, so that runs
# start from the sizes and depths the saved answers reach.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
out=build/fuzz/seeds/indented_json_fuzz
mkdir -p "$out"
python3 - "$out" <<'PY'
import json, os, sys
out = sys.argv[1]
def family(i):
    name = f"Family {i:06d}" if i % 5 else f"Fam\u00edlia \u201c{i}\u201d \\ \"{{[{i}]}}\", x:y"
    face = {"id": f"{i:016x}", "family": name, "style": "Regular", "fullName": name,
            "postscriptName": f"F{i}", "weight": 400, "italic": False, "variable": False,
            "index": None, "format": "otf", "origin": "own", "source": "Another folder"}
    return {"name": name, "origin": "own", "sources": ["Another folder"],
            "maker": {"code": "URW", "manufacturer": "", "url": "", "words": ""}, "faces": [face]}
head = '{"app":"morvanta-helper","version":"0.1.3","os":"linux","read_from":"fontconfig","families":['
tail = '],"skipped":0,"hidden":{"families":0,"fonts":0}}'
limit = 1 << 20
parts, size, i = [], len(head) + len(tail), 0
while True:
    part = json.dumps(family(i), ensure_ascii=False, separators=(",", ":"))
    if size + len(part.encode()) + 1 > limit:
        break
    parts.append(part)
    size += len(part.encode()) + 1
    i += 1
with open(os.path.join(out, "list-answer-a-mib"), "w", encoding="utf-8") as f:
    f.write(head + ",".join(parts) + tail)
for depth in (32, 33):
    with open(os.path.join(out, f"depth-{depth}"), "w") as f:
        f.write("[" * depth + "{}" + "]" * depth)
PY
echo "$out"
