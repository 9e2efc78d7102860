#!/usr/bin/env bash
# Checks that the core folders depend one way only. They stand in one order, from the ground up:
# vex2 < msg < utils < base < sound < visual < forms; a file may include its own folder and the folders
# below it. The composition tables (the script manager's list of classes with the tables of calls each
# folder fills, and the function exporter's table) see every folder and stand above all of them.
#
#   bash scripts/check-layers.sh                      lists every include that reaches a folder above
#   bash scripts/check-layers.sh LEVEL=LIB[,LIB] ...  also lists every symbol a folder's static library
#                                                    takes from a library above it, and every function a
#                                                    folder's header declares that only a library above
#                                                    defines (levels from the ground up, as the build
#                                                    passes them)
#
# Prints one line per upward include or reference and fails when there is any.
set -euo pipefail
cd "$(dirname "$0")/.."
exec python3 - "$@" <<'EOF'
import os, re, subprocess, sys

order = ["lazy", "vex2", "msg", "utils", "base", "sound", "visual", "forms", "app"]
rank = {name: i for i, name in enumerate(order)}
# Where a quoted include is looked up after the including file's own folder (the build's include path).
search = ["core", "core/base", "core/utils", "core/msg", "core/forms", "core/vex2", "core/visual/pixelops",
          "core/app"]
include = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)

def level_of(path):
    return path.split("/")[1]

found = 0
files = sorted(os.path.join(d, f) for d, _, names in os.walk("core") for f in names
               if f.endswith((".cpp", ".h")))
for path in files:
    source = level_of(path)
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    for inc in include.findall(text):
        for base in [os.path.dirname(path)] + search:
            candidate = os.path.normpath(os.path.join(base, inc))
            if os.path.isfile(candidate):
                break
        else:
            continue
        if not candidate.startswith("core/"):
            continue
        target = level_of(candidate)
        if rank[target] > rank[source]:
            print(f"{path}: {inc} ({target} > {source})")
            found += 1

# The libraries: a symbol one of them leaves undefined and only a library above defines is an upward call
# (a static library does not fail to link by itself).
levels = []
for arg in sys.argv[1:]:
    name, archives = arg.split("=", 1)
    defined, undefined = set(), set()
    for archive in archives.split(","):
        listing = subprocess.run(["nm", "-g", "-P", archive], capture_output=True, text=True, check=True).stdout
        for line in listing.splitlines():
            fields = line.split()
            if len(fields) < 2 or line.endswith(":"):
                continue
            if fields[1] == "U":
                undefined.add(fields[0])
            elif fields[1] not in "wv":
                defined.add(fields[0])
    levels.append((name, defined, undefined - defined))
upward = []
below = set()
for i, (name, defined, undefined) in enumerate(levels):
    for symbol in sorted(undefined - below):
        above = next((n for n, d, _ in levels[i + 1:] if symbol in d), None)
        if above:
            upward.append((name, above, symbol))
    below |= defined
if upward:
    names = subprocess.run(["c++filt"], input="\n".join(s for _, _, s in upward), capture_output=True,
                           text=True).stdout.splitlines()
    for (name, above, _), readable in zip(upward, names):
        print(f"lib {name}: {readable} (defined in {above})")
    found += len(upward)

# The headers: a function a folder declares must be defined in that folder or below it; one that only a
# folder above defines is reached through that folder's hooks and declared beside its source there. The
# composition's own entry points are left out (nothing below calls them; the symbol check above holds).
if levels:
    demangled = subprocess.run(["c++filt"], input="\n".join(s for _, d, _ in levels for s in sorted(d)),
                               capture_output=True, text=True).stdout.splitlines()
    defined_at = {}
    names = iter(demangled)
    for i, (_, defined, _) in enumerate(levels):
        for _ in range(len(defined)):
            m = re.match(r"(?:[\w:]+::)?((?:NYX|VEX)\w+)\(", next(names))
            if m:
                defined_at.setdefault(m.group(1), set()).add(i)
    index = {name: i for i, (name, _, _) in enumerate(levels)}
    declaration = re.compile(r"^(?!return\b|typedef\b|using\b)[A-Za-z_][\w:<>,*& ]*?[\s*&]((?:NYX|VEX)\w+)\s*\([^;{]*\)"
                             r"\s*(?:noexcept\s*)?;", re.M)
    for path in files:
        source = level_of(path)
        if not path.endswith(".h") or source not in index or source == "app":
            continue
        with open(path, encoding="utf-8", errors="replace") as f:
            declared = set(declaration.findall(f.read()))
        for function in sorted(declared):
            where = defined_at.get(function, set())
            if where and min(where) > index[source] and levels[min(where)][0] != "app":
                print(f"{path}: declares {function} (defined in {levels[min(where)][0]} > {source})")
                found += 1

if found:
    print(f"{found} upward dependencies: a folder may use only its own and the folders below it",
          file=sys.stderr)
    sys.exit(1)
print("no upward includes outside the composition tables" +
      (f"; the libraries link in order: {' < '.join(n for n, _, _ in levels)}" if levels else ""))
EOF
