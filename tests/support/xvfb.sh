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

# clean_on_exit: when the test ends, the game ($game) is killed, the server ($xvfb) stopped and the
# test's folder ($root) removed.
clean_on_exit() {
  trap '[ -n "${game:-}" ] && kill -9 "$game" 2> /dev/null; [ -n "${xvfb:-}" ] && kill "$xvfb" 2> /dev/null; rm -rf "$root"' EXIT
}

# start_game_display ROOT: Xvfb for runs of wyfr on it (SDL's X11 video, dummy audio, no leak report from
# runs ended by a signal or a kill); ends the test as skipped when the server does not start.
start_game_display() {
  start_xvfb "$1" || { echo "SKIPPED: Xvfb did not start"; exit 0; }
  export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
}
