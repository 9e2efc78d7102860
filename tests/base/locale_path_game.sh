#!/usr/bin/env bash
# Under a locale whose charset is not UTF-8 (EUC-JP, compiled for the test when it is not installed), a
# game folder named in UTF-8 cannot be read: the run ends with status 1 and an error that names the
# folder (its bytes that are no printable ASCII as \xNN), on standard error and in the log. An
# executable whose own folder holds a byte the locale cannot convert is refused the same way (on
# standard error), before it makes anything: no data folder, no log beside it.
# Usage: locale_path_game.sh WYFR
set -u
wyfr=$1 root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
. "$(dirname "$0")/../support/console_log.sh"

if ! LC_ALL=ja_JP.eucJP locale charmap 2> /dev/null | grep -qx EUC-JP; then
  mkdir -p "$root/locales"
  localedef -i ja_JP -f EUC-JP "$root/locales/ja_JP.eucJP" > /dev/null 2>&1
  export LOCPATH=$root/locales
  LC_ALL=ja_JP.eucJP locale charmap 2> /dev/null | grep -qx EUC-JP ||
    { echo "SKIPPED: no EUC-JP locale and localedef could not make one"; exit 0; }
fi

game=$root/ゲーム
mkdir -p "$game" "$root/data"
echo 'Debug.message("ran");' > "$game/startup.vex"
LC_ALL=ja_JP.eucJP timeout 60 "$wyfr" -datapath="$root/data" -forcelog=yes "$game" > /dev/null 2> "$root/err"
status=$?
console_lines "$root/data" "$root/lines"
message="ANSI 文字列を UNICODE 文字列に変換できません。現在のコードページで解釈できない文字が含まれてます。正しいデータが指定されているかを確認してください。データが破損している可能性もあります : $root/\\xE3\\x82\\xB2\\xE3\\x83\\xBC\\xE3\\x83\\xA0/"
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }
[ "$status" = 1 ] || fail "status $status, not 1"
grep -qFx -- "wyfr: $message" "$root/err" || { fail "standard error:"; cat "$root/err"; }
grep -qFx -- "$message" "$root/lines" || { fail "not in the log:"; cat "$root/lines"; }
grep -qFx ran "$root/lines" && fail "the game ran"

# the executable in a folder named with a byte that is no UTF-8, under a UTF-8 locale
exedir=$root/wyfr$'\xff'
mkdir "$exedir"
ln "$wyfr" "$exedir/wyfr" 2> /dev/null || cp "$wyfr" "$exedir/wyfr"
message="ANSI 文字列を UNICODE 文字列に変換できません。現在のコードページで解釈できない文字が含まれてます。正しいデータが指定されているかを確認してください。データが破損している可能性もあります : $root/wyfr\\xFF/"
for options in "" "-forcelog=yes"; do
  (cd "$root" && LC_ALL=C.UTF-8 timeout 60 "$exedir/wyfr" $options "$game" > /dev/null 2> "$root/err")
  status=$?
  [ "$status" = 1 ] || fail "an executable in wyfr\\xff ($options): status $status, not 1"
  grep -qFx -- "wyfr: $message" "$root/err" || { fail "an executable in wyfr\\xff ($options), standard error:"; cat "$root/err"; }
  made=$(ls -A "$exedir" | tr '\n' ' ')
  [ "$made" = "wyfr " ] || fail "an executable in wyfr\\xff ($options) made: $made"
  made=$(ls -A "$root" | LC_ALL=C grep -avx -e data -e err -e lines -e locales -e ゲーム -e $'wyfr\xff' | tr '\n' ' ')
  [ -z "$made" ] || fail "an executable in wyfr\\xff ($options) made beside its folder: $made"
done

# A data folder named with a byte the locale cannot convert (the folder there), by the option or by the
# configuration file beside the executable: refused as the game folder is, naming the option; nothing
# is made or printed.
bad=$root/data$'\xff'
mkdir "$bad" "$root/cfexe"
ln "$wyfr" "$root/cfexe/wyfr" 2> /dev/null || cp "$wyfr" "$root/cfexe/wyfr"
printf 'datapath=%s\n' "$bad" > "$root/cfexe/wyfr.cf"
message="ANSI 文字列を UNICODE 文字列に変換できません。現在のコードページで解釈できない文字が含まれてます。正しいデータが指定されているかを確認してください。データが破損している可能性もあります : -datapath=$root/data\\xFF"
# cases: name|executable|options
while IFS='|' read -r name exe options; do
  (cd "$root" && LC_ALL=C.UTF-8 timeout 60 "$exe" $options -forcelog=yes "$game" > "$root/out" 2> "$root/err")
  status=$?
  [ "$status" = 1 ] || fail "$name: status $status, not 1"
  grep -qFx -- "wyfr: $message" "$root/err" || { fail "$name, standard error:"; cat "$root/err"; }
  [ -s "$root/out" ] && { fail "$name printed:"; cat "$root/out"; }
  made=$(ls -A "$root" | LC_ALL=C grep -avx -e cfexe -e data -e $'data\xff' -e err -e lines -e locales -e out \
    -e ゲーム -e $'wyfr\xff' | tr '\n' ' ')
  [ -z "$made" ] || fail "$name made: $made"
  [ -z "$(ls -A "$bad")" ] || fail "$name wrote into the folder"
done << EOF
option|$wyfr|-datapath=$bad
printdatapath|$wyfr|-printdatapath -datapath=$bad
configuration file|$root/cfexe/wyfr|
EOF

# A data folder under $(appdatapath), whose folder comes from a variable holding a byte the locale cannot
# convert: refused the same way, naming the variable; nothing is made, neither in the folder the variable
# names nor in a folder of another spelling beside it.
for var in XDG_DATA_HOME HOME; do
  rm -rf "$root/env"*
  mkdir "$root/env"$'\xff'
  if [ "$var" = HOME ]; then
    settings=(-u XDG_DATA_HOME HOME="$root/env"$'\xff')
  else
    settings=(XDG_DATA_HOME="$root/env"$'\xff')
  fi
  message="ANSI 文字列を UNICODE 文字列に変換できません。現在のコードページで解釈できない文字が含まれてます。正しいデータが指定されているかを確認してください。データが破損している可能性もあります : $var=$root/env\\xFF"
  for options in "" "-printdatapath"; do
    (cd "$root" && env "${settings[@]}" LC_ALL=C.UTF-8 timeout 60 "$wyfr" $options '-datapath=$(appdatapath)/d' \
      -forcelog=yes "$game" > "$root/out" 2> "$root/err")
    status=$?
    [ "$status" = 1 ] || fail "$var ($options): status $status, not 1"
    grep -qFx -- "wyfr: $message" "$root/err" || { fail "$var ($options), standard error:"; cat "$root/err"; }
    [ -s "$root/out" ] && { fail "$var ($options) printed:"; cat "$root/out"; }
    made=$(cd "$root" && ls -d env* | LC_ALL=C grep -avx $'env\xff' | tr '\n' ' ')
    [ -z "$made" ] || fail "$var ($options) made another folder: $made"
    [ -z "$(ls -A "$root/env"$'\xff')" ] || fail "$var ($options) wrote into the folder"
  done
done

# The script's own look at that folder: the same error, never the executable's folder in its place.
mkdir -p "$root/askgame"
echo 'try { Debug.message("got=" + System.appDataPath); } catch (e) { Debug.message("error=" + e.message); }' \
  > "$root/askgame/startup.vex"
(cd "$root" && env XDG_DATA_HOME="$root/env"$'\xff' LC_ALL=C.UTF-8 timeout 60 "$wyfr" -datapath="$root/askdata" \
  -forcelog=yes "$root/askgame" > /dev/null 2> "$root/err")
status=$?
console_lines "$root/askdata" "$root/lines"
message="error=ANSI 文字列を UNICODE 文字列に変換できません。現在のコードページで解釈できない文字が含まれてます。正しいデータが指定されているかを確認してください。データが破損している可能性もあります : $root/env\\xFF"
[ "$status" = 0 ] || { fail "System.appDataPath: status $status"; cat "$root/err"; }
grep -qFx -- "$message" "$root/lines" || { fail "System.appDataPath:"; grep -a '^got=\|^error=' "$root/lines"; }

[ "$fails" = 0 ] && echo "locale path game: all passed"
exit "$fails"
