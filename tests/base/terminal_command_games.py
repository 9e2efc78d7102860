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
- Ctrl+C or Ctrl+\\ typed into the terminal ends the command, whatever it started, and the game;
- a signal sent to the game's process alone does the same.
The game writes the status System.system returned to a file; nothing of the game's may be left.
Usage: terminal_command_games.py WYFR"""
import os
import pty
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

# name, how the game runs (leading its session, or a job of an interactive shell started in the
# foreground or with &), its commands (the status of the last one is recorded), the steps (a text waits
# for the state of that name, bytes are typed), the signal then sent to the game's process, the status
# the game records and what the command writes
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
    ("ctrl_c", "session", [BACKGROUND], ["sleep", b"\x03"], None, "130", None),
    ("ctrl_backslash", "session", [BACKGROUND], ["sleep", b"\x1c"], None, "131", None),
    ("ctrl_c_in_shell", "shell", [BACKGROUND], ["sleep", b"\x03"], None, "130", None),
    ("ctrl_c_after_background", "shell &", [READ], ["reading stopped", b"fg\r", "terminal", b"\x03"], None,
     "130", None),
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


def reached(game, state):
    if state == "stopped":
        return (stat(game) or ["?"])[0] == "T"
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


def run(name, how, commands, steps, sig, want_status, want_out):
    in_shell = how != "session"
    root = tempfile.mkdtemp(prefix=f"wyfr-{name}-")
    os.makedirs(f"{root}/game")
    with open(f"{root}/game/startup.vex", "w") as f:
        for command in commands:
            f.write('var s = System.system("%s");\n' % command.replace("\\", "\\\\").replace('"', '\\"'))
        f.write('System.system("echo " + s + " > \\"$ROOT/status\\"");\n')
    argv = [WYFR, f"-datapath={root}/data", f"{root}/game"]
    top, master = pty.fork()
    if top == 0:
        try:
            resource.setrlimit(resource.RLIMIT_CORE, (0, 0))  # sh killed by SIGQUIT
            os.environ.update(ROOT=root, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", PS1="$ ",
                              ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0")
            if in_shell:
                os.execvp("bash", ["bash", "--norc", "--noprofile", "-i"])
            os.execv(WYFR, argv)
        finally:
            os._exit(127)
    output = []
    reader = threading.Thread(target=drain, args=(master, output), daemon=True)
    reader.start()
    try:
        if in_shell:
            os.write(master, " ".join(f"'{a}'" for a in argv).encode() + (b" &\r" if how == "shell &" else b"\r"))
        check(name, top, in_shell, root, steps, sig, want_status, want_out, master, output)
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


for case in CASES:
    run(*case)
for failure in failures:
    print("FAIL: " + failure)
if not failures:
    print("terminal command games: all passed")
sys.exit(1 if failures else 0)
