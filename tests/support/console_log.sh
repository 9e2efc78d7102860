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
