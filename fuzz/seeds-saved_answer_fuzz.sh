#!/usr/bin/env bash
# Writes the seeds of saved_answer_fuzz with the real writer (the target writes them when
# MH_SAVED_SEEDS names a folder) under build/fuzz/seeds/saved_answer_fuzz and prints that
# folder: answers from empty to the MiB of the run's -max_len.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
out=build/fuzz/seeds/saved_answer_fuzz
mkdir -p "$out"
MH_SAVED_SEEDS="$out" build/fuzz/saved_answer_fuzz >/dev/null 2>&1
echo "$out"
