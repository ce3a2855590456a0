#!/usr/bin/env bash
# The Windows start's figures under Wine (bench/windows/start_rounds.cpp): from the start of
# `--serve` to the end of the first GET /v1/fonts answer with no saved files, with the saved
# catalogue only and with both saved files, beside the floor (the enumeration alone, and it with
# one stat per file, serially and as the helper takes them) and a process start alone, in
# interleaved rounds. The worlds are Wine's view of this machine's fonts and, for each size
# given, that plus a synthetic set of so many files in the user's own font folder (hard links to
# the native benchmark's copies, made once by bench/saved_catalogue_rounds.py's make_set).
# After the rounds it shows where one stamp goes, call by call, over the last synthetic set
# (bench/windows/stamp_parts.cpp). Builds its programs against the windows build's core library
# (run scripts/build.sh windows first). With BASE set to another windows build folder (an
# earlier commit's, built the same way), that build's helper and a floor program against its
# core library are measured in the same rounds, as "base ...". Not part of the test command.
# Usage: [BASE=folder] scripts/windows-start-bench.sh [rounds] [size]...
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
root=$(pwd)
build=build/windows
[ -f "$build/libmh_core.a" ] || { echo "no windows build: run scripts/build.sh windows" >&2; exit 1; }
winpath() { echo "Z:${1//\//\\}"; }
flags=(-std=c++23 -O2 -DNDEBUG -DNOMINMAX -DUNICODE -D_UNICODE -DWIN32_LEAN_AND_MEAN
  -D_WIN32_WINNT=0x0A00 -static -static-libgcc -static-libstdc++)
# The floor program of the build in folder $1 (its headers, its core library).
floor_of() {
  local floor=$1/start_floor.exe
  if [ ! -f "$floor" ] || [ bench/windows/start_floor.cpp -nt "$floor" ] ||
    [ "$1/libmh_core.a" -nt "$floor" ]; then
    x86_64-w64-mingw32-g++-posix "${flags[@]}" -I"$1/../../src" -isystem "$1/header-links" \
      bench/windows/start_floor.cpp -o "$floor" "$1/libmh_core.a" -lws2_32 -lmswsock -lbcrypt \
      -lwinhttp -ladvapi32 -lshell32 -lole32 -luser32 -lnormaliz -lgdi32 -lkernel32
  fi
  echo "$floor"
}
floor=$(floor_of "$root/$build")
base=()
if [ -n "${BASE:-}" ]; then
  BASE=$(cd "$BASE" && pwd)
  base=(--base "$(winpath "$BASE/Morvanta Helper.exe")" "$(winpath "$(floor_of "$BASE")")")
fi
rounds_exe=$build/start_rounds.exe
if [ ! -f "$rounds_exe" ] || [ bench/windows/start_rounds.cpp -nt "$rounds_exe" ]; then
  x86_64-w64-mingw32-g++-posix "${flags[@]}" -Isrc -municode bench/windows/start_rounds.cpp \
    -o "$rounds_exe" -lws2_32 -luser32
fi

parts=$build/stamp_parts.exe
if [ ! -f "$parts" ] || [ bench/windows/stamp_parts.cpp -nt "$parts" ] ||
  [ "$build/libmh_core.a" -nt "$parts" ]; then
  x86_64-w64-mingw32-g++-posix "${flags[@]}" -Isrc -isystem "$build/header-links" -municode \
    bench/windows/stamp_parts.cpp -o "$parts" "$build/libmh_core.a" -lws2_32 -lmswsock \
    -lbcrypt -lwinhttp -ladvapi32 -lshell32 -lole32 -luser32 -lnormaliz -lgdi32 -lkernel32
fi

rounds=${1:-5}
shift || true
tmp=$(mktemp -d /tmp/mh-win-start-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
worlds=()
parts_folder=
world() { # name [size]
  local w=$tmp/$1
  parts_folder=$w/local/Microsoft/Windows/Fonts
  mkdir -p "$w/local/Microsoft/Windows/Fonts" "$w/roaming"
  if [ -n "${2:-}" ]; then
    local set=/tmp/mh-saved-rounds-fonts-$2
    python3 -c "import sys; sys.path.insert(0, 'bench'); import saved_catalogue_rounds as s; \
s.make_set('$set', $2)"
    find "$set" -maxdepth 1 -name '*.otf' -exec ln -t "$w/local/Microsoft/Windows/Fonts" {} +
  fi
  worlds+=("$(winpath "$w")")
}
world machine
for size in "$@"; do world "$size" "$size"; done
sleep 3 # the links moved the files' change times: older than the re-read window, as installed fonts are

# Wine makes windows only with a display, and the helper's hidden window is what hears the
# close request that stops it between measures (as in scripts/test.sh).
source scripts/xvfb.sh
start_display
trap 'wineserver -k 2>/dev/null || true; [ -z "$xvfb_pid" ] || kill "$xvfb_pid"; rm -rf "$tmp"' EXIT
source scripts/wine-prefix.sh
wineserver -p || true # one server for the run (one may run already)
scripts/wine-run "$rounds_exe" "$rounds" "$(winpath "$root/$build/Morvanta Helper.exe")" \
  "$(winpath "$floor")" "${base[@]}" "${worlds[@]}"
if [ $# -gt 0 ]; then
  echo
  timeout 600 scripts/wine-run "$parts" "$(winpath "$parts_folder")" "$rounds"
fi
