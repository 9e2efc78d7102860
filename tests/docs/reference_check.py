#!/usr/bin/env python3
"""Keeps the author's reference (docs/reference.md) in step with what the engine registers.

usage: reference_check.py VEXRUN REFERENCE.md SOURCE_DIR [--skeleton]

`vexrun -classes` lists every class, member and start-up constant the platform's engine registers, and
the members of strings and octets (under the types "String" and "Octet"). The reference holds one table
per class or type (a "## Name" heading, then rows "| `member` | kind | use | description |") and one
table of the start-up constants ("| `name` | `value` | description |"). The
check fails when a registered class, member or constant has no row or no description, when a row names
something that is not registered, when a row's kind differs from the registered one, or when a
constant's value differs. Events are rows of kind "event": an event the class registers as a method
(its default handler) must be one; any other must be a name the engine calls (a u"name" literal in
SOURCE_DIR). With --skeleton the rows still missing are printed, ready to be filled in and pasted.
"""
import os
import re
import subprocess
import sys

CONSTANTS = "Start-up constants"
KINDS = {"class", "constructor", "method", "property", "variable", "event"}


def listing(vexrun):
    out = subprocess.run([vexrun, "-classes"], check=True, capture_output=True, text=True,
                         env=dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")).stdout
    entries = {}
    for line in out.splitlines():
        kind, name, *value = line.split("\t")
        entries[name] = (kind.removeprefix("static "), value[0] if value else "")
    return entries


def cells(line):
    return [c.strip() for c in line.strip().strip("|").split("|")]


def unquote(text):
    return text[1:-1] if len(text) >= 2 and text[0] == "`" and text[-1] == "`" else text


def reference(path):
    """{section: {name: (cells, line number)}} and the problems of the file's own form."""
    sections, problems, section = {}, [], None
    for number, line in enumerate(open(path, encoding="utf-8"), 1):
        if line.startswith("## "):
            section = unquote(line[3:].strip())
            if section in sections:
                problems.append(f"{path}:{number}: a second section {section}")
            sections[section] = {}
        elif line.startswith("|") and section is not None:
            row = cells(line)
            if row[0] in ("member", "constant") or set(line.strip()) <= set("|-: "):
                continue
            name = unquote(row[0])
            if len(row) != (3 if section == CONSTANTS else 4):
                problems.append(f"{path}:{number}: {name}: wrong number of columns")
            elif name in sections[section]:
                problems.append(f"{path}:{number}: {name} described twice")
            else:
                sections[section][name] = (row, number)
    return sections, problems


def literal_in_sources(name, root, cache={}):
    if not cache:
        text = []
        for folder, _, files in os.walk(root):
            text += [open(os.path.join(folder, f), encoding="utf-8", errors="replace").read()
                     for f in files if f.endswith((".cpp", ".h"))]
        cache["all"] = "\n".join(text)
    return f'u"{name}"' in cache["all"]


def check(entries, sections, root, path):
    problems, missing = [], {}
    classes = {n for n, (k, _) in entries.items() if k == "class" or (n + ".") in
               {e[: len(n) + 1] for e in entries if "." in e}}
    for name, (kind, value) in sorted(entries.items()):
        if kind == "constant" and "." not in name:
            row = sections.get(CONSTANTS, {}).get(name)
            if not row:
                missing.setdefault(CONSTANTS, []).append(f"| `{name}` | " + (f"`{value}`" if value else "—") + " |  |")
            elif unquote(row[0][1]).replace("—", "") != value:
                problems.append(f"{path}:{row[1]}: {name} is {value}, not {unquote(row[0][1])}")
            elif not row[0][2]:
                problems.append(f"{path}:{row[1]}: {name} has no description")
            continue
        if name in classes and name not in sections:
            missing.setdefault(name, [])
        if "." not in name:
            continue
        owner, member = name.rsplit(".", 1)
        row = sections.get(owner, {}).get(member)
        if not row:
            use = {"property": "rw", "method": f"`{member}()`", "constructor": f"`new {member}()`"}.get(kind, "")
            missing.setdefault(owner, []).append(f"| `{member}` | {kind} | {use} |  |")
            continue
        (_, rkind, use, description), number = row
        if rkind != kind and not (rkind == "event" and kind == "method"):
            problems.append(f"{path}:{number}: {name} is a {kind}, not a {rkind}")
        if not description:
            problems.append(f"{path}:{number}: {name} has no description")
        if rkind == "property" and use not in ("r", "rw", "w"):
            problems.append(f"{path}:{number}: {name}: a property's use is r, rw or w, not \"{use}\"")
        call = f"`new {member}(" if rkind == "constructor" else f"`{member}("
        if rkind in ("method", "constructor", "event") and not use.startswith(call):
            problems.append(f"{path}:{number}: {name}: the use should begin with {call}")
    for section, rows in sections.items():
        if section == CONSTANTS:
            problems += [f"{path}:{n}: {name} is no start-up constant" for name, (_, n) in rows.items()
                         if entries.get(name, ("",))[0] != "constant"]
            continue
        if section not in classes:
            problems.append(f"{path}: section {section}: no such class")
            continue
        for member, (row, number) in rows.items():
            if row[1] not in KINDS:
                problems.append(f"{path}:{number}: {section}.{member}: unknown kind \"{row[1]}\"")
            elif f"{section}.{member}" not in entries and not (row[1] == "event" and literal_in_sources(member, root)):
                problems.append(f"{path}:{number}: {section}.{member} is not registered")
    return problems, missing


def main():
    vexrun, path, root = sys.argv[1:4]
    entries = listing(vexrun)
    sections, problems = reference(path)
    more, missing = check(entries, sections, root, path)
    problems += more
    for section, rows in missing.items():
        if not rows:
            problems.append(f"{path}: the class {section} has no section")
        problems += [f"{path}: {section}: no row for {row.split('`')[1]}" for row in rows]
    if "--skeleton" in sys.argv:
        for section, rows in missing.items():
            print(f"\n## {section}\n\n| member | kind | use | description |\n|---|---|---|---|" if section != CONSTANTS
                  else f"\n## {section}\n\n| constant | value | description |\n|---|---|---|")
            print("\n".join(rows))
        return 0
    print("\n".join(problems))
    print(f"reference: {len(problems)} problem(s)" if problems else "reference: in step with the engine")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
