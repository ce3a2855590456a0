#!/usr/bin/env bash
# Prepares real font seeds for read_font_fuzz under build/fuzz/seeds/read_font_fuzz and prints
# that folder: the smallest installed OpenType files whole, and the first 16 KiB of larger
# TrueType, variable and collection files (their headers and table directories), so that runs
# stay fast while starting from the shapes real files have.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
out=build/fuzz/seeds/read_font_fuzz
mkdir -p "$out"
whole=(
  /usr/share/fonts/opentype/urw-base35/StandardSymbolsPS.otf
  /usr/share/fonts/opentype/urw-base35/D050000L.otf
  /usr/share/fonts/X11/misc/6x13-ISO8859-1.pcf.gz
)
heads=(
  /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
  /usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf
  /usr/share/fonts/opentype/cantarell/Cantarell-Regular.otf
  /usr/share/fonts/truetype/inter-vf/Inter.var.ttf
  /usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc
  /usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1
  /usr/share/fonts/X11/Type1/NimbusSans-Regular.pfb
  /usr/share/fonts-font-awesome/fonts/fontawesome-webfont.woff2
)
for f in "${whole[@]}"; do
  [ -f "$f" ] && cp "$f" "$out/"
done
for f in "${heads[@]}"; do
  [ -f "$f" ] && head -c 16384 "$f" >"$out/head-$(basename "$f")"
done
# And the same faces cut down to the tables the reader looks at ('name', 'OS/2', 'head', 'fvar'),
# so real name tables (Noto CJK's are large and many-languaged) are in the corpus too.
python3 - "$out" "${heads[@]}" <<'PY'
import os, struct, sys
out, files = sys.argv[1], sys.argv[2:]
keep = (b"name", b"OS/2", b"head", b"fvar")
for path in files:
    if not os.path.isfile(path):
        continue
    data = open(path, "rb").read()
    at = struct.unpack(">I", data[12:16])[0] if data[:4] == b"ttcf" else 0
    version, count = struct.unpack(">IH", data[at:at + 6])
    if version not in (0x00010000, 0x4F54544F, 0x74727565):
        continue
    tables = []
    for i in range(count):
        tag, _, off, length = struct.unpack(">4sIII", data[at + 12 + 16 * i:at + 28 + 16 * i])
        if tag in keep:
            tables.append((tag, data[off:off + length]))
    pos = 12 + 16 * len(tables)
    head, body = struct.pack(">IHHHH", version, len(tables), 0, 0, 0), b""
    for tag, blob in tables:
        head += struct.pack(">4sIII", tag, 0, pos + len(body), len(blob))
        body += blob + b"\0" * (-len(blob) % 4)
    open(os.path.join(out, "names-" + os.path.basename(path)), "wb").write(head + body)
PY
echo "$out"
