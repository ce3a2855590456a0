#!/usr/bin/env bash
# Prepares seeds for json_text_fuzz under build/fuzz/seeds/json_text_fuzz and prints that folder:
# a site lists document near the 4 MiB the fetch takes (200,000 names in the two lists, some
# with escapes and non-ASCII text), and one name of 65,535 bytes, the most a name record holds,
# so that runs start from the sizes the two inputs reach rather than from the few bytes of the
# checked-in seeds.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
out=build/fuzz/seeds/json_text_fuzz
mkdir -p "$out"
python3 - "$out" <<'PY'
import json, os, sys
out = sys.argv[1]
names = [f"family {i:06d}" if i % 7 else f"fam\u00edlia \u201c{i}\u201d \\ \"{i}\"" for i in range(200000)]
document = {"version": 1, "windows": {"system": names[:150000], "optional": names[150000:]}}
with open(os.path.join(out, "lists-near-limit"), "w", encoding="utf-8") as f:
    json.dump(document, f, ensure_ascii=False)
with open(os.path.join(out, "longest-name"), "wb") as f:
    f.write(("Noto Sans \u4e2d\u6587 <&> " * 4000).encode("utf-8")[:65535])
PY
echo "$out"
