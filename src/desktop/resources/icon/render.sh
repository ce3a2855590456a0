#!/usr/bin/env bash
# Renders the program's icon from helper.svg into one PNG per size and packs them, each stored
# as PNG, into helper.ico (icon group 1 of the executable). The outputs are kept in the tree so
# that a build needs no renderer; run this after changing the drawing.
# Needs rsvg-convert (librsvg2-bin) and icotool (icoutils).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
sizes=(16 24 32 48 64 128 256)
raw=()
for size in "${sizes[@]}"; do
  rsvg-convert --width "$size" --height "$size" --format png --output "helper-$size.png" helper.svg
  raw+=("--raw=helper-$size.png")
done
icotool --create --output helper.ico "${raw[@]}"
