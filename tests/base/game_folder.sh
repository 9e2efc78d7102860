#!/usr/bin/env bash
# Game-folder runs of wyfr: a temporary project folder with a startup.vex, the lines wyfr logs (the log
# file in the data folder), what it writes to standard error and its exit status.
# Usage: game_folder.sh WYFR [WYFR_RELEASE [CHOOSER_STUB_MODULE [QB8_WRITER]]]
set -u
. "$(dirname "$0")/../support/console_log.sh"
wyfr=$1
release=${2:-}
chooser=${3:-}
writer=${4:-}
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fails=0
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy

fail() { echo "$1"; fails=$((fails + 1)); }

# start NAME SCRIPT [ARGS...]: makes the case's folders (SCRIPT "-": no startup.vex) and runs wyfr (EXE overrides the executable;
# without GAME=no the game folder is the last argument). Sets $got to the exit status.
start() {
  local name=$1 script=$2
  shift 2
  mkdir -p "$root/$name/game" "$root/$name/data"
  if [ "$script" != "-" ]; then printf '%s' "$script" > "$root/$name/game/startup.vex"; fi
  local game=("$root/$name/game")
  [ "${GAME:-yes}" = no ] && game=()
  "${EXE:-$wyfr}" -datapath="$root/$name/data" -forcelog=yes "$@" "${game[@]}" \
    2> "$root/$name/err" > "$root/$name/out"
  got=$?
  console_lines "$root/$name/data" "$root/$name/lines"
}

# expect NAME STATUS LINE...: the status, then the lines in this order ("~" starts an extended regular
# expression for the whole line).
expect() {
  local name=$1 want=$2
  shift 2
  if [ "$got" != "$want" ]; then
    fail "$name: exit status $got, expected $want"; cat "$root/$name/err"; return
  fi
  local at=0 line n
  for line in "$@"; do
    if [ "${line:0:1}" = "~" ]; then
      n=$(tail -n +$((at + 1)) "$root/$name/lines" | grep -nEx -m1 -- "${line:1}" | cut -d: -f1)
    else
      n=$(tail -n +$((at + 1)) "$root/$name/lines" | grep -nFx -m1 -- "$line" | cut -d: -f1)
    fi
    if [ -z "$n" ]; then
      fail "$name: missing (in order) \"$line\""; cat "$root/$name/lines"; return
    fi
    at=$((at + n))
  done
}

# absent LINE NAME: the line must not appear in the log.
absent() {
  if grep -qF -- "$1" "$root/$2/lines" 2>/dev/null; then fail "$2: unexpected \"$1\""; fi
}

# A game runs: the start-up lines in order, the script's lines, its end. The processors are probed in
# the order of those the process may use: the first line names the lowest of them.
first_cpu=$(python3 -c 'import os; print(min(os.sched_getaffinity(0)))')
start ok 'Debug.message("one"); Debug.message("two", 2);'
expect ok 0 \
  "~\(info\) Loading executable embedded options succeeded\." \
  "~\(info\) Loading configuration file \".*/wyfr\.cf\" failed \(ignoring\) : file not found\." \
  "~\(info\) Loading configuration file \".*/ok/data/wyfr\.cfu\" failed \(ignoring\) : file not found\." \
  "~\(info\) Data path : file://\..*/ok/data/" \
  "~Program started on .* \(Linux\)" \
  "~\(info\) Total physical memory : [0-9]+" \
  "~\(info\) Selected project directory : file://\..*/ok/game/" \
  "~\(info\) CPU #$first_cpu : .*" \
  "~\(info\) finally detected CPU features : .*" \
  "~\(info\) Specified option\(s\) \(earlier item has more priority\) : -datapath=.*/ok/data -forcelog=yes" \
  "(info) Loading startup script : startup.vex" "one" "two, 2" "(info) Startup script ended."
[ -s "$root/ok/err" ] && fail "ok: standard error is not empty (the console is closed)"

# The console copies the log to standard error once it is opened.
start console 'Debug.console.visible = true; Debug.message("shown");'
expect console 0 "shown"
grep -q "Program started on" "$root/console/err" && grep -q "shown" "$root/console/err" ||
  fail "console: the opened console did not show the lines"

# A failing startup script is reported (a box on standard error when headless) and ends the run with 1.
start throws $'Debug.message("before");\nthrow new Exception("broken");\nDebug.message("after");'
expect throws 1 "(info) Loading startup script : startup.vex" "before"
absent "(info) Startup script ended." throws
absent "after" throws
grep -q "^wyfr: " "$root/throws/err" && grep -q "broken" "$root/throws/err" || fail "throws: no message box line"

start syntax 'var = ;'
expect syntax 1 "(info) Loading startup script : startup.vex"
absent "(info) Startup script ended." syntax

# An error with a script position names the storage and the line: the compile error's console line, the
# report in the log and the message box (standard error when headless). The startup script runs sub.vex,
# whose third line does not compile; a run-time error arises in a function the trace does not name.
while IFS='|' read -r name script where; do
  mkdir -p "$root/$name/game"
  printf 'var fine = 1;\n\nvar = ;\n' > "$root/$name/game/sub.vex"
  start "$name" "$(printf '%b' "$script")"
  expect "$name" 1 "(info) Loading startup script : startup.vex" "スクリプトで例外が発生しました" "~.* at $where"
  grep -qE "^(wyfr: )?.* at $where\$" "$root/$name/err" || fail "$name: the message box does not name \"$where\""
done <<'CASES'
compiled|Debug.message("a");\n\nvar = ;|startup\.vex line 3
stored|Debug.message("a");\nScripts.execStorage("sub.vex");|sub\.vex line 3
running|function g() { return int %[]; }\nfunction f() { return g(); }\nf();|startup\.vex line 1
CASES
expect compiled 1 "文法エラーです(syntax error) at startup.vex line 3" "スクリプトで例外が発生しました"

start missing -
expect missing 1 "(info) Loading startup script : startup.vex"
grep -q "startup.vex" "$root/missing/err" || fail "missing: the storage is not named"

# A broken byte-code image is reported like any script error.
mkdir -p "$root/bytecode/game"
printf 'VEX2100\0\x40\0\0\0garbage that is no image' > "$root/bytecode/game/startup.vex"
start bytecode -
expect bytecode 1 "(info) Loading startup script : startup.vex"
absent "(info) Startup script ended." bytecode
grep -q "^wyfr: " "$root/bytecode/err" || fail "bytecode: no message box line"

# The switches that end start-up.
GAME=no start printdatapath '' -printdatapath -userconf
expect printdatapath 0
[ "$(cat "$root/printdatapath/out")" = "$root/printdatapath/data/" ] || fail "printdatapath: $(cat "$root/printdatapath/out")"
# -printdatapath only prints: the data folder is not made.
out=$("$wyfr" -printdatapath -datapath="$root/pdonly/data" 2>&1)
[ "$out" = "$root/pdonly/data/" ] || fail "pdonly: printed \"$out\""
[ -e "$root/pdonly/data" ] && fail "pdonly: the data folder was made"
# A standard output that takes nothing (a full device): said on standard error, and the run has failed.
if [ -c /dev/full ]; then
  "$wyfr" -printdatapath -datapath="$root/pdfull/data" > /dev/full 2> "$root/pdfull.err"
  got=$?
  [ "$got" = 1 ] || fail "pdfull: exit status $got with a full standard output, expected 1"
  grep -q '^wyfr: cannot write standard output' "$root/pdfull.err" || fail "pdfull: standard error was: $(cat "$root/pdfull.err")"
fi
# A data folder that cannot be used (a file of that name, a folder that cannot be made) ends start-up
# with an error on standard error and status 1, before the script runs.
mkdir -p "$root/badpath/game"
printf 'Debug.message("never");' > "$root/badpath/game/startup.vex"
: > "$root/badpath/file"
for data in "$root/badpath/file" "$root/badpath/file/sub"; do
  "$wyfr" -datapath="$data" "$root/badpath/game" > /dev/null 2> "$root/badpath/err"
  got=$?
  [ "$got" = 1 ] || fail "badpath $data: exit status $got, expected 1"
  grep -qF "wyfr: Cannot use the data folder: $data/" "$root/badpath/err" || fail "badpath $data: $(cat "$root/badpath/err")"
  [ -f "$root/badpath/file" ] || fail "badpath $data: the file was replaced"
done
rm -rf "$root/userconf/data"
GAME=no start userconf '' -userconf
expect userconf 0
[ -d "$root/userconf/data" ] || fail "userconf: no data folder"
start about 'Debug.message("never");' -about
expect about 0 "~\(info\) finally detected CPU features : .*" "~\(info\) CPU clock \(roughly\) : [0-9]+MHz"
absent "never" about
grep -q "VEX2" "$root/about/out" || fail "about: no version text"

# "-nosel": nothing runs and the controller would wait for the developer: the run ends at once.
start nosel 'Debug.message("never");' -nosel
expect nosel 0 "~\(info\) Specified option\(s\).*"
absent "never" nosel
absent "(info) Selected project directory" nosel

start inmm '' -inmm=yes
expect inmm 0 "(info) -inmm=yes ignored: not supported on this platform."
start inmm2 '' -_inmm=no -inmm=yes
expect inmm2 0
absent "ignored: not supported" inmm2

# "-arcdelim" changes the archive delimiter.
start arcdelim 'Debug.message("D:" + Storages.extractStorageName("a.qb8#b>c"));' -arcdelim='#!'
expect arcdelim 0 "D:b>c"

# The message map runs beside the executable before anything else; its error ends the run (status 1).
mkdir -p "$root/mm/bin"
cp "$wyfr" "$root/mm/bin/wyfr"
printf 'Debug.message("message map ran");' > "$root/mm/bin/msgmap.vex"
EXE="$root/mm/bin/wyfr" start mm 'Debug.message("game");'
expect mm 0 "~Program started on .*" "message map ran" "~\(info\) Specified option\(s\).*" "game"
printf 'throw new Exception("map broken");' > "$root/mm/bin/msgmap.vex"
EXE="$root/mm/bin/wyfr" start mmbroken 'Debug.message("game");'
expect mmbroken 1
grep -q "map broken" "$root/mmbroken/err" || fail "mmbroken: no message box"
absent "game" mmbroken
# a security block patched to disablemsgmap(1) skips it
python3 - "$root/mm/bin/wyfr" <<'PY'
import sys
p = sys.argv[1]
b = open(p, 'rb').read()
old = b"disablemsgmap(0):"
assert b.count(old) == 1, b.count(old)
open(p, 'wb').write(b.replace(old, b"disablemsgmap(1):"))
PY
EXE="$root/mm/bin/wyfr" start mmoff 'Debug.message("game");'
expect mmoff 0 "game"

# The release security: folders are ignored; nothing found ends the run quietly.
if [ -n "$release" ]; then
  EXE="$release" start release 'Debug.message("never");'
  expect release 0
  absent "never" release
  [ -s "$root/release/err" ] && fail "release: said something: $(cat "$root/release/err")"
fi

# The termination code a script sets is the exit status.
start terminate 'System.terminate(3); Debug.message("after the request");'
expect terminate 3 "after the request" "(info) Startup script ended."

# SIGTERM ends a running loop in order (the log folder sees the run's end), and the run ends as the
# signal ends any program.
mkdir -p "$root/sigterm/game" "$root/sigterm/data"
printf 'System.exitOnNoWindowStartup = false; Debug.message("running");' > "$root/sigterm/game/startup.vex"
"$wyfr" -datapath="$root/sigterm/data" -forcelog=yes "$root/sigterm/game" \
  2> "$root/sigterm/err" > /dev/null &
pid=$!
for _ in $(seq 1 240); do
  console_lines "$root/sigterm/data" "$root/sigterm/lines"
  grep -qx "running" "$root/sigterm/lines" && break
  sleep 0.25
done
kill -TERM "$pid"
wait "$pid"
got=$?
expect sigterm 143 "running"

# The release security with a game archive appended to the executable: the archive runs, a folder named
# on the command line is ignored; "patch.qb8" beside the executable comes first.
if [ -n "$release" ] && [ -n "$writer" ]; then
  mkdir -p "$root/rel/bin"
  # archive OUT TEXT [PREFIX]: an archive whose startup.vex logs "from TEXT" (after the PREFIX file's bytes)
  archive() {
    local prefix=""
    [ -n "${3:-}" ] && prefix="\"prefix_file\": \"$3\", \"align\": 16,"
    printf '{%s "out": "%s", "members": [{"name": "startup.vex", "text": "Debug.message(\\"from %s\\");"}]}' \
      "$prefix" "$1" "$2" | python3 "$writer" - > /dev/null || fail "rel: $1 was not written"
  }
  archive "$root/rel/bin/game" appended "$release"
  chmod +x "$root/rel/bin/game"
  archive "$root/rel/patch.qb8" patch
  EXE="$root/rel/bin/game" start relappended 'Debug.message("from the folder");'
  expect relappended 0 "~\(info\) Selected project directory : file://\..*/rel/bin/game>" "from appended"
  absent "from the folder" relappended
  mv "$root/rel/patch.qb8" "$root/rel/bin/patch.qb8"
  EXE="$root/rel/bin/game" start relpatch 'Debug.message("from the folder");'
  expect relpatch 0 "~\(info\) Selected project directory : file://\..*/rel/bin/patch\.qb8>" "from patch"
fi

# Without a name and nothing beside the executable, the chooser module (tools/ beside it) is asked.
mkdir -p "$root/ch/bin"
cp "$wyfr" "$root/ch/bin/wyfr"
GAME=no EXE="$root/ch/bin/wyfr" start nochooser 'Debug.message("never");'
expect nochooser 1
grep -qFx "wyfr: フォルダ選択に必要な wydevui.so が見つかりません" "$root/nochooser/err" ||
  fail "nochooser: no message box naming the module looked for: $(cat "$root/nochooser/err")"
if [ -n "$chooser" ]; then
  mkdir -p "$root/ch/bin/tools"
  cp "$chooser" "$root/ch/bin/tools/wydevui.so"
  WYDEVUI_STUB_RESULT=1 WYDEVUI_STUB_NAME="$root/chosen/game" GAME=no EXE="$root/ch/bin/wyfr" \
    start chosen 'Debug.message("chosen game");'
  expect chosen 0 "~\(info\) Selected project directory : file://\..*/chosen/game/" "chosen game"
  WYDEVUI_STUB_RESULT=2 GAME=no EXE="$root/ch/bin/wyfr" start cancelled 'Debug.message("never");'
  expect cancelled 0
  absent "never" cancelled
  [ -s "$root/cancelled/err" ] && fail "cancelled: said something: $(cat "$root/cancelled/err")"
  WYDEVUI_STUB_VERSION=0x10003 GAME=no EXE="$root/ch/bin/wyfr" start oldchooser 'Debug.message("never");'
  expect oldchooser 1
  grep -qFx "wyfr: wydevui.so が異常か、対応できないバージョンです" "$root/oldchooser/err" ||
    fail "oldchooser: no message box naming the module: $(cat "$root/oldchooser/err")"
fi

[ "$fails" = 0 ] && echo "game folders: all passed"
exit "$fails"
