#!/usr/bin/env bash
# Builds the Linux program and prints this machine's fonts as the site's pages get them.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
scripts/deps.sh build
scripts/build.sh native >/dev/null
exec build/native/morvanta-helper --list "$@"
