# Sourced by the tests that need a real X server. start_xvfb ROOT [SCREEN [SECOND]]: starts Xvfb (its pid
# in $xvfb), waits until it accepts clients and exports DISPLAY; false when it did not start (its log is
# printed). SCREEN defaults to 640x480x24; SECOND, when given, is the size of a second screen. The server
# does not reset when its last client leaves (-noreset): a client connecting while it resets is dropped,
# and a test's clients often come and go one after another (a game closing its first connection as the
# test opens one, xwininfo polling before the game connects).
start_xvfb() {
  exec 5> "$1/display" # the server tells its display number on this descriptor once it accepts clients
  Xvfb -displayfd 5 -nolisten tcp -noreset -screen 0 "${2:-640x480x24}" ${3:+-screen 1 "$3"} > "$1/xvfb.log" 2>&1 &
  xvfb=$!
  exec 5>&-
  await_server "$1/display" "$xvfb" "$1/xvfb.log" || return 1
  unset WAYLAND_DISPLAY
}

# await_server FILE PID LOG: up to 30 s for the X server PID to write its display number into FILE, which
# it does once it accepts clients; then exports DISPLAY. False when it did not (LOG is printed).
await_server() {
  for _ in $(seq 1 300); do
    [ -s "$1" ] && break
    kill -0 "$2" 2> /dev/null || break
    sleep 0.1
  done
  if [ ! -s "$1" ]; then
    cat "$3"
    return 1
  fi
  export DISPLAY=:$(head -1 "$1")
}

# start_xephyr ROOT SIZE: a resizable Xephyr of that size (its pid in $xephyr) in a window on the server
# DISPLAY names, then exports DISPLAY as Xephyr's; false when it did not start (its log is printed).
start_xephyr() {
  start_xephyr_as "$1" -resizeable -screen "$2"
}

# start_xephyr_as ROOT OPTION...: start_xephyr with those options (screens, +xinerama) instead; it does
# not reset either (start_xvfb).
start_xephyr_as() {
  exec 5> "$1/nested"
  Xephyr -displayfd 5 -nolisten tcp -noreset "${@:2}" > "$1/xephyr.log" 2>&1 &
  xephyr=$!
  exec 5>&-
  await_server "$1/nested" "$xephyr" "$1/xephyr.log"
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

# viewable_window CAPTION: the id of the viewable window of that caption (a window manager's frames looked
# into); nothing when there is none.
viewable_window() {
  local id
  for id in $(xwininfo -root -tree 2> /dev/null | sed -n "s/^ *\(0x[0-9a-f]*\) \"$1\": .*/\1/p"); do
    xwininfo -id "$id" 2> /dev/null | grep -q IsViewable && { echo "$id"; return 0; }
  done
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

# wait_gone PID SECONDS: up to that long for process PID to end; false when it still runs.
wait_gone() {
  for _ in $(seq 1 $(($2 * 10))); do
    kill -0 "$1" 2> /dev/null || return 0
    sleep 0.1
  done
  ! kill -0 "$1" 2> /dev/null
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

# start_x11_display ROOT [SCREEN [SECOND]]: Xvfb for runs of wyfr on it (SDL's X11 video, dummy audio);
# ends the test as skipped when the server does not start.
start_x11_display() {
  start_xvfb "$@" || { echo "SKIPPED: Xvfb did not start"; exit 0; }
  export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy
}

# start_game_display ROOT [SCREEN]: start_x11_display, with quiet_game_runs.
start_game_display() {
  start_x11_display "$@"
  quiet_game_runs
}

# window_geometry CAPTION: "LEFT TOP WIDTH HEIGHT" of the viewable top-level window of that caption;
# false when there is none.
window_geometry() {
  local id
  for id in $(xwininfo -root -children 2> /dev/null | sed -n "s/^ *\(0x[0-9a-f]*\) \"$1\": .*/\1/p"); do
    xwininfo -id "$id" 2> /dev/null | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
      /Width:/ { w = $NF } /Height:/ { h = $NF } /IsViewable/ { v = 1 } END { if (v) print x, y, w, h; else exit 1 }' &&
      return 0
  done
  return 1
}

# answer_boxes: presses Return in the message boxes of wyfr (the windows captioned "wyfr" that no window
# class names) until none is left (needs xdotool).
answer_boxes() {
  local id
  while id=$(xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) "wyfr": ().*/\1/p' | head -1) && [ -n "$id" ]; do
    xdotool windowfocus "$id" 2> /dev/null
    xdotool key Return
    sleep 0.2
  done
}

# error_pad_geometry GAME: window_geometry of the script error's pad, the window of wyfr captioned neither
# GAME nor as the controller; "0 0 0 0" when there is none.
error_pad_geometry() {
  window_geometry "$(xwininfo -root -children | sed -n 's/^ *0x[0-9a-f]* "\([^"]*\)": ("wyfr".*/\1/p' |
    grep -v "^$1\$\|^Wayfarer Control\$" | head -1)" || echo "0 0 0 0"
}

# start_nested_display ROOT SIZE: a resizable screen of that size for runs of wyfr (Xephyr in Xvfb, both
# stopped when the test ends), as start_game_display; ends the test as skipped when either does not start.
start_nested_display() {
  skip_without Xephyr
  clean_also="$clean_also xephyr"
  start_xvfb "$1" "$2x24" || { echo "SKIPPED: Xvfb did not start"; exit 0; }
  start_xephyr "$1" "$2" || { echo "SKIPPED: Xephyr did not start"; exit 0; }
  export SDL_VIDEODRIVER=x11
  quiet_game_runs
}

# start_script_game WYFR ROOT SCRIPT [OPTION...]: runs, with WYFR and the options (its pid in $game, its
# output in ROOT/out, its log in ROOT/data), a game in ROOT/game whose startup script is SCRIPT; ended
# after 300 s at the latest.
start_script_game() {
  mkdir -p "$2/game"
  cp "$3" "$2/game/startup.vex"
  timeout 300 "$1" -datapath="$2/data" -forcelog=yes "${@:4}" "$2/game" > "$2/out" 2>&1 &
  game=$!
}

# start_long_error_game WYFR ROOT SETUP: runs, with WYFR (its pid in $game, its output in ROOT/out), a
# game in ROOT/game whose window, captioned "game" and set up by the VEX statements SETUP (size, place,
# layers; "base" is free for a layer), is shown and then throws, from a timer, an exception whose message
# is far wider than the screen; waits for its message box. False when no box was shown.
start_long_error_game() {
  mkdir -p "$2/game"
  {
    printf '%s\n' 'class GameWindow extends Window' '{' '    var base, timer;' '    function GameWindow()' '    {' \
      '        super.Window();' '        caption = "game";'
    printf '        %s\n' "$3"
    cat << 'EOF'
        visible = true;
        timer = new Timer(this, "onTimer");
        timer.interval = 300;
        timer.enabled = true;
    }
    function onTimer()
    {
        timer.enabled = false;
        var text = "";
        for (var i = 0; i < 12; i++) text += "This message is much wider than the screen. ";
        throw new Exception(text);
    }
}
global.game = new GameWindow();
EOF
  } > "$2/game/startup.vex"
  "$1" -datapath="$2/data" "$2/game" > "$2/out" 2>&1 &
  game=$!
  wait_mapped "$game" wyfr
}

# start_desktop_run MODE WYFR GAME: a 640x480 Xvfb for runs of wyfr (start_game_display), with twm on it
# when MODE is "twm" (its pid in $wm; new windows go where they ask to be), an xclock captioned "clock" at
# 400,300 (its pid in $clock), and wyfr running the game folder GAME with its log in $root/data (its pid in
# $game, its output in $root/out).
start_desktop_run() {
  start_game_display "$root" 640x480x24
  wm= clock=
  if [ "$1" = twm ]; then
    printf '%s\n' 'UsePPosition "on"' 'RandomPlacement' > "$root/twmrc"
    twm -f "$root/twmrc" > "$root/twm.log" 2>&1 &
    wm=$!
  fi
  xclock -geometry 100x100+400+300 -title clock &
  clock=$!
  rm -rf "$root/data"
  "$2" -datapath="$root/data" -forcelog "$3" > "$root/out" 2>&1 &
  game=$!
}

# stop_desktop_run: ends the game, xclock, twm and the server start_desktop_run started.
stop_desktop_run() {
  kill "$game" $clock $wm 2> /dev/null
  wait "$game" $clock $wm 2> /dev/null
  game= clock= wm=
  kill "$xvfb"
  wait "$xvfb" 2> /dev/null
  xvfb=
}
