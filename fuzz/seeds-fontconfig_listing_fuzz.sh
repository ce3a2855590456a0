#!/usr/bin/env bash
# Prepares seeds for fontconfig_listing_fuzz under build/fuzz/seeds/fontconfig_listing_fuzz and
# prints that folder: this machine's own listing as the child writes it (NUL after each file),
# and a listing of 20,000 made-up files (about 1 MiB), so that runs start from the sizes real
# collections give rather than from the few bytes of the checked-in seeds.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
out=build/fuzz/seeds/fontconfig_listing_fuzz
mkdir -p "$out"
if command -v fc-list >/dev/null; then
  fc-list --format '%{file}\0' >"$out/this-machine" || rm -f "$out/this-machine"
fi
python3 - "$out/many-files" <<'PY'
import sys
with open(sys.argv[1], "wb") as out:
    for i in range(20000):
        out.write(b"/usr/share/fonts/truetype/family-%05d/Face-%05d.ttf\0" % (i, i))
PY
echo "$out"
