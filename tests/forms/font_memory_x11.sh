#!/usr/bin/env bash
# The forms' font where memory runs short: the console shown under an allocation limit (of the address
# sanitizer's allocator on the checked build, where an address-space limit cannot be set; prlimit --as
# elsewhere) draws with the small built-in font, says so in the log, and the game ends as it asks, never
# at an assertion or an abort. Without a limit the font loads and nothing is said. Skipped (with a note)
# without Xvfb.
# Usage: font_memory_x11.sh WYFR
set -u
. "$(dirname "$0")/../support/xvfb.sh"
skip_without Xvfb
wyfr=$1
clean_on_exit
start_game_display "$root"
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }
. "$(dirname "$0")/../support/console_log.sh"

mkdir -p "$root/game" "$root/probe"
printf 'System.terminate(0);\n' > "$root/probe/startup.vex"
cat > "$root/game/startup.vex" << 'EOF'
System.exitOnNoWindowStartup = false;
Debug.console.visible = true;
Debug.message("shown");
var timer = new Timer(function() { System.terminate(0); }, "");
timer.interval = 300;
timer.enabled = true;
EOF
warning='Warning: the forms'"'"' font .* cannot be loaded \(Cannot allocate memory\); the forms draw with a small built-in font without Japanese glyphs'

# ended NAME: the run ended as the game asked, after showing the console, without a report
ended() {
  [ "$got" = 0 ] || { fail "$1: status $got: $(head -c 1500 "$root/$1.out")"; return 1; }
  grep -qx shown "$root/$1.lines" || { fail "$1: the console was not shown"; cat "$root/$1.lines"; return 1; }
  ! grep -qE 'Assertion|ERROR: [A-Za-z]*Sanitizer|runtime error' "$root/$1.out" || { fail "$1: $(head -c 1500 "$root/$1.out")"; return 1; }
}

run_logged plain env
ended plain && grep -qE "$warning" "$root/plain.lines" && fail "plain: the font was refused without a limit"

# address space: a build with the sanitizers cannot start under such limits at all; there, the sanitizer's
# allocator answers a large allocation with nothing, as a process short of memory would
bash -c 'ulimit -v 1000000 && exec "$@"' sh "$wyfr" -datapath="$root/probe" "$root/probe" > /dev/null 2>&1 &
if wait $! 2> /dev/null; then
  for mb in 100 200 256; do
    run_logged "as$mb" prlimit --as=$((mb << 20)) --
    ended "as$mb"
  done
else
  run_logged sanitized env ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}allocator_may_return_null=1:max_allocation_size_mb=8"
  ended sanitized && { grep -qE "$warning" "$root/sanitized.lines" || { fail "sanitized: no warning"; cat "$root/sanitized.lines"; }; }
fi

[ "$fails" = 0 ] && echo "font memory: all passed"
exit "$fails"
