#!/usr/bin/env bash
# CTest's launcher for the test binaries of the sanitizer build. LeakSanitizer's own leak check
# at exit stops every thread through a tracer process, and that tracer now and then crashes by
# itself ("Tracer caught signal 11"; a known fault of the runtime, seen on loaded machines),
# after every test has passed and before any leak is looked for. Such a run is made once more;
# anything else (a failed test, a leak or sanitizer report, a crash of the program) stands.
set -uo pipefail
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$@" >"$out" 2>&1
status=$?
cat "$out"
if [ "$status" -ne 0 ] && grep -q '^Tracer caught signal' "$out" &&
  grep -q 'LeakSanitizer has encountered a fatal error' "$out" &&
  grep -q '^\[  PASSED  \]' "$out" && ! grep -q '^\[  FAILED  \]' "$out"; then
  echo "sanitizer-run: LeakSanitizer's tracer crashed after every test passed; running once more"
  "$@"
  exit $?
fi
exit "$status"
