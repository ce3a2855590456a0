#!/usr/bin/env bash
# Holds the naming rule of HACKING.md ("Names") with clang-tidy's readability-identifier-naming,
# configured in .clang-tidy at the root. Two steps, and any failure fails the script:
#   1. the rule's own proof: tests/names/misnamed.cpp must give exactly the lines it marks;
#   2. the files listed below, which follow the rule today, read through the compile commands of
#      the native build (plain and _posix files) and of the windows build (_win files, and the
#      plain files whose listed text the windows build's preprocessor makes different).
# Widen the list as folders come to follow the rule.
# Usage: scripts/check-names.sh [native build folder] [windows build folder]
#        (build/native and build/windows; without the windows build's compile commands the _win
#        files are passed over, and the script says so)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
root=$PWD
build=$(cd "${1:-build/native}" && pwd)
# clang-tidy 19 rather than Debian's default 14: its naming check walks the syntax tree itself
# instead of through matchers, most of whose work went on the libraries' headers (under 14 the
# check took a third of a file's time, under 19 under a tenth), and its clang has the
# conditionally trivial special members that libstdc++'s std::expected needs, so every file
# compiles as it is.
tidy=${CLANG_TIDY:-clang-tidy-19}
jobs=${MH_JOBS:-6}

# Folders and files that follow the rule.
checked=(
  src/app
  src/catalogue
  src/fonts
  src/platform
  src/service
  src/desktop
  tests
  tests/fixtures
)
# Files of those folders whose names still wait for a rename in files outside the list.
waiting=()

[ -f "$build/compile_commands.json" ] ||
  { echo "no $build/compile_commands.json: build the native preset first" >&2; exit 2; }
command -v "$tidy" >/dev/null || { echo "$tidy is not installed" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Any compile error fails the check. Each file is read from its own includes, so a listed file
# that lacks one fails here as well; the test files, which the builds compile after their
# precompiled <gtest/gtest.h> (cmake/precompiled_headers.cmake), are read after that same header,
# as the builds compile them. The builds' precompiled headers are GCC's, which clang cannot read:
# clang makes its own of the same header, once per build and set of flags, in the work folder.
# Reading GoogleTest's text again in every test file took a third to a half of that file's time.
# Without a clang of the same version as $tidy, or where clang cannot make it, the test files are
# read from their own includes alone (every one includes GoogleTest itself).
#
# A build with unity batches (cmake/unity.cmake) lists each batch as one source: it stands here
# for each of the files it includes, with the batch's command (every file of a target is
# compiled with the same flags), so that each file is read alone, as the rule is about it.
#
# commands_for_clang <compile_commands.json> <folder for the headers> [clang arguments...]
commands_for_clang() {
  local db=$1 folder=$2
  shift 2
  python3 -c "$unbatch_py" "$db" >"$folder/batched.json"
  python3 -c "$precompile_py" "$folder/batched.json" "$folder" "$pch_cxx" "$@"
  rm -f "$folder/batched.json"
}
# The clang that makes the precompiled headers: the one beside $tidy, when of the same version
# (clang reads a precompiled header only of its own version).
pch_cxx=${tidy/clang-tidy/clang++}
version_of() { "$1" --version 2>/dev/null | grep -o 'version [0-9.]*' | head -n 1; }
if ! command -v "$pch_cxx" >/dev/null || [ "$(version_of "$pch_cxx")" != "$(version_of "$tidy")" ]
then
  echo "naming rule: no $pch_cxx of $tidy's version, the test files read GoogleTest's text each"
  pch_cxx=
fi
unbatch_py=$(cat <<'PY'
import json, re, sys
out = []
for e in json.load(open(sys.argv[1])):
    if not re.search(r"/Unity/unity_\w+\.cxx$", e["file"]):
        out.append(e)
        continue
    for source in re.findall(r'^#include "([^"]+)"$', open(e["file"]).read(), re.M):
        one = dict(e, file=source)
        for key in ("command", "output"):
            if key in one:
                one[key] = one[key].replace(e["file"], source)
        out.append(one)
json.dump(out, sys.stdout, indent=1)
PY
)
# precompile_py <commands> <folder> <clang or ""> [clang arguments...]: prints the commands with
# the builds' own precompiled header (-include .../cmake_pch.hxx) as clang's (-include-pch), each
# made in <folder> with the command's flags (those clang-tidy gets, the arguments last, as it
# puts its --extra-arg), or left out where it cannot be made.
precompile_py=$(cat <<'PY'
import json, os, re, shlex, subprocess, sys
commands, folder, cxx, *extra = sys.argv[1:]
entries = json.load(open(commands))
include = re.compile(r" -include (\S*cmake_pch\.hxx)(?=\s)")
made = {}
for e in entries:
    command = e["command"].replace(" -Winvalid-pch", "")
    m = include.search(command)
    if m:
        flags, skip = [], False
        for a in shlex.split(include.sub("", command))[1:]:
            if skip:
                skip = False
            elif a == "-o":
                skip = True
            elif a not in ("-c", e["file"]):
                flags.append(a)
        key = (e["directory"], m.group(1), tuple(flags))
        if key not in made:
            made[key] = None
            if cxx:
                pch = os.path.join(folder, f"header-{len(made)}.pch")
                run = subprocess.run([cxx, *flags, *extra, "-x", "c++-header", m.group(1),
                                      "-o", pch], cwd=e["directory"], capture_output=True)
                if run.returncode == 0:
                    made[key] = pch
                else:
                    print(f"naming rule: clang could not precompile {m.group(1)}, the files that"
                          " use it read GoogleTest's text each", file=sys.stderr)
        command = include.sub(f" -include-pch {made[key]}" if made[key] else "", command)
    e["command"] = command
json.dump(entries, sys.stdout, indent=1)
PY
)
commands_for_clang "$build/compile_commands.json" "$work" >"$work/compile_commands.json.part"
mv "$work/compile_commands.json.part" "$work/compile_commands.json"
args=(--quiet)

# Naming diagnostics as "path:line: name", and any compile error.
findings_py=$(cat <<'PY'
import re, sys
naming = re.compile(r"^(/[^:]+):(\d+):\d+: error: invalid case style for [^']*'([^']+)'")
error = re.compile(r"^/[^:]+:\d+:\d+: (fatal )?error: ")
for line in sys.stdin.read().splitlines():
    m = naming.match(line)
    if m:
        print(f"name {m.group(1)}:{m.group(2)}: {m.group(3)}")
    elif error.match(line) and "[readability-identifier-naming" not in line:
        print(f"error {line}")
PY
)
findings() { python3 -c "$findings_py"; }

# 1. The misnamed fixture: exactly its marked lines.
fixture=tests/names/misnamed.cpp
want=$(grep -n '// misnamed' "$fixture" | cut -d: -f1 | sort -n | tr '\n' ' ')
got=$({ "$tidy" "${args[@]}" "$fixture" -- -std=c++23 2>&1 || true; } | findings |
  sed -n 's/^name [^:]*:\([0-9]*\):.*/\1/p' | sort -n | uniq | tr '\n' ' ')
if [ "$want" != "$got" ]; then
  echo "the naming check does not hold its rule: $fixture should fail on lines $want," \
    "it failed on lines ${got:-none}" >&2
  exit 1
fi
echo "naming rule: the misnamed fixture fails on each of its $(wc -w <<<"$want") marked lines"

# 2. The listed files, through each build's compile commands: the plain and _posix files through
# the native build's, the _win files (and the plain ones that differ there, below) through the
# windows build's (read by clang for mingw-w64, with the C++ headers of the cross compiler).
# Headers are read through the sources that include them, and reported only when listed.
listed=()
for entry in "${checked[@]}"; do
  # A list that names what is no longer there checks less than it says.
  [ -e "$entry" ] || { echo "check-names.sh lists $entry, which is not in the tree" >&2; exit 2; }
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

# read_once_py <native commands> <windows commands> <listed paths> <jobs>: prints the plain
# (not _win, not _posix) listed sources of both builds that the windows build need not read:
# their own preprocessed text is the same in both, each through its build's own compiler and
# flags, and so is that of their listed headers or, where a header differs, another source the
# windows build reads gives it the same windows text.
read_once_py=$(cat <<'PY'
import concurrent.futures, json, os, re, shlex, subprocess, sys
native, windows, listed_path, jobs = sys.argv[1:5]
listed = set(open(listed_path).read().split())
def commands(path):
    out = {}
    for e in json.load(open(path)):
        args = e.get("arguments") or shlex.split(e["command"])
        out[e["file"]] = (e["directory"], args)
    return out
native, windows = commands(native), commands(windows)
# The listed files' non-blank lines in the preprocessed text, by file. The output is cut at the
# line markers with one expression rather than matched line by line: most of it is the
# libraries' headers, which are passed over whole.
marker = re.compile(rb'^# \d+ "([^"]*)"[^\n]*(?:\n|$)', re.M)
def by_file(entry):
    directory, args = entry
    pre, skip = [], False
    for a in args:
        if skip:
            skip = False
        elif a in ("-o", "-include-pch"):
            # The build's compiler reads no clang header: the file's own text and includes.
            skip = True
        elif a != "-c":
            pre.append(a)
    run = subprocess.run(pre + ["-E"], cwd=directory, capture_output=True)
    if run.returncode != 0:
        return None
    parts = marker.split(run.stdout)
    files, paths = {}, {}
    for name, chunk in zip(parts[1::2], parts[2::2]):
        if name not in paths:
            paths[name] = os.path.normpath(os.path.join(directory, name.decode()))
        path = paths[name]
        if path in listed:
            lines = chunk.decode("utf-8", "surrogateescape").splitlines()
            files.setdefault(path, []).extend(line for line in lines if line.strip())
    return files
candidates = [f for f in sorted(listed) if f.endswith(".cpp") and f in native and f in windows
              and not re.search(r"_(win|posix)(_test)?\.cpp$", f)]
def both(f):
    return by_file(native[f]), by_file(windows[f])
with concurrent.futures.ThreadPoolExecutor(int(jobs)) as pool:
    texts = dict(zip(candidates, pool.map(both, candidates)))
# A source is read again by the windows build when its own text differs there. One whose own
# text is the same and only some of its listed headers differ is not: each such header, with
# the very text this source gives it, is read by another source the windows build reads (a
# header's names are reported through any source that includes it).
read, differing = set(), {}
for f in candidates:
    a, b = texts[f]
    if a is None or b is None or a.get(f) != b.get(f):
        read.add(f)
        continue
    differing[f] = {h for h in set(a) | set(b) if a.get(h) != b.get(h)}
covered = set()
for f in read:
    b = texts[f][1] or {}
    covered |= {(h, "\n".join(t)) for h, t in b.items()}
for f in candidates:
    if f in read:
        continue
    b = texts[f][1]
    need = {(h, "\n".join(b.get(h, []))) for h in differing[f]}
    if need - covered:
        read.add(f)
        covered |= {(h, "\n".join(t)) for h, t in b.items()}
for f in candidates:
    if f not in read:
        print(f)
PY
)

# check <compile commands folder> <label> [clang-tidy arguments...]: the listed sources that
# folder builds; their findings are added to $work/findings.txt.
checked_sources=0
check() {
  local db=$1 label=$2
  shift 2
  local in_build sources=()
  in_build=$(python3 -c 'import json,sys; [print(e["file"]) for e in json.load(open(sys.argv[1]))]' \
    "$db/compile_commands.json")
  for f in "${kept[@]}"; do
    [[ $f == *.cpp ]] && grep -qxF "$root/$f" <<<"$in_build" || continue
    grep -qxF "$root/$f" "$work/read-once-$label.txt" 2>/dev/null || sources+=("$root/$f")
  done
  [ ${#sources[@]} -gt 0 ] || return 0
  # One output per source, so that the parallel runs do not interleave their lines. A run that
  # fails without a diagnostic (a crash, say) fails the check too.
  mkdir -p "$work/out-$label"
  printf '%s\0' "${sources[@]}" |
    xargs -0 -P "$jobs" -I{} sh -c 'out=$1/$(printf %s "$2" | md5sum | cut -c1-16); source=$2
      shift 2
      "$@" >"$out" 2>&1 || grep -q ": error: " "$out" ||
        echo "$source:1:1: error: clang-tidy stopped without saying why" >>"$out"' \
      sh "$work/out-$label" {} \
      "$tidy" -p "$db" "${args[@]}" "$@" "--header-filter=^($headers)$" {}
  cat "$work/out-$label"/* | findings >>"$work/findings.txt"
  checked_sources=$((checked_sources + ${#sources[@]}))
}
: >"$work/findings.txt"
check "$work" native

windows_build=${2:-build/windows}
if [ -f "$windows_build/compile_commands.json" ]; then
  mkdir -p "$work/windows"
  cross=${MH_MINGW_CXX:-x86_64-w64-mingw32-g++-posix}
  win_clang=(--target=x86_64-w64-mingw32 -nostdinc++)
  # The cross compiler's own C++ header folders, in its order.
  while read -r dir; do
    [[ $dir == */c++* ]] && win_clang+=("-isystem$dir")
  done < <("$cross" -x c++ -E -v - </dev/null 2>&1 |
    sed -n '/^#include <...> search starts here:/,/^End of search list./p' | sed 's/^ *//')
  win_args=("${win_clang[@]/#/--extra-arg=}")
  commands_for_clang "$windows_build/compile_commands.json" "$work/windows" "${win_clang[@]}" \
    >"$work/windows/compile_commands.json.part"
  mv "$work/windows/compile_commands.json.part" "$work/windows/compile_commands.json"
  # A plain source whose listed text (its own and that of the listed headers it includes) comes
  # out of each build's preprocessor the same gives the same names to both builds: the native
  # build's reading of it stands for both, and the windows build reads the _win sources and the
  # plain ones that differ. Where only a listed header differs (a declaration under _WIN32), the
  # windows build reads that header through one source that gives it that text, not through
  # every source that includes it.
  printf '%s\n' "${kept[@]/#/$root/}" >"$work/listed.txt"
  python3 -c "$read_once_py" "$work/compile_commands.json" "$work/windows/compile_commands.json" \
    "$work/listed.txt" "$jobs" >"$work/read-once-windows.txt"
  echo "naming rule: $(wc -l <"$work/read-once-windows.txt") plain sources give both builds the" \
    "same text, read once"
  check "$work/windows" windows "${win_args[@]}"
else
  echo "naming rule: no $windows_build/compile_commands.json, the _win files are not read"
fi

sort -u -o "$work/findings.txt" "$work/findings.txt"
if [ -s "$work/findings.txt" ]; then
  sed 's/^name /misnamed: /; s/^error /not read: /' "$work/findings.txt" | sed "s|$root/||" >&2
  echo "the naming rule is broken in the files that follow it (scripts/check-names.sh)" >&2
  exit 1
fi
echo "naming rule: $checked_sources sources and the listed headers they include follow it"
