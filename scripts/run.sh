#!/usr/bin/env bash
# Builds the Linux program, then either prints this machine's fonts as the site's pages get them
# (scripts/run.sh [options]) or starts the helper in the foreground until Ctrl+C
# (scripts/run.sh serve [options]).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
scripts/deps.sh build
scripts/build.sh native >/dev/null
if [ "${1:-}" = serve ]; then
  shift
  exec build/native/morvanta-helper --serve "$@"
fi
exec build/native/morvanta-helper --list "$@"
