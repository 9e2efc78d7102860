#!/usr/bin/env python3
"""System.system in a terminal. Each game runs headless in a pseudo-terminal of its own and waits for its
commands; it leads its session, as a program started by a terminal emulator does, or it is a job of an
interactive shell there, in the foreground or started in the background (`GAME &`):
- a command that reads the terminal or sets it up runs as under a shell, and its status comes back;
- Ctrl+Z typed while it reads stops the game as a job of the shell, and `fg` lets the command read on;
  a game that leads its session is not stopped, and neither is its command;
- a command that reads the terminal while the game is in the background (started with &, or sent there
  with Ctrl+Z and `bg` while an earlier command ran) stops the game's job, as the shell reports, and
  after `fg` it reads the line typed;
- Ctrl+Z typed after `bg` and `fg`, while the command has not touched the terminal since, stops the
  command with the game, and `fg` continues both;
- Ctrl+C or Ctrl+\\ typed into the terminal ends the command, whatever it started, and the game;
  a command that catches it and goes on to its end lets the game go on, as a shell would;
- a signal sent to the game's process alone does the same.
The game writes the status System.system returned to a file; nothing of the game's may be left.
With `launchers`, the game is started by an interactive shell through a program that stays in its job (a
script, bash -c, make, xargs, timeout, runuser, a pipeline) while its command `sleep 20` runs: the
terminal's Ctrl+C, Ctrl+\\ and Ctrl+Z reach the whole job, as they do when the launcher runs two nested
shells in the game's place (`launchers yardstick` runs them so): Ctrl+C ends the launcher (the shell's $?
is 130), Ctrl+Z stops every process of the job (the shell reports it stopped), and after `fg` Ctrl+C ends it.
A command that catches Ctrl+C or Ctrl+\\ there (a Python program) goes on to its end, and so does the game,
as a shell in its place (bash, which waits to see what its job makes of the signal) goes on: the
launcher itself ends on the signal or goes on as it would with that shell.
Usage: terminal_command_games.py WYFR [launchers [yardstick]]"""
import os
import pty
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

WYFR = sys.argv[1]
READ = 'read x; echo "got $x" > "$ROOT/out"'
BACKGROUND = 'sleep 20 & wait'
SHELL = ["bash", "--norc", "--noprofile", "-i"]
# A program that catches Ctrl+C and Ctrl+\\, says when it is ready for them, and after the first goes on
# for two seconds (longer than a run takes to end on a signal), then ends writing which it was to $ROOT/out
CATCHER = """import os, signal, time
got = []
for s in (signal.SIGINT, signal.SIGQUIT):
    signal.signal(s, lambda n, f: got.append(n))
open(os.environ["ROOT"] + "/ready", "w").close()
while not got:
    time.sleep(0.02)
time.sleep(2)
with open(os.environ["ROOT"] + "/out", "w") as f:
    f.write("caught %d" % got[0])
"""
CATCH = 'exec python3 "$ROOT/catch.py"'

# name, how the game runs (leading its session, or a job of an interactive shell started in the
# foreground or with &), its commands (the status of the last one is recorded), the steps (a text waits
# for the state of that name, bytes are typed), the signal then sent to the game's process, the status
# the game records and what the command writes ("ready" waits for the catching command)
CASES = [
    ("read", "session", [READ], ["terminal", b"hello\r"], None, "0", "got hello"),
    ("stty", "session", ['stty -echo; stty echo; echo set > "$ROOT/out"'], [], None, "0", "set"),
    ("ctrl_z_then_read", "session", [READ], ["terminal", b"\x1a", b"hello\r"], None, "0", "got hello"),
    ("ctrl_z_fg_then_read", "shell", [READ], ["terminal", b"\x1a", "stopped", b"fg\r", "terminal", b"hello\r"],
     None, "0", "got hello"),
    ("background_fg_then_read", "shell &", [READ],
     ["reading stopped", b"jobs\r", "reported", b"fg\r", "terminal", b"hello\r"], None, "0", "got hello"),
    ("ctrl_z_bg_then_read", "shell", ["sleep 5", READ],
     ["sleep", b"\x1a", "stopped", b"bg\r", "reading stopped", b"jobs\r", "reported", b"fg\r", "terminal",
      b"hello\r"],
     None, "0", "got hello"),
    ("ctrl_z_bg_fg_ctrl_z", "shell", ["sleep 20"],
     ["sleep", b"\x1a", "stopped", b"bg\r", "running", b"fg\r", b"\x1a", "job stopped", b"fg\r", "running",
      b"\x03"],
     None, "130", None),
    ("ctrl_c", "session", [BACKGROUND], ["sleep", b"\x03"], None, "130", None),
    ("ctrl_backslash", "session", [BACKGROUND], ["sleep", b"\x1c"], None, "131", None),
    ("ctrl_c_in_shell", "shell", [BACKGROUND], ["sleep", b"\x03"], None, "130", None),
    ("ctrl_c_after_background", "shell &", [READ], ["reading stopped", b"fg\r", "terminal", b"\x03"], None,
     "130", None),
    ("ctrl_c_caught", "session", [CATCH], ["ready", b"\x03"], None, "0", "caught 2"),
    ("ctrl_backslash_caught_in_shell", "shell", [CATCH], ["ready", b"\x1c"], None, "0", "caught 3"),
    ("sigint", "session", [BACKGROUND], ["sleep"], signal.SIGINT, "130", None),
    ("sigquit", "session", [BACKGROUND], ["sleep"], signal.SIGQUIT, "131", None),
    ("sigterm", "session", [BACKGROUND], ["sleep"], signal.SIGTERM, "143", None),
    ("sighup", "session", [BACKGROUND], ["sleep"], signal.SIGHUP, "129", None),
]
failures = []


def pids(*args):
    out = subprocess.run(["pgrep", *args], capture_output=True, text=True).stdout
    return [int(p) for p in out.split()]


def stat(pid):
    """The fields of /proc/PID/stat after the name: state is [0], the terminal's foreground group [5]."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()
    except OSError:
        return None


def alive(pid):
    fields = stat(pid)
    return fields is not None and fields[0] != "Z"


def poll(condition, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if condition():
            return True
        time.sleep(0.02)
    return condition()


def job(top):
    """The processes of the session but its shell."""
    return [p for p in pids("-s", str(os.getsid(top))) if p != top]


def job_stopped(top):
    states = [state for state in ((stat(p) or ["Z"])[0] for p in job(top)) if state != "Z"]
    return len(states) > 1 and all(state == "T" for state in states)


def reached(game, state):
    if state == "stopped":
        return (stat(game) or ["?"])[0] == "T"
    if state == "running":
        return (stat(game) or ["?"])[0] != "T"
    if state == "job stopped":
        # the game, its command's shell and the sleep it runs
        fields = stat(game)
        return fields is not None and job_stopped(int(fields[1]))
    if state == "sleep":
        return bool(pids("-s", str(os.getsid(game)), "-x", "sleep"))
    if state == "reading stopped":
        # the game stopped along with a command that started nothing (the one that reads)
        return (stat(game) or ["?"])[0] == "T" and any(
            (stat(sh) or ["?"])[0] == "T" and not pids("-P", str(sh)) for sh in pids("-P", str(game), "-x", "sh"))
    # the command's shell holds the terminal and waits in it
    for sh in pids("-P", str(game), "-x", "sh"):
        fields = stat(sh)
        if fields and fields[0] == "S" and int(fields[5]) == sh:
            return True
    return False


def read(path):
    try:
        with open(path) as f:
            return f.read().strip()
    except OSError:
        return None


def drain(master, output):
    while True:
        try:
            data = os.read(master, 4096)
        except OSError:
            return
        if not data:
            return
        output.append(data)


def make_root(name):
    """The case's folder, with its game folder and the catching command."""
    root = tempfile.mkdtemp(prefix=f"wyfr-{name}-")
    os.makedirs(f"{root}/game")
    with open(f"{root}/catch.py", "w") as f:
        f.write(CATCHER)
    return root


def run(name, how, commands, steps, sig, want_status, want_out):
    in_shell = how != "session"
    root = make_root(name)
    with open(f"{root}/game/startup.vex", "w") as f:
        for command in commands:
            f.write('var s = System.system("%s");\n' % command.replace("\\", "\\\\").replace('"', '\\"'))
        f.write('System.system("echo " + s + " > \\"$ROOT/status\\"");\n')
    argv = [WYFR, f"-datapath={root}/data", f"{root}/game"]
    line = " ".join(f"'{a}'" for a in argv).encode() + (b" &\r" if how == "shell &" else b"\r")
    in_terminal(name, root, SHELL if in_shell else argv, line if in_shell else b"",
                lambda top, master, output: check(name, top, in_shell, root, steps, sig, want_status, want_out,
                                                  master, output))


def in_terminal(name, root, argv, typed, checking):
    """Runs argv (the game, or an interactive shell) in a pseudo-terminal of its own, types what is given,
    and checks the run: checking(top, master, output); then kills what is left of the session and removes
    the case's folder. The terminal's output is shown when the case failed."""
    top, master = pty.fork()
    if top == 0:
        try:
            resource.setrlimit(resource.RLIMIT_CORE, (0, 0))  # sh killed by SIGQUIT
            for typed in (signal.SIGINT, signal.SIGQUIT):  # ignored where the test runs in the background
                signal.signal(typed, signal.SIG_DFL)
            os.environ.update(ROOT=root, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", PS1="$ ",
                              ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0")
            os.execvp(argv[0], argv)
        finally:
            os._exit(127)
    output = []
    reader = threading.Thread(target=drain, args=(master, output), daemon=True)
    reader.start()
    try:
        os.write(master, typed)
        checking(top, master, output)
    finally:
        for pid in pids("-s", str(top)):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        os.waitpid(top, 0)
        os.close(master)
        reader.join(5)
        shutil.rmtree(root, ignore_errors=True)
    if any(f.startswith(name + ":") for f in failures):
        print(f"--- {name}: the terminal showed:\n" + b"".join(output).decode(errors="replace"))


def check(name, top, in_shell, root, steps, sig, want_status, want_out, master, output):
    game = top
    if in_shell:
        if not poll(lambda: pids("-P", str(top)), 60):
            failures.append(f"{name}: the shell did not start the game")
            return
        game = pids("-P", str(top))[0]
    typed = False
    mark = 0
    for step in steps:
        if step == "reported":
            # the shell lists the game's job as stopped, after what was typed last (`jobs`)
            if not poll(lambda: b"Stopped" in b"".join(output)[mark:], 60):
                failures.append(f"{name}: the shell did not report the job stopped")
                return
            typed = False
        elif step == "ready":
            if not poll(lambda: os.path.exists(f"{root}/ready") or not alive(game), 60) or not alive(game):
                failures.append(f"{name}: the command did not get ready")
                return
            typed = False
        elif isinstance(step, str):
            if not poll(lambda: reached(game, step) or not alive(game), 60) or not alive(game):
                failures.append(f"{name}: the game did not reach the state: {step}")
                return
            typed = False
        else:
            if typed:
                time.sleep(0.3)
            mark = len(b"".join(output))
            os.write(master, step)
            typed = True
    if sig:
        os.kill(game, sig)
    # a command that sleeps for 20 s keeps it that long when it is not ended
    if not poll(lambda: not alive(game), 10 if sig or steps and steps[-1] in (b"\x03", b"\x1c") else 60):
        failures.append(f"{name}: the game still runs")
        return
    left = [p for p in pids("-s", str(top)) if p != top and alive(p)]
    if not poll(lambda: not [p for p in left if alive(p)], 2):
        failures.append(f"{name}: left running: {[p for p in left if alive(p)]}")
    got = read(f"{root}/status")
    if got != want_status:
        failures.append(f"{name}: System.system returned {got!r}, not {want_status}")
    if want_out is not None and read(f"{root}/out") != want_out:
        failures.append(f"{name}: the command wrote {read(f'{root}/out')!r}, not {want_out!r}")


# name, the line typed into the shell ({game}: the game's command line, {root}: the case's folder with
# loop.sh, run.sh and a Makefile running it), the key typed while the command runs, and what follows: the
# status the shell reports for the line, or "stopped" (then `fg` and Ctrl+C, status 130); and the command:
# `sleep 20`, or the catching one (the game then goes on to write the status it returned, 0, to
# $ROOT/after, and ends), "catch"
LAUNCHED = [
    ("loop_ctrl_c", "sh {root}/loop.sh", b"\x03", "130", "sleep"),
    ("bash_c_ctrl_c", 'bash -c "{game}; echo after"', b"\x03", "130", "sleep"),
    ("make_ctrl_c", "make -s -f {root}/Makefile", b"\x03", "130", "sleep"),
    ("xargs_ctrl_c", "xargs -a /dev/null {game}", b"\x03", "130", "sleep"),
    ("pipeline_ctrl_c", "{game} | cat", b"\x03", "130", "sleep"),
    ("dash_c_ctrl_backslash", 'dash -c "{game}; echo after"', b"\x1c", "131", "sleep"),
    ("script_ctrl_z", "sh {root}/run.sh", b"\x1a", "stopped", "sleep"),
    ("timeout_foreground_ctrl_z", "timeout --foreground 100 {game}", b"\x1a", "stopped", "sleep"),
    ("timeout_ctrl_z", "timeout 100 {game}", b"\x1a", "stopped", "sleep"),
    ("runuser_ctrl_z", "runuser -u root -- {game}", b"\x1a", "stopped", "sleep"),
    ("make_ctrl_z", "make -s -f {root}/Makefile", b"\x1a", "stopped", "sleep"),
    ("xargs_ctrl_z", "xargs -a /dev/null {game}", b"\x1a", "stopped", "sleep"),
    ("pipeline_ctrl_z", "{game} | cat", b"\x1a", "stopped", "sleep"),
    ("script_caught_ctrl_c", "sh {root}/run.sh", b"\x03", "130", "catch"),
    ("bash_c_caught_ctrl_c", 'bash -c "{game}; echo after"', b"\x03", "0", "catch"),
    ("make_caught_ctrl_c", "make -s -f {root}/Makefile", b"\x03", "130", "catch"),
    ("pipeline_caught_ctrl_c", "{game} | cat", b"\x03", "130", "catch"),
    ("dash_c_caught_ctrl_backslash", 'dash -c "{game}; echo after"', b"\x1c", "131", "catch"),
]


def launched(name, line, key, want, command, yardstick):
    if line.startswith("runuser") and os.geteuid() != 0:
        print(f"{name}: skipped (runuser needs root)")
        return
    root = make_root(name)
    game = f"{WYFR} -datapath={root}/data {root}/game"
    files = {"game/startup.vex": 'System.system("sleep 20");\nSystem.terminate(0);\n'}
    if command == "catch":
        files["game/startup.vex"] = ('var r = System.system("%s");\n' % CATCH.replace('"', '\\"') +
                                     'System.system("echo after=" + r + " > \\"$ROOT/after\\"");\n'
                                     'System.terminate(0);\n')
    if yardstick:
        game = f"{root}/yardstick"
        files["yardstick"] = "#!/bin/sh\nsh -c 'sleep 20'\n"
        if command == "catch":
            files["yardstick"] = f'#!/bin/bash\nsh -c \'{CATCH}\'\necho "after=$?" > "$ROOT/after"\n'
    files.update({"loop.sh": f"while :; do {game}; done\n", "run.sh": f"{game}\n", "Makefile": f"all:\n\t{game}\n"})
    for file, text in files.items():
        with open(f"{root}/{file}", "w") as f:
            f.write(text)
        os.chmod(f"{root}/{file}", 0o755)
    in_terminal(name, root, SHELL, line.format(game=game, root=root).encode() + b"\r",
                lambda top, master, output: check_launched(name, top, key, want, command, root, master, output))


def check_launched(name, top, key, want, command, root, master, output):
    def shown_after(mark, text):
        return poll(lambda: text in b"".join(output)[mark:], 60)

    def sleeping():
        return pids("-s", str(os.getsid(top)), "-x", "sleep")

    if not poll(sleeping if command == "sleep" else lambda: os.path.exists(f"{root}/ready"), 60):
        failures.append(f"{name}: the command did not start")
        return
    time.sleep(0.3)
    os.write(master, key)
    if want == "stopped":
        if not poll(lambda: job_stopped(top), 10):
            failures.append(f"{name}: running on: "
                            f"{[p for p in job(top) if (stat(p) or ['?'])[0] not in 'TZ']}")
            return
        mark = len(b"".join(output))
        os.write(master, b"jobs\r")
        if not shown_after(mark, b"Stopped"):
            failures.append(f"{name}: the shell did not report the job stopped")
            return
        os.write(master, b"fg\r")
        if not poll(lambda: sleeping() and not [p for p in job(top) if (stat(p) or ["?"])[0] == "T"], 10):
            failures.append(f"{name}: not continued by fg")
            return
        time.sleep(0.3)
        os.write(master, b"\x03")
        want = "130"
    # the command sleeps for 20 s; a loop would start the game again
    if not poll(lambda: not [p for p in job(top) if alive(p)], 10):
        failures.append(f"{name}: left running: {[p for p in job(top) if alive(p)]}")
        return
    mark = len(b"".join(output))
    os.write(master, b'echo "status=$?"\r')
    status = lambda: re.search(rb"status=(\d+)", b"".join(output)[mark:])
    if not poll(status, 60):
        failures.append(f"{name}: the shell did not answer")
        return
    got = status().group(1).decode()
    if got != want:
        failures.append(f"{name}: the launcher's status is {got}, not {want}")
    if command == "catch":
        signal_typed = {b"\x03": signal.SIGINT, b"\x1c": signal.SIGQUIT}[key]
        for file, text in (("out", f"caught {signal_typed:d}"), ("after", "after=0")):
            if read(f"{root}/{file}") != text:
                failures.append(f"{name}: {file} holds {read(f'{root}/{file}')!r}, not {text!r}")


if sys.argv[2:3] == ["launchers"]:
    for case in LAUNCHED:
        launched(*case, yardstick=sys.argv[3:4] == ["yardstick"])
else:
    for case in CASES:
        run(*case)
for failure in failures:
    print("FAIL: " + failure)
if not failures:
    print("terminal command games: all passed")
sys.exit(1 if failures else 0)
