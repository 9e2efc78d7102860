# Sourced by the tests that need a real X server. start_xvfb ROOT [SCREEN]: starts Xvfb (its pid in
# $xvfb), waits until it accepts clients and exports DISPLAY; false when it did not start (its log is
# printed). SCREEN defaults to 640x480x24.
start_xvfb() {
  exec 5> "$1/display" # the server tells its display number on this descriptor once it accepts clients
  Xvfb -displayfd 5 -nolisten tcp -screen 0 "${2:-640x480x24}" > "$1/xvfb.log" 2>&1 &
  xvfb=$!
  exec 5>&-
  for _ in $(seq 1 300); do
    [ -s "$1/display" ] && break
    kill -0 "$xvfb" 2> /dev/null || break
    sleep 0.1
  done
  if [ ! -s "$1/display" ]; then
    cat "$1/xvfb.log"
    return 1
  fi
  export DISPLAY=:$(head -1 "$1/display")
  unset WAYLAND_DISPLAY
}

# skip_without TOOL...: ends the test as skipped (status 0, with a note) when one of the tools is missing.
skip_without() {
  for tool in "$@"; do
    command -v "$tool" > /dev/null || { echo "SKIPPED: $tool is not installed"; exit 0; }
  done
}

# viewable CAPTION: a top-level window of that caption is mapped on the server.
viewable() {
  local id
  id=$(xwininfo -root -children 2> /dev/null | sed -n "s/^ *\(0x[0-9a-f]*\) \"$1\": .*/\1/p" | head -1)
  [ -n "$id" ] && xwininfo -id "$id" 2> /dev/null | grep -q IsViewable
}

# wait_mapped PID [CAPTION]: up to 60 s for a top-level window (of that caption, when given) to be
# viewable while process PID runs; false when none was or the process ended.
wait_mapped() {
  for _ in $(seq 1 1200); do
    if [ -n "${2:-}" ]; then
      viewable "$2" && return 0
    else
      local id
      id=$(xwininfo -root -children 2> /dev/null | sed -n 's/^ *\(0x[0-9a-f]*\) ".*/\1/p' | head -1)
      [ -n "$id" ] && xwininfo -id "$id" 2> /dev/null | grep -q IsViewable && return 0
    fi
    kill -0 "$1" 2> /dev/null || return 1
    sleep 0.05
  done
  return 1
}

# clean_on_exit [VAR...]: a new temporary folder for the test ($root); when the test ends, the game ($game)
# and the processes whose ids the named variables hold are killed with their children (a run under
# timeout goes too) and reaped, so that the shell reports nothing; the server ($xvfb) is stopped and the
# folder removed.
clean_on_exit() {
  root=$(mktemp -d) xvfb= game=
  clean_also="$*"
  trap clean_up EXIT
}
clean_up() {
  local name pid
  for name in game $clean_also; do
    for pid in ${!name:-}; do
      { kill -9 $(pgrep -P "$pid") "$pid"; wait "$pid"; } 2> /dev/null
    done
  done
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2> /dev/null
  rm -rf "$root"
}

# quiet_game_runs: runs of wyfr with dummy audio and no leak report (runs ended by a signal or a kill
# leave what they held).
quiet_game_runs() {
  export SDL_AUDIODRIVER=dummy
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
}

# start_x11_display ROOT [SCREEN]: Xvfb for runs of wyfr on it (SDL's X11 video, dummy audio); ends the
# test as skipped when the server does not start.
start_x11_display() {
  start_xvfb "$1" "${2:-}" || { echo "SKIPPED: Xvfb did not start"; exit 0; }
  export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy
}

# start_game_display ROOT [SCREEN]: start_x11_display, with quiet_game_runs.
start_game_display() {
  start_x11_display "$@"
  quiet_game_runs
}
