#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for the given number of seconds (default 60), seeded
# from fuzz/corpus/<target> and, for the font reader, the installed fonts; a target with a
# fuzz/<target>.dict gets its words too, and one with a fuzz/<target>.options the libFuzzer
# options it holds (one line, e.g. "-max_len=262144 -len_control=0"). Fails on any crash or sanitizer report. Crashing inputs
# land in build/fuzz/crashes/.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
seconds=${1:-60}
# Quiet when the build succeeds; its end when it fails.
if ! built=$(scripts/build.sh fuzz 2>&1); then
  printf '%s\n' "$built" | tail -n 40 >&2
  echo "the fuzz targets did not build" >&2
  exit 1
fi
mkdir -p build/fuzz/crashes
shopt -s nullglob
for bin in build/fuzz/*_fuzz; do
  name=$(basename "$bin")
  work=build/fuzz/corpus/$name
  mkdir -p "$work"
  seeds=()
  [ -d "fuzz/corpus/$name" ] && seeds+=("fuzz/corpus/$name")
  [ -x "fuzz/seeds-$name.sh" ] && seeds+=("$(fuzz/seeds-"$name".sh)")
  options=()
  [ -f "fuzz/$name.dict" ] && options+=(-dict="fuzz/$name.dict")
  if [ -f "fuzz/$name.options" ]; then
    read -r -a more <"fuzz/$name.options"
    options+=("${more[@]}")
  fi
  echo "fuzzing $name for ${seconds}s"
  # With pipefail the pipeline's status is the target's; testing it in the "if" keeps errexit
  # from ending the script before the line that names the failed target.
  if ! "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    "${options[@]}" -artifact_prefix=build/fuzz/crashes/"$name"- "$work" "${seeds[@]}" 2>&1 |
    tail -n 15; then
    echo "fuzz target $name failed; its input is in build/fuzz/crashes/" >&2
    exit 1
  fi
done
