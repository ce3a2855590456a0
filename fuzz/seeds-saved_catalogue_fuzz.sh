#!/usr/bin/env bash
# Writes the seeds of saved_catalogue_fuzz with the real writer (the target writes them when
# MH_SAVED_SEEDS names a folder) under build/fuzz/seeds/saved_catalogue_fuzz and prints that
# folder: catalogues from empty to a few thousand entries (about a MiB).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
out=build/fuzz/seeds/saved_catalogue_fuzz
mkdir -p "$out"
MH_SAVED_SEEDS="$out" build/fuzz/saved_catalogue_fuzz >/dev/null 2>&1
echo "$out"
