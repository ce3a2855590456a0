#!/usr/bin/env bash
# Builds the Linux program (only the program: no tests, no benchmarks), then either prints this
# machine's fonts as the site's pages get them (scripts/run.sh [options]) or starts the helper
# in the foreground until Ctrl+C (scripts/run.sh serve [options]). A line before each step says
# what it does; the build shows its progress and the compiler's errors. All of this goes to
# standard error, so that standard output is the program's alone (scripts/run.sh > fonts.json).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
say() { printf '== %s\n' "$*" >&2; }

say "Checking the Debian packages the build needs (installs any that are missing)"
scripts/deps.sh build
say "Configuring the native build in build/native"
cmake --preset native >/dev/null
say "Building the program build/native/morvanta-helper"
if ! cmake --build --preset native --target morvanta_helper >&2; then
  say "The build failed; the compiler's messages are above."
  exit 1
fi
if [ "${1:-}" = serve ]; then
  shift
  say "Starting the helper in the foreground (Ctrl+C stops it): morvanta-helper --serve${*:+ $*}"
  exec build/native/morvanta-helper --serve "$@"
fi
say "Printing this machine's fonts as the site's pages get them: morvanta-helper --list${*:+ $*}"
exec build/native/morvanta-helper --list "$@"
