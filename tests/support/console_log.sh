# Sourced by the game-run scripts. console_lines DATAFOLDER OUT: the lines wyfr logged in the data
# folder's console log since it started (UTF-8, time stamps cut); an empty OUT without a log.
console_lines() {
  if [ -f "$1/wyfr.console.log" ]; then
    iconv -f UTF-16LE -t UTF-8 "$1/wyfr.console.log" | tr -d '\r' |
      sed -n '/^------/,$p' | sed -E 's/^[0-9]{2}:[0-9]{2}:[0-9]{2} //' > "$2"
  else
    : > "$2"
  fi
}

# run_logged NAME COMMAND...: runs $wyfr on the game $root/game through the command (the program follows
# it) with its data folder $root/NAME; $got is its status, $root/NAME.out what it printed and
# $root/NAME.lines what it logged.
run_logged() {
  local name=$1
  shift
  timeout 120 "$@" "$wyfr" -datapath="$root/$name" -forcelog=yes "$root/game" > "$root/$name.out" 2>&1
  got=$?
  console_lines "$root/$name" "$root/$name.lines"
}

# times_logged LINE: how often the game has logged LINE in its data folder $root/data (its lines in
# $root/lines after).
times_logged() {
  console_lines "$root/data" "$root/lines"
  grep -cFx -- "$1" "$root/lines"
}

# wait_logged DATAFOLDER LINE PID: up to 60 s for the game PID to log LINE (its lines in DATAFOLDER.lines
# after); false when it did not, or ended first.
wait_logged() {
  for _ in $(seq 1 600); do
    console_lines "$1" "$1.lines"
    grep -qFx -- "$2" "$1.lines" && return 0
    kill -0 "$3" 2> /dev/null || return 1
    sleep 0.1
  done
  return 1
}

# wait_logged_times DATAFOLDER LINE COUNT PID: up to 60 s for the game PID to have logged LINE COUNT times
# (its lines in DATAFOLDER.lines after); false when it did not, or ended first.
wait_logged_times() {
  for _ in $(seq 1 600); do
    console_lines "$1" "$1.lines"
    [ "$(grep -cFx -- "$2" "$1.lines")" -ge "$3" ] && return 0
    kill -0 "$4" 2> /dev/null || return 1
    sleep 0.1
  done
  return 1
}
