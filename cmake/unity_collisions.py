#!/usr/bin/env python3
"""The unity batches of one target's sources (cmake/unity.cmake).

A unity batch compiles several sources as one text, so what a file declares for itself at
namespace scope (a helper in an anonymous namespace or static, a constant, a type, a type
alias, a using-declaration) is seen by everything after it in the batch: the later files and
the headers they are the first to include. The same name there is a redefinition or an
ambiguity at best and, at worst, an overload that quietly takes another file's function. So a
file goes before another in a batch only when none of the names it declares that way occurs
in the other file, and it goes before none when one of them occurs in a header of ours (any
header a later file could be the first to include) or when it has a using-directive. A file
that defines a macro is compiled alone: its macro could change a header that an earlier file of
the batch has already read.

Names come from ctags' reading of the sources and the headers; a name "occurs" in a file when
it is one of the file's identifiers outside comments and string literals, which is more often
than it is meant there: this errs towards fewer batches, never towards a joined file that means
something else.

The other way round, the headers an earlier file of the batch includes are seen by the later
ones: a function they declare joins, through argument-dependent lookup, the candidates of an
unqualified call of the same name (a file's own quoted() beside std::quoted of <iomanip>). So a
file that names a function of ours which a library header names too opens its batch, after
nothing but the precompiled header it always has. And a Win32 header's macros reach everything
after it: in the Windows build, a file that may include one (a _win file, or one that reaches
a Win32 header, Asio or Beast through its includes) closes its batch.

Usage: unity_collisions.py [--windows] <ctags> <file listing the sources, one a line> <batch size>
           <library words file> <header folder>...
The library words file holds the identifiers of the C++ library and of the header-only
libraries (Boost.Asio, Beast, nlohmann), one a line; the script writes it when it is missing.
Prints the batches as lines "<batch number> <source>", each batch's sources in their order; a
source it does not print is compiled alone. Exits non-zero when ctags fails, and the caller then
builds the target file by file.
"""
import collections
import glob
import json
import os
import re
import subprocess
import sys

windows = sys.argv[1] == "--windows"
ctags, listing, batch_size, library_words, *header_folders = sys.argv[2 if windows else 1:]
batch_size = int(batch_size)
sources = [s for s in open(listing).read().split("\n") if s.endswith(".cpp")]
headers = sorted({h for folder in header_folders
                  for h in glob.glob(os.path.join(folder, "**", "*.h"), recursive=True)})


def tags(paths):
    run = subprocess.run(
        [ctags, "-f", "-", "--output-format=json", "--language-force=C++", "--fields=+KsZ",
         "--kinds-C++=+p", "--extras=-q", "-L", "-"],
        input="\n".join(paths), capture_output=True, text=True)
    if run.returncode != 0:
        sys.stderr.write(run.stderr)
        sys.exit(1)
    for line in run.stdout.splitlines():
        entry = json.loads(line)
        if entry.get("_type") == "tag":
            yield entry


literal_or_comment = re.compile(
    r'//[^\n]*|/\*.*?\*/|R"([^(\s]*)\(.*?\)\1"|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)


def identifiers(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        text = literal_or_comment.sub(" ", f.read())
    return text, set(re.findall(r"[A-Za-z_]\w*", text))


if not os.path.exists(library_words):
    found = set()
    roots = (glob.glob("/usr/include/c++/*") + glob.glob("/usr/lib/gcc/*-mingw32/*/include/c++") +
             ["/usr/include/boost/asio", "/usr/include/boost/beast", "/usr/include/nlohmann"])
    for root in roots:
        for folder, _, files in os.walk(root):
            for f in files:
                found |= identifiers(os.path.join(folder, f))[1]
    with open(library_words + ".part", "w") as out:
        out.write("\n".join(sorted(found)) + "\n")
    os.replace(library_words + ".part", library_words)
library = set(open(library_words).read().split())

# Kinds whose names join the enclosing namespace, where they are declared at namespace scope
# (no scope, or a namespace, named or anonymous, as the nearest one).
kinds = {"function", "prototype", "variable", "class", "struct", "union", "enum", "typedef"}
declared = collections.defaultdict(set)
entries = collections.defaultdict(list)
alone = set()
for entry in tags(sources):
    path, name = entry["path"], entry["name"]
    entries[path].append(entry)
    if entry.get("kind") == "macro":
        alone.add(path)
        continue
    # ctags reads a macro's use at namespace scope (GoogleTest's TEST(Suite, Name) { ... }) as
    # a function of the macro's name; our own names are never all capitals (HACKING.md).
    if entry.get("kind") not in kinds or name.startswith("__anon") or name.isupper():
        continue
    if entry.get("scopeKind", "namespace") == "namespace":
        declared[path].add(name)

# A file's own definitions of what a header of ours declares are no news to a later file: that
# file reaches them through the header, or means nothing else by the name, since the name is
# then declared in the same namespace twice. Anything else it declares is its own.
in_headers = collections.defaultdict(set)
for entry in tags(headers):
    if entry.get("kind") in kinds and entry.get("scopeKind", "namespace") == "namespace":
        in_headers[entry["name"]].add(entry.get("scope", ""))
ours = {e["name"] for e in tags(headers)
        if e.get("kind") in {"function", "prototype"} and
        e.get("scopeKind", "namespace") == "namespace"}
header_words = {h: identifiers(h)[1] for h in headers}
# The headers of ours a file reaches through its includes (quoted, against the header folders).
quoted_include = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
direct = {}
for path in sources + headers:
    with open(path, encoding="utf-8", errors="replace") as f:
        found = set()
        for name in quoted_include.findall(f.read()):
            for folder in [os.path.dirname(path)] + header_folders:
                candidate = os.path.normpath(os.path.join(folder, name))
                if candidate in header_words:
                    found.add(candidate)
                    break
        direct[path] = found


raw = {}
for path in sources + headers:
    with open(path, encoding="utf-8", errors="replace") as f:
        raw[path] = f.read()
# The Win32 headers, and the libraries that include them on Windows (Asio, and Beast over it).
win32_include = re.compile(
    r'^\s*#\s*include\s*[<"](?:(?:[^">]*/)?(?:win\w*|\w+_win|shlobj\w*|ws2\w*)\.h|'
    r'boost/(?:asio|beast)\b[^">]*)[">]', re.M | re.I)


def reached(path):
    seen, todo = set(), list(direct[path])
    while todo:
        h = todo.pop()
        if h not in seen:
            seen.add(h)
            todo.extend(direct[h])
    return seen

words, own, closes, opens, calls = {}, {}, set(), set(), {}
# Unqualified calls: a name before "(" or "<" that follows no ".", "->" or "::".
unqualified = re.compile(r"(?<![\w.:>])\s*\b([A-Za-z_]\w*)\s*[(<]")
directive = re.compile(r"^\s*using\s+namespace\s+([\w:]+)\s*;", re.M)
using = re.compile(r"^\s*using\s+(?:typename\s+)?[\w:]*::(\w+)\s*;", re.M)
for path in sources:
    text, words[path] = identifiers(path)
    calls[path] = set(unqualified.findall(text))
    names = set()
    for entry_name in declared[path]:
        names.add(entry_name)
    names |= set(using.findall(text))
    # Definitions of a header's functions and objects, outside any anonymous namespace.
    for entry in entries[path]:
        name = entry["name"]
        if (name in in_headers and entry.get("kind") in {"function", "variable"} and
                "__anon" not in entry.get("scope", "") and
                entry.get("scope", "") in in_headers[name]):
            names.discard(name)
    own[path] = names
    ours |= {e["name"] for e in entries[path]
             if e.get("kind") in {"function", "prototype"} and
             e.get("scopeKind", "namespace") == "namespace"}
    if windows and (re.search(r"_win(_test)?\.cpp$", path) or
                    any(win32_include.search(raw[f]) for f in [path, *reached(path)])):
        closes.add(path)
    for m in directive.finditer(text):
        # The standard library's literal suffixes add no name a file of ours could mean.
        if not re.fullmatch(r"std::(\w+::)?\w*literals", m.group(1)):
            closes.add(path)
    # What it declares at the global namespace or beside a library's own names could reach
    # the library headers a later file is the first to include.
    if names & library:
        closes.add(path)
    # A later file's words, and those of every header of ours it reaches.
    for h in reached(path):
        words[path] = words[path] | header_words[h]


for path in sources:
    if calls[path] & ours & library:
        opens.add(path)
alone |= opens & closes


def may_precede(first, then):
    return first not in closes and then not in opens and not (own[first] & words[then])


# Greedy, in the sources' order: each batch takes the next files that every file already in it
# may precede, and then one that closes it.
plain = [p for p in sources if p not in alone and p not in closes]  # opening ones among them
closing = [p for p in sources if p not in alone and p in closes]
batches = []
while plain or closing:
    batch = []
    for path in plain:
        if path in opens:
            batch.append(path)
            plain.remove(path)
            break
    for path in list(plain):
        if len(batch) == batch_size - (1 if closing else 0):
            break
        if all(may_precede(b, path) for b in batch):
            batch.append(path)
            plain.remove(path)
    for path in closing:
        if len(batch) < batch_size and all(may_precede(b, path) for b in batch):
            batch.append(path)
            closing.remove(path)
            break
    if not batch:
        batch = [plain.pop(0)]
    batches.append(batch)
for n, batch in enumerate(batches):
    if len(batch) > 1:
        for path in batch:
            print(f"{n} {path}")
