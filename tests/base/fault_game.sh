#!/usr/bin/env bash
# A game whose script faults the processor (System.nullpo, inside try): the run ends with 128 + SIGSEGV,
# the data folder gets one fault record (owner-only) and the log the readable report; under gdb the
# record's RIP is the one the debugger stops at, and the report starts the log file as any error does. Usage: fault_game.sh WYFR
set -u
wyfr=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
# the sanitizer's own fault handlers stay out of the way of the program's
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0"
. "$(dirname "$0")/../support/console_log.sh"
fails=0
fail() { echo "$*"; fails=$((fails + 1)); }
field() { od -An -t "u$3" -j "$2" -N "$3" "$1" | tr -d ' '; }

mkdir -p "$root/game"
cat > "$root/game/startup.vex" <<'VEX'
Debug.message("before");
System.assignMessage("NYXHardwareExceptionRaised", "A processor fault");
try { System.nullpo(); } catch (e) { Debug.message("caught"); }
Debug.message("after");
VEX

timeout 60 "$wyfr" -datapath="$root/data" -forcelog=yes "$root/game" > "$root/out" 2> "$root/err"
got=$?
[ "$got" = 139 ] || fail "exit status $got, expected 139"
record="$root/data/hwexcept.log"
if [ ! -f "$record" ]; then
  fail "no hwexcept.log"
else
  [ "$(stat -c %s "$record")" = 4408 ] || fail "record size $(stat -c %s "$record")"
  [ "$(stat -c %a "$record")" = 600 ] || fail "record mode $(stat -c %a "$record")"
  [ "$(field "$record" 160 4)" = 11 ] || fail "kind $(field "$record" 160 4)"
  [ "$(field "$record" 164 4)" = 1 ] || fail "access kind $(field "$record" 164 4)"
  [ "$(field "$record" 184 8)" = 0 ] || fail "address $(field "$record" 184 8)"
  head -c 128 "$record" | grep -q "^----------------THIS IS A HARDWARE EXCEPTION LOG FILE" || fail "record banner"
fi
console_lines "$root/data" "$root/lines"
for want in "A processor fault" "Exception : Access Violation(write access to 0x0000000000000000)  at  RIP = 0x" \
            "Integer Registers : RAX:0x" "R8-R15 : R8:0x" "XMM 15 : [" "Codes at RIP : 0x" "Call Trace :"; do
  grep -qF -- "$want" "$root/lines" || fail "log lacks \"$want\""
done
grep -qFx "before" "$root/lines" || fail "log lacks \"before\""
grep -qE "^(caught|after)$" "$root/lines" && fail "the script went on after the fault"
grep -qF "Exception : Access Violation(write access to 0x0000000000000000)" "$root/err" || fail "standard error lacks the report"

# under the debugger: the record's RIP is where gdb stops on the fault
if command -v gdb > /dev/null; then
  rm -rf "$root/data"
  timeout 120 gdb -nx -batch -ex run -ex 'printf "STOPPED AT %lu\n", $pc' -ex continue \
    --args "$wyfr" -datapath="$root/data" "$root/game" > "$root/gdb" 2>&1
  pc=$(sed -n 's/^STOPPED AT \([0-9]*\)$/\1/p' "$root/gdb")
  if [ -z "$pc" ]; then
    echo "gdb could not run the game here: RIP check skipped"
  elif [ ! -f "$root/data/hwexcept.log" ]; then
    fail "no record under gdb"
  else
    [ "$(field "$root/data/hwexcept.log" 168 8)" = "$pc" ] || fail "RIP $(field "$root/data/hwexcept.log" 168 8), gdb $pc"
    # no file logging was asked for: the report starts the log file, as an error does
    iconv -f UTF-16LE -t UTF-8 "$root/data/wyfr.console.log" | grep -qF "Exception : Access Violation(write" ||
      fail "the log file lacks the report when file logging was not on"
  fi
fi

[ "$fails" = 0 ] && echo "fault game: all passed"
exit "$fails"
