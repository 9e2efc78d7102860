#!/usr/bin/env bash
# Checks that the core folders depend one way only. They stand in one order, from the ground up:
# lazy < vex2 < msg < utils < base < sound < visual < forms < app; a file may include its own folder and
# the folders below it. Only the composition of the program (core/app: the class list, the hooks each
# folder fills for the ones below, the function exporter's table, main) sees every folder.
#
#   bash scripts/check-layers.sh                      lists every include, quoted or angled, that reaches
#                                                    a folder above
#   bash scripts/check-layers.sh [--compile-commands FILE] [LEVEL=LIB[,LIB] ...]
#                                                    with the build's compile commands, also checks that
#                                                    each library's include path refuses the folders above
#                                                    it (a scratch file including one of their headers,
#                                                    angled, quoted, or by folder, must not preprocess, and
#                                                    one of its own must); with libraries, also lists every
#                                                    symbol a folder's static library takes from a library
#                                                    above it, and every function a folder's header
#                                                    declares that only a library above defines (levels
#                                                    from the ground up, as the build passes them)
#
# Prints one line per upward include, include path or reference and fails when there is any.
set -euo pipefail
cd "$(dirname "$0")/.."
exec python3 - "$@" <<'EOF'
import json, os, re, shlex, subprocess, sys, tempfile

order = ["lazy", "vex2", "msg", "utils", "base", "sound", "visual", "forms", "app"]
rank = {name: i for i, name in enumerate(order)}
folders = sorted(d for d in os.listdir("core") if os.path.isdir(os.path.join("core", d)))
unknown = [d for d in folders if d not in rank]
if unknown:
    sys.exit(f"core folders without a place in the order: {' '.join(unknown)}")
# Where an include is looked up: a quoted one first in the including file's own folder, then, for this
# check, every folder (so that an include that reaches upward is found and named) and core/ itself.
search = ["core"] + [f"core/{d}" for d in folders] + ["core/visual/pixelops"]
include = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)

def level_of(path):
    return path.split("/")[1]

found = 0
reaches = {}
files = sorted(os.path.join(d, f) for d, _, names in os.walk("core") for f in names
               if f.endswith((".cpp", ".h")))
for path in files:
    source = level_of(path)
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    for kind, inc in include.findall(text):
        for base in ([os.path.dirname(path)] if kind == '"' else []) + search:
            candidate = os.path.normpath(os.path.join(base, inc))
            if os.path.isfile(candidate):
                break
        else:
            continue
        if not candidate.startswith("core/"):
            continue
        target = level_of(candidate)
        reaches.setdefault(source, set()).add(target)
        if rank[target] > rank[source]:
            print(f"{path}: {inc} ({target} > {source})")
            found += 1

# The include paths: for each library, its compile command (from the build's compile commands) with a
# scratch file in place of the source. A header of a folder above, by name (angled or quoted) or as
# "folder/name", must not be found; a header of its own folder must.
args = sys.argv[1:]
commands = None
if args[:1] == ["--compile-commands"]:
    commands, args = args[1], args[2:]
if commands:
    libraries = {"vex2": "vex2", "pixelops": "visual/pixelops", "wyfrmsg": "msg", "wyfrutils": "utils",
                 "wyfrbase": "base", "wyfrsound": "sound", "wyfrvisual": "visual", "wyfrforms": "forms"}
    def header_of(folder):
        names = sorted(n for n in os.listdir(f"core/{folder}") if n.endswith(".h"))
        return names[0] if names else None
    with open(commands) as f:
        entries = json.load(f)
    flags = {}
    for entry in entries:
        words = shlex.split(entry["command"])
        target = next((w.split("/")[1][:-len(".dir")] for w in words if w.startswith("CMakeFiles/")
                       and ".dir/" in w), None)
        if target not in libraries or target in flags:
            continue
        compiler = next(w for w in words if not w.endswith("ccache"))
        kept, i = [], 0
        while i < len(words):
            w = words[i]
            if w in ("-I", "-isystem", "-D"):
                kept += words[i:i + 2]
                i += 1
            elif w.startswith(("-I", "-isystem", "-D", "-std=")):
                kept.append(w)
            i += 1
        flags[target] = (compiler, kept, entry["directory"])
    missing = [t for t in libraries if t not in flags]
    if missing:
        sys.exit(f"no compile command for {' '.join(missing)} in {commands}")
    with tempfile.TemporaryDirectory() as scratch:
        def preprocesses(target, line):
            compiler, kept, directory = flags[target]
            source = os.path.join(scratch, "scratch.cpp")
            with open(source, "w") as f:
                f.write(line + "\n")
            return subprocess.run([compiler, *kept, "-E", "-o", os.devnull, source], cwd=directory,
                                  capture_output=True).returncode == 0
        for target, folder in libraries.items():
            own = header_of(folder)
            if not preprocesses(target, f'#include <{own}>'):
                print(f"lib {target}: its own header {own} is not found (the check cannot tell)")
                found += 1
            # the pixel routines stand in visual but link the script engine alone
            level = "vex2" if target == "pixelops" else folder
            above = [d for d in folders if rank[d] > rank[level]]
            for upper in above:
                name = header_of(upper)
                if not name:
                    continue
                for line in (f"#include <{name}>", f'#include "{name}"', f'#include "{upper}/{name}"'):
                    if preprocesses(target, line):
                        print(f"lib {target}: {line} compiles ({upper} is above {folder})")
                        found += 1

# The libraries: a symbol one of them leaves undefined and only a library above defines is an upward call
# (a static library does not fail to link by itself).
levels = []
for arg in args:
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
print("no upward includes; only app reaches " +
      ("every folder" if reaches.get("app", set()) >= set(folders) - {"app", "lazy"} else "folders above it") +
      ("; the include paths refuse the folders above" if commands else "") +
      (f"; the libraries link in order: {' < '.join(n for n, _, _ in levels)}" if levels else ""))
EOF
