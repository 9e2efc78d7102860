#!/usr/bin/env bash
# vexrun's command line and reports: --help prints the usage on standard output and ends with status 0;
# a wrong command line prints it on standard error with status 2; a compile error is reported once on
# standard error, each of several errors on a line of its own, with status 1; one that a script catches
# is no report; a stack too small for the engine is reported on standard error with status 1; a standard
# output that cannot take what is printed (/dev/full) is reported on standard error, and a run that went
# well then ends with status 2.
# Usage: vexrun_cli.sh VEXRUN
set -u
vexrun=$1 root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

# expect NAME STATUS STDOUT STDERR ARG...: vexrun ARG... ends with STATUS and prints exactly STDOUT and
# STDERR (texts without their last line end)
expect() {
  local name=$1 status=$2 out=$3 err=$4 code
  shift 4
  (cd "$root" && "$vexrun" "$@") > "$root/out" 2> "$root/err"
  code=$?
  [ "$code" = "$status" ] || fail "$name: status $code, not $status"
  [ "$(cat "$root/out")" = "$out" ] || fail "$name: standard output was: $(cat "$root/out")"
  [ "$(cat "$root/err")" = "$err" ] || fail "$name: standard error was: $(cat "$root/err")"
}

usage='usage: vexrun FILE
       vexrun -c IMAGE FILE
       vexrun -classes'
expect help 0 "$usage" '' --help
expect h 0 "$usage" '' -h
expect none 2 '' "$usage"
expect two_files 2 '' "$usage" a.vex b.vex

printf 'print("never");\nvar x = ;\n' > "$root/syn.vex"
expect syntax_error 1 '' 'compile error: 文法エラーです(syntax error) at syn.vex line 2' syn.vex
printf 'var a = ;\nvar b = 1;\nvar c = ) ;\n' > "$root/two.vex"
expect two_errors 1 '' 'compile error: 文法エラーです(syntax error) at two.vex line 1
compile error: 文法エラーです(syntax error) at two.vex line 3' two.vex
# compiled to an image: the same single report, and no image
expect image_of_error 1 '' 'compile error: 文法エラーです(syntax error) at syn.vex line 2' -c syn.img syn.vex
[ -e "$root/syn.img" ] && fail "image_of_error: an image was written"

# More constants than an image can number (a file of 17,000 functions, whose top-level code refers to
# each function and its name): the report names the limit and the function whose constant passes it,
# and no image is written
awk 'BEGIN { for (i = 0; i < 17000; i++) printf "function f%d(a) { return \"s%d\" + a; }\n", i, i; print "f16999(1);" }' \
  > "$root/many.vex"
expect too_many_constants 1 '' 'error: 定数が多すぎるためバイトコードにできません。バイトコードは定数を 16 ビットの番号で参照するので、一つの関数が使う定数も、スクリプト全体で同じ種類(文字列、数値、関数など)の定数も、32768 個までです at many.vex line 16385' \
  -c many.img many.vex
[ -e "$root/many.img" ] && fail "too_many_constants: an image was written"

# a compile error of Scripts.eval or Scripts.exec that the script catches is the engine's line alone:
# the run goes on and ends well; one the script does not catch ends the run with the report
printf 'try { Scripts.eval("1 +"); } catch (e) { print("caught"); }\ntry { Scripts.exec("var x = ;", "named.vex"); } catch (e) { print("caught"); }\n' > "$root/caught.vex"
expect caught_eval_exec 0 'caught
caught' '文法エラーです(syntax error) at line 1
文法エラーです(syntax error) at named.vex line 1' caught.vex
printf 'Scripts.exec("var x = ;", "named.vex");\nprint("never");\n' > "$root/uncaught.vex"
expect uncaught_exec 1 '' '文法エラーです(syntax error) at named.vex line 1
compile error: 文法エラーです(syntax error) at named.vex line 1' uncaught.vex

# a stack too small for the engine to be set up (ulimit -s): the engine's message and status 1, no abort
printf 'print(1);\n' > "$root/one.vex"
(ulimit -c 0 -s 128 && cd "$root" && exec "$vexrun" one.vex) > "$root/out" 2> "$root/err"
code=$?
[ "$code" = 1 ] || fail "small_stack: status $code, not 1"
grep -qF 'vexrun: 関数呼び出しの入れ子が深すぎます(スタックが足りません)' "$root/err" ||
  fail "small_stack: standard error was: $(cat "$root/err")"

# full NAME STATUS ARG...: vexrun ARG... with a standard output that takes nothing (a full device) ends
# with STATUS and says so on standard error
full() {
  local name=$1 status=$2 code
  shift 2
  (cd "$root" && "$vexrun" "$@") > /dev/full 2> "$root/err"
  code=$?
  [ "$code" = "$status" ] || fail "$name: status $code with a full standard output, not $status"
  grep -q '^vexrun: cannot write standard output' "$root/err" || fail "$name: standard error was: $(cat "$root/err")"
}
if [ -c /dev/full ]; then
  printf 'print("lost");\n' > "$root/printed.vex"
  printf 'print("lost");\nthrow new Exception("thrown");\n' > "$root/thrown.vex"
  full printed 2 printed.vex
  full thrown 1 thrown.vex # the run's own failure stays what it was
  full classes 2 -classes
  full help 2 --help
else
  echo "SKIPPED: the full standard output cases (no /dev/full)"
fi

[ "$fails" = 0 ] && echo "vexrun command line: all passed"
exit "$fails"
