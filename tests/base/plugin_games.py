#!/usr/bin/env python3
"""Plug-in modules through the whole wyfr run: every tests/data/plugins/*.vex is the startup.vex of a
game folder, run by a copy of the executable (so only the modules placed beside it are auto-loaded).
Comments of a script:
  // place: DEST SOURCE          a file put there before the run: DEST under the run's folder (game/...,
                                 or bin/... beside the executable), SOURCE a double's file name or
                                 data:PATH under tests/data
  // pack: DEST MEMBER=SOURCE ...  a QB8 archive at DEST holding those files under the member names
  // expect: LINE   lines the run must log, in that order (@RUN@: the run's folder)
  // absent: LINE   lines it must not log
  // gone: GLOB     what must not be left after the run (a glob under the run's folder)
  // status: N      the exit status (default 0)
  // environment: NAME=VALUE   a variable set for the run (@RUN@: the run's folder, @DOUBLES@: the
                             doubles' folder, @SHIMS@: the folder of the test's preloadable shims)
Usage: plugin_games.py WYFR FOLDER DOUBLES [SHIMS]"""
import glob
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "data")


def directives(text, key):
    return [m.group(1).strip() for m in re.finditer(r"//\s*" + key + r":\s?(.*)$", text, re.M)]


def source_of(name, doubles):
    return os.path.join(DATA, name[5:]) if name.startswith("data:") else os.path.join(doubles, name)


def logged_lines(datafolder):
    """The console log's lines since the run started, time stamps cut."""
    path = os.path.join(datafolder, "wyfr.console.log")
    if not os.path.exists(path):
        return []
    lines = open(path, "rb").read().decode("utf-16-le", "replace").replace("\r", "").split("\n")
    start = next((i for i, l in enumerate(lines) if l.startswith("------")), 0)
    return [re.sub(r"^\d\d:\d\d:\d\d ", "", l) for l in lines[start:]]


def run_game(wyfr, script, doubles, root, shims):
    name = os.path.splitext(os.path.basename(script))[0]
    run = os.path.join(root, name)
    for sub in ("game", "data", "bin"):
        os.makedirs(os.path.join(run, sub))
    text = open(script, encoding="utf-8").read()
    shutil.copy(script, os.path.join(run, "game", "startup.vex"))
    for entry in directives(text, "place"):
        dest, src = entry.split()
        os.makedirs(os.path.dirname(os.path.join(run, dest)), exist_ok=True)
        shutil.copy(source_of(src, doubles), os.path.join(run, dest))
    for entry in directives(text, "pack"):
        dest, *members = entry.split()
        desc = {"out": os.path.join(run, dest), "members": []}
        for m in members:
            member, src = m.split("=", 1)
            desc["members"].append({"name": member, "hex": open(source_of(src, doubles), "rb").read().hex()})
        subprocess.run([sys.executable, os.path.join(DATA, "qb8", "qb8_writer.py"), "-"], input=json.dumps(desc),
                       text=True, check=True, stdout=subprocess.DEVNULL)
    program = os.path.join(run, "bin", "wyfr")
    try:
        os.link(wyfr, program)
    except OSError:
        shutil.copy(wyfr, program)
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    for entry in directives(text, "environment"):
        variable, value = entry.split("=", 1)
        env[variable] = value.replace("@RUN@", run).replace("@DOUBLES@", doubles).replace("@SHIMS@", shims)
    done = subprocess.run([program, "-datapath=" + os.path.join(run, "data"), "-forcelog=yes", os.path.join(run, "game")],
                          env=env, capture_output=True, timeout=120)
    lines = logged_lines(os.path.join(run, "data"))
    errors = []
    want = int((directives(text, "status") or ["0"])[0])
    if done.returncode != want:
        errors.append("exit status %d, expected %d" % (done.returncode, want))
    at = 0
    for line in directives(text, "expect"):
        line = line.replace("@RUN@", run)
        try:
            at = lines.index(line, at) + 1
        except ValueError:
            errors.append('missing (in order) "%s"' % line)
            break
    for line in directives(text, "absent"):
        if line.replace("@RUN@", run) in lines:
            errors.append('unexpected "%s"' % line)
    for pattern in directives(text, "gone"):
        for path in glob.glob(os.path.join(run, pattern)):
            errors.append('left behind: "%s"' % os.path.relpath(path, run))
    if re.search(rb"ERROR: (Address|Leak)Sanitizer|runtime error:", done.stderr):
        errors.append("sanitizer report")
    if errors:
        print("%s: %s" % (name, "; ".join(errors)))
        print("\n".join(lines))
        print(done.stderr.decode("utf-8", "replace")[-4000:])
    return not errors


def main():
    wyfr, folder, doubles = sys.argv[1:4]
    shims = sys.argv[4] if len(sys.argv) > 4 else ""
    root = tempfile.mkdtemp()
    try:
        scripts = sorted(os.path.join(folder, f) for f in os.listdir(folder) if f.endswith(".vex"))
        failed = [s for s in scripts if not run_game(wyfr, s, doubles, root, shims)]
    finally:
        shutil.rmtree(root, ignore_errors=True)
    if not failed:
        print("plugin games: all passed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
