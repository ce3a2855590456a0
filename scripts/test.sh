#!/usr/bin/env bash
# Builds both builds and runs every test: native, native under ASan/UBSan, the Windows build under
# Wine (one prefix in the build folder, one wineserver for the run), the browser tests (headless
# Chromium and Firefox against both builds' --serve), the naming rule, the Linux package's
# checks and a short fuzz run.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
scripts/deps.sh test
jobs=$(nproc)

# Each step's CPU time (user + system of the processes this script waited for, so not that of a
# daemon that left its parent, such as the wineserver) and wall time, as a table at the end.
times_file=$(mktemp)
trap 'rm -f "$times_file"' EXIT
# Sets cpu_now; called without a subshell, which would have children of its own.
cpu_seconds() {
  times >"$times_file"
  cpu_now=$(tail -n 1 "$times_file" | tr -d s |
    awk '{ n = 0; for (i = 1; i <= 2; i++) { split($i, p, "m"); n += p[1] * 60 + p[2] } print n }')
}
timings=()
step_name=
end_step() {
  [ -n "$step_name" ] || return 0
  cpu_seconds
  timings+=("$(awk -v c="$cpu_now" -v c0="$step_cpu" -v w="$SECONDS" -v w0="$step_wall" \
    -v n="$step_name" 'BEGIN { printf "%8.1f %7d  %s", c - c0, w - w0, n }')")
}
step() {
  end_step
  step_name=$*
  cpu_seconds
  step_cpu=$cpu_now
  step_wall=$SECONDS
  printf '\n=== %s\n' "$*"
}

step "native build"
scripts/build.sh native
step "native tests"
ctest --preset native -j "$jobs"

step "Linux package: build and check"
scripts/check-package.sh

step "native build under AddressSanitizer and UndefinedBehaviorSanitizer"
scripts/build.sh native-asan
step "native tests under AddressSanitizer and UndefinedBehaviorSanitizer"
ctest --preset native-asan -j "$jobs"

step "windows build"
scripts/build.sh windows
step "windows tests under Wine"
source scripts/wine-prefix.sh
# Wine makes windows (the stop watcher's hidden window, dialogs) only with a display: give the run
# a virtual one when there is none.
source scripts/xvfb.sh
start_display
wineserver -p  # one server kept for the whole run
trap 'wineserver -k 2>/dev/null || true; [ -z "$xvfb_pid" ] || kill "$xvfb_pid"; rm -f "$times_file"' EXIT
ctest --preset windows -j "$jobs"
wineserver -k 2>/dev/null || true
[ -z "$xvfb_pid" ] || kill "$xvfb_pid"
trap 'rm -f "$times_file"' EXIT

step "naming rule (clang-tidy over both builds' sources)"
scripts/check-names.sh build/native build/windows

step "browser tests: Chromium and Firefox against both builds"
scripts/browser-test.sh native windows

step "fuzz targets build"
scripts/build.sh fuzz
step "fuzzing"
scripts/fuzz.sh "${MH_FUZZ_SECONDS:-30}"
end_step
printf '\n=== time per step (CPU seconds, wall seconds)\n'
printf '%s\n' "${timings[@]}"
cpu_seconds
awk -v c="$cpu_now" -v w="$SECONDS" 'BEGIN { printf "%8.1f %7d  all steps\n", c, w }'
step "all tests passed"
