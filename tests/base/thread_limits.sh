#!/usr/bin/env bash
# A program that cannot make a thread it starts with ends with a message that names the shortage and
# status 1, never with a crash, an abort or a core; given threads enough it runs as usual. The threads
# run short under the user's process limit (ulimit -u, as user nobody: root is not held to it), and on
# a build without the address sanitizer (which needs more address space than it leaves) under an
# address-space limit (ulimit -v). Skipped (with a note) when no program can be run as nobody.
# Usage: thread_limits.sh WYFR VEXRUN
set -u
wyfr=$1 vexrun=$2
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
# the leak check at the end makes a thread of its own
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

nobody=(setpriv --reuid=nobody --regid="$(id -g nobody 2> /dev/null)" --clear-groups)
if ! "${nobody[@]}" test -x "$wyfr" -a -x "$vexrun" 2> /dev/null; then
  echo "SKIPPED: the programs cannot be run as user nobody"
  exit 0
fi
chmod 755 "$root"
mkdir -m 777 "$root/data"
mkdir "$root/game"
printf '%s\n' 'Debug.message("ran");' > "$root/game/startup.vex"
printf '%s\n' 'print("ran");' > "$root/script.vex"

# limited NAME LIMIT VALUE PROGRAM ARG...: runs the program as nobody under ulimit LIMIT VALUE; true when
# it ran to its end (status 0), false when it ended cleanly for want of a thread; a failure otherwise
limited() {
  local name=$1 limit=$2 value=$3
  shift 3
  (cd "$root" && "${nobody[@]}" bash -c 'ulimit -c 0; ulimit "$1" "$2" && exec "${@:3}"' sh "$limit" "$value" "$@") \
    > "$root/out" 2> "$root/err"
  local status=$?
  if [ "$status" = 0 ]; then
    return 0
  elif [ "$status" = 127 ] && grep -q 'error while loading shared libraries' "$root/err"; then
    return 1 # the system's loader gave up before the program began
  elif [ "$status" = 1 ] && grep -qE "$want" "$root/err" && ! grep -qE 'terminate called|Sanitizer|runtime error' "$root/err"; then
    return 1
  fi
  fail "$name under ulimit $limit $value: status $status: $(head -c 800 "$root/err")"
  return 0
}

# up LIMIT FROM TO STEP NAME PROGRAM ARG...: the limit raised from FROM until the program runs through
up() {
  local limit=$1 value=$2 to=$3 step=$4 name=$5
  shift 5
  while [ "$value" -le "$to" ]; do
    limited "$name" "$limit" "$value" "$@" && return
    value=$((value + step))
  done
  fail "$name: not run through under ulimit $limit $to"
}

want='^wyfr: Cannot start the application: Not enough resources to create thread \(Resource temporarily unavailable\)$'
up -u 1 24 1 wyfr "$wyfr" -datapath="$root/data" "$root/game"
want='^vexrun: cannot start a thread: '
up -u 1 12 1 vexrun "$vexrun" "$root/script.vex"

# address space: a build with the sanitizer cannot start under such limits at all
bash -c 'ulimit -v 1000000 && exec "$@"' sh "$vexrun" "$root/script.vex" > /dev/null 2>&1 &
if wait $! 2> /dev/null; then
  # a library that cannot be loaded for want of address space ends the run cleanly too
  want='^wyfr: '
  up -v 10000 160000 5000 wyfr "$wyfr" -datapath="$root/data" "$root/game"
  want='^vexrun: '
  up -v 10000 160000 5000 vexrun "$vexrun" "$root/script.vex"
else
  echo "SKIPPED: the address-space limits (the program needs more address space than they leave)"
fi

[ "$fails" = 0 ] && echo "thread limits: all passed"
exit "$fails"
