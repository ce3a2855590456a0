#!/usr/bin/env bash
# The scan's Windows figures under Wine: first scan and rescan at 1, 2, 4 and 8 reading threads,
# beside the folder walk, the enumeration and one stat per file (bench/windows/scan_threads.cpp).
# Builds the program against the windows build's core library (run scripts/build.sh windows
# first), then runs it over Wine's view of the machine's fonts and, when asked, over a synthetic
# set of n small fonts (made once by the native benchmarks, see bench/scan_floor_bench.cpp).
# Usage: scripts/windows-scan-bench.sh [rounds] [synthetic folder]...
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build=build/windows
[ -f "$build/libmh_core.a" ] || { echo "no windows build: run scripts/build.sh windows" >&2; exit 1; }
out=$build/scan_threads.exe
if [ ! -f "$out" ] || [ bench/windows/scan_threads.cpp -nt "$out" ] || [ "$build/libmh_core.a" -nt "$out" ]; then
  x86_64-w64-mingw32-g++-posix -std=c++23 -O3 -DNDEBUG -DNOMINMAX -DUNICODE -D_UNICODE \
    -DWIN32_LEAN_AND_MEAN -D_WIN32_WINNT=0x0A00 -Isrc -isystem "$build/header-links" \
    bench/windows/scan_threads.cpp -o "$out" -static -static-libgcc -static-libstdc++ \
    "$build/libmh_core.a" -lws2_32 -lmswsock -lbcrypt -lwinhttp -ladvapi32 -lshell32 -lole32 \
    -luser32 -lnormaliz -lkernel32
fi
source scripts/wine-prefix.sh
rounds=${1:-5}
shift || true
wineserver -p || true # one server for the run (one may run already)
trap 'wineserver -k 2>/dev/null || true' EXIT
echo "Wine's view of this machine's fonts:"
scripts/wine-run "$out" "$rounds"
for folder in "$@"; do
  echo "synthetic set $folder:"
  scripts/wine-run "$out" "$rounds" "Z:${folder//\//\\}"
done
