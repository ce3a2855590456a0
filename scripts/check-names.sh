#!/usr/bin/env bash
# Holds the naming rule of HACKING.md ("Names") with clang-tidy's readability-identifier-naming,
# configured in .clang-tidy at the root. Two steps, and any failure fails the script:
#   1. the rule's own proof: tests/names/misnamed.cpp must give exactly the lines it marks;
#   2. the files listed below, which follow the rule today, read through the native build's
#      compile_commands.json (so the plain and _posix files; _win files are not read here).
# Widen the list as folders come to follow the rule.
# Usage: scripts/check-names.sh [native build folder, default build/native]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
root=$PWD
build=$(cd "${1:-build/native}" && pwd)
tidy=${CLANG_TIDY:-clang-tidy-14}
jobs=${MH_JOBS:-6}

# Folders and files that follow the rule.
checked=(
  src/fonts
  src/platform
  src/catalogue/families.h src/catalogue/families.cpp src/catalogue/families_test.cpp
  src/catalogue/scan.h src/catalogue/scan.cpp src/catalogue/scan_test.cpp
  src/catalogue/scan_posix_test.cpp
  src/windows/task_dialog.h src/windows/task_dialog.cpp src/windows/task_dialog_test.cpp
  src/windows/messages.h src/windows/messages.cpp src/windows/messages_test.cpp
)
# Files of those folders whose names still wait for a rename in files outside the list.
waiting=(
  src/fonts/names.h src/fonts/names.cpp src/fonts/names_test.cpp
  src/fonts/font_file.h  # ErrPastEnd and its kin, which names_test.cpp uses
  src/fonts/record.h     # MaxRecordBytes, which the service and a fuzz target use
)

[ -f "$build/compile_commands.json" ] ||
  { echo "no $build/compile_commands.json: build the native preset first" >&2; exit 2; }
command -v "$tidy" >/dev/null || { echo "$tidy is not installed" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# clang-tidy 14 parses C++23 as c++2b. libstdc++ declares std::expected only for compilers whose
# __cpp_concepts says they have conditionally trivial special members, which clang 14 lacks: it
# is told it has them, so that every declaration reads; the bodies that destroy an expected then
# fail to compile (a deleted destructor), an error that leaves the names checked and is passed
# over below. Any other compile error fails the check.
sed 's/-std=c++23/-std=c++2b/g' "$build/compile_commands.json" >"$work/compile_commands.json"
args=(--quiet --extra-arg=-U__cpp_concepts --extra-arg=-D__cpp_concepts=202002L)

# Naming diagnostics as "path:line: name", and compile errors other than the known one.
findings_py=$(cat <<'PY'
import re, sys
naming = re.compile(r"^(/[^:]+):(\d+):\d+: error: invalid case style for [^']*'([^']+)'")
error = re.compile(r"^(/[^:]+):\d+:\d+: error: (.*)$")
lines = sys.stdin.read().splitlines()
for i, line in enumerate(lines):
    m = naming.match(line)
    if m:
        print(f"name {m.group(1)}:{m.group(2)}: {m.group(3)}")
        continue
    m = error.match(line)
    if m and "[readability-identifier-naming" not in line:
        notes = []
        for follow in lines[i + 1:i + 12]:
            if re.match(r"^/[^:]+:\d+:\d+: (error|warning): ", follow):
                break
            notes.append(follow)
        known = m.group(2).startswith("attempt to use a deleted function") and any(
            "note:" in n and re.search(r"/c\+\+/\d+/expected:", n) for n in notes)
        if not known:
            print(f"error {line}")
PY
)
findings() { python3 -c "$findings_py"; }

# 1. The misnamed fixture: exactly its marked lines.
fixture=tests/names/misnamed.cpp
want=$(grep -n '// misnamed' "$fixture" | cut -d: -f1 | sort -n | tr '\n' ' ')
got=$({ "$tidy" "${args[@]}" "$fixture" -- -std=c++2b 2>&1 || true; } | findings |
  sed -n 's/^name [^:]*:\([0-9]*\):.*/\1/p' | sort -n | uniq | tr '\n' ' ')
if [ "$want" != "$got" ]; then
  echo "the naming check does not hold its rule: $fixture should fail on lines $want," \
    "it failed on lines ${got:-none}" >&2
  exit 1
fi
echo "naming rule: the misnamed fixture fails on each of its $(wc -w <<<"$want") marked lines"

# 2. The listed files. Headers are read through the sources that include them, and reported
# only when listed.
listed=()
for entry in "${checked[@]}"; do
  if [ -d "$entry" ]; then
    for f in "$entry"/*.h "$entry"/*.cpp; do [ -e "$f" ] && listed+=("$f"); done
  else
    listed+=("$entry")
  fi
done
kept=()
for f in "${listed[@]}"; do
  case " ${waiting[*]} " in *" $f "*) ;; *) kept+=("$f") ;; esac
done
headers=$(printf '%s\n' "${kept[@]}" | grep '\.h$' | sed "s|^|$root/|; s|[.]|\\\\.|g" |
  paste -sd'|')
in_build=$(python3 -c 'import json,sys; [print(e["file"]) for e in json.load(open(sys.argv[1]))]' \
  "$work/compile_commands.json")
sources=()
for f in "${kept[@]}"; do
  [[ $f == *.cpp ]] && grep -qxF "$root/$f" <<<"$in_build" && sources+=("$root/$f")
done
printf '%s\0' "${sources[@]}" |
  xargs -0 -P "$jobs" -n 4 "$tidy" -p "$work" "${args[@]}" "--header-filter=^($headers)$" \
    >"$work/out.txt" 2>&1 || true
findings <"$work/out.txt" | sort -u >"$work/findings.txt"
if [ -s "$work/findings.txt" ]; then
  sed 's/^name /misnamed: /; s/^error /not read: /' "$work/findings.txt" | sed "s|$root/||" >&2
  echo "the naming rule is broken in the files that follow it (scripts/check-names.sh)" >&2
  exit 1
fi
echo "naming rule: ${#sources[@]} sources and the listed headers they include follow it"
