#!/usr/bin/env bash
# Lists every include in core/ that reaches a folder above the including file's own. The core folders
# stand in one order, from the ground up: vex2 < msg < utils < base < sound < visual < forms; a file
# may include its own folder and the folders below it. The composition tables (the function exporter's
# table and the script manager's list of classes) name every subsystem and stand above all of them.
# Prints "file: include (folder > folder)" per upward include and fails when there is any.
set -euo pipefail
cd "$(dirname "$0")/.."
exec python3 - <<'EOF'
import os, re, sys

order = ["vex2", "msg", "utils", "base", "sound", "visual", "forms"]
rank = {name: i for i, name in enumerate(order)}
composition = {"core/base/NYXExportTargets.h", "core/base/NYXFunctionExporter.cpp",
               "core/base/NYXScriptManager.cpp"}
# Where a quoted include is looked up after the including file's own folder (the build's include path).
search = ["core", "core/base", "core/utils", "core/msg", "core/forms", "core/vex2", "core/visual/pixelops"]
include = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)

def folder_of(path):
    return path.split("/")[1]

found = 0
files = sorted(os.path.join(d, f) for d, _, names in os.walk("core") for f in names
               if f.endswith((".cpp", ".h")))
for path in files:
    if path in composition:
        continue
    source = folder_of(path)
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
        target = folder_of(candidate)
        if rank[target] > rank[source]:
            print(f"{path}: {inc} ({target} > {source})")
            found += 1

if found:
    print(f"{found} upward includes: a folder may include only its own and the folders below it",
          file=sys.stderr)
    sys.exit(1)
print("no upward includes outside the composition tables")
EOF
