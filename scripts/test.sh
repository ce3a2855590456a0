#!/usr/bin/env bash
# Builds both builds and runs every test: native, native under ASan/UBSan, the Windows build under
# Wine (one prefix in the build folder, one wineserver for the run), the browser tests (headless
# Chromium and Firefox against both builds' --serve), the naming rule, the Linux package's
# checks and a short fuzz run.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
scripts/deps.sh test
jobs=$(nproc)

step() { printf '\n=== %s\n' "$*"; }

step "native build and tests"
scripts/build.sh native
ctest --preset native -j "$jobs"

step "Linux package: build and check"
scripts/check-package.sh

step "native tests under AddressSanitizer and UndefinedBehaviorSanitizer"
scripts/build.sh native-asan
ctest --preset native-asan -j "$jobs"

step "windows build and tests under Wine"
scripts/build.sh windows
source scripts/wine-prefix.sh
# Wine makes windows (the stop watcher's hidden window, dialogs) only with a display: give the run
# a virtual one when there is none.
xvfb_pid=
if [ -z "${DISPLAY:-}" ]; then
  exec {displayfd}<> <(:)
  Xvfb -displayfd "$displayfd" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  read -r -t 10 display <&"$displayfd"
  exec {displayfd}<&-
  export DISPLAY=:$display
fi
wineserver -p  # one server kept for the whole run
trap 'wineserver -k 2>/dev/null || true; [ -z "$xvfb_pid" ] || kill "$xvfb_pid"' EXIT
ctest --preset windows -j "$jobs"
wineserver -k 2>/dev/null || true
[ -z "$xvfb_pid" ] || kill "$xvfb_pid"
trap - EXIT

step "naming rule (clang-tidy over both builds' sources)"
scripts/check-names.sh build/native build/windows

step "browser tests: Chromium and Firefox against both builds"
scripts/browser-test.sh native windows

step "fuzzing"
scripts/fuzz.sh "${MH_FUZZ_SECONDS:-30}"
step "all tests passed"
