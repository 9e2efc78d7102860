#!/usr/bin/env bash
# The examples of the author's documentation run as they stand: every ```vex block of docs/*.md becomes
# a storage of one game (with the files the pages show as blocks named after them, such as
# "```scenario prologue.txt"; C sources are built into plug-ins), whose startup script runs them in turn
# (Scripts.execStorage); wyfr then goes on for a moment, so that timers and events of the examples fire,
# and ends. Each example must run without an error, the run must end with status 0, and every
# "// log: TEXT" comment of an example must be a line of the log that the example itself wrote: one
# logged while it ran, or after every example had run (by its timers and events); a line of another
# example does not count. Every "// stdout: TEXT" comment must be a line of wyfr's standard output.
# Usage: examples.sh WYFR DOCS_FOLDER
set -u
. "$(dirname "$0")/../support/console_log.sh"
wyfr=$1
docs=$2
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
mkdir -p "$root/game" "$root/data"

# examples/PAGE-N.vex, the list of them, and the expected log lines ("NAME<TAB>TEXT")
python3 - "$docs" "$root/game" <<'PY'
import glob, os, re, sys
docs, game = sys.argv[1:3]
os.makedirs(os.path.join(game, "examples"))
names, expected, said = [], [], []
for page in sorted(glob.glob(os.path.join(docs, "*.md"))):
    base = os.path.splitext(os.path.basename(page))[0]
    text = open(page, encoding="utf-8").read()
    # a block whose info string names a file after its language ("```scenario prologue.txt") is that
    # file of the game, which the examples use
    for name, body in re.findall(r"^```\w+ ([\w./-]+)\n(.*?)^```$", text, re.S | re.M):
        open(os.path.join(game, name), "w", encoding="utf-8").write(body)
    blocks = re.findall(r"^```vex\n(.*?)^```$", text, re.S | re.M)
    for n, block in enumerate(blocks, 1):
        name = f"examples/{base}-{n}.vex"
        open(os.path.join(game, name), "w", encoding="utf-8").write(block)
        names.append(name)
        expected += [f"{name}\t{m}" for m in re.findall(r"// log: (.*)$", block, re.M)]
        said += [f"{name}\t{m}" for m in re.findall(r"// stdout: (.*)$", block, re.M)]
open(os.path.join(game, "examples.txt"), "w").write("\n".join(names) + "\n")
# the sound the sound page plays: 0.3 s of a 440 Hz tone, 16-bit mono
import math, struct, wave
with wave.open(os.path.join(game, "tone.wav"), "wb") as w:
    w.setnchannels(1)
    w.setsampwidth(2)
    w.setframerate(22050)
    w.writeframes(b"".join(struct.pack("<h", int(8000 * math.sin(i * 440 * 2 * math.pi / 22050)))
                           for i in range(6615)))
open(os.path.join(game, "..", "expected"), "w").write("\n".join(expected) + "\n")
open(os.path.join(game, "..", "said"), "w").write("\n".join(said) + "\n")
PY
# plug-ins the pages show in C are built from the plug-in header alone
for source in "$root"/game/*.c; do
  [ -e "$source" ] || continue
  cc -std=c11 -shared -fPIC -fvisibility=hidden -I "$docs/../include" -o "${source%.c}.qpm" "$source" ||
    { echo "$(basename "$source") does not build"; exit 1; }
done
cat > "$root/game/startup.vex" <<'VEX'
System.exitOnNoWindowStartup = false;
var exampleNames = [].load("examples.txt");
for (var i = 0; i < exampleNames.count; i++)
{
    Debug.message("example starts: " + exampleNames[i]);
    try { Scripts.execStorage(exampleNames[i]); Debug.message("example ran: " + exampleNames[i]); }
    catch (e) { Debug.message("example failed: " + exampleNames[i] + ": " + e.message); }
}
Debug.message("every example ran");
var exampleStop = new Timer(function() { System.terminate(); }, "");
exampleStop.interval = 2000;
exampleStop.enabled = true;
VEX

"$wyfr" -datapath="$root/data" -forcelog=yes "$root/game" > "$root/out" 2> "$root/err"
status=$?
console_lines "$root/data" "$root/lines"
fails=0
fail() { echo "$1"; fails=$((fails + 1)); }
[ "$status" = 0 ] || fail "wyfr ended with status $status: $(cat "$root/err")"
grep "^example failed: " "$root/lines" && fails=$((fails + 1))
while read -r name; do
  grep -qxF "example ran: $name" "$root/lines" || fail "$name did not run to its end"
done < "$root/game/examples.txt"
# wrote NAME TEXT: the example logged the line while it ran, or after every example had run
wrote() {
  NAME=$1 TEXT=$2 awk '
    $0 == "example starts: " ENVIRON["NAME"] { inside = 1; next }
    $0 == "example ran: " ENVIRON["NAME"] || index($0, "example failed: " ENVIRON["NAME"] ": ") == 1 { inside = 0 }
    $0 == "every example ran" { later = 1 }
    (inside || later) && $0 == ENVIRON["TEXT"] { found = 1; exit }
    END { exit !found }' "$root/lines"
}
while IFS=$'\t' read -r name text; do
  [ -n "$name" ] && ! wrote "$name" "$text" && fail "$name: the log has no line \"$text\" of it"
done < "$root/expected"
while IFS=$'\t' read -r name text; do
  [ -n "$name" ] && ! grep -qxF -- "$text" "$root/out" && fail "$name: standard output has no line \"$text\""
done < "$root/said"
if [ "$fails" != 0 ]; then
  echo "--- log"; cat "$root/lines"
  echo "--- standard output"; cat "$root/out"
  exit 1
fi
echo "documentation examples: $(wc -l < "$root/game/examples.txt") ran"
