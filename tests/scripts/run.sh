#!/usr/bin/env bash
# Runs VEX script tests with vexrun and compares what they print with the expectations written beside
# the lines that print them:
#   print(7 \ 2);              // expect: 3
#   throw new Exception("x");  // expect error: x
# Every "// expect: " comment is one line of standard output, in file order ("// expect:" alone is an
# empty line). A file with "// expect error: " comments must end with status 1 and a report on
# standard error that contains each of those texts; any other file must end with status 0.
# Each file runs in an empty directory of its own, where the files it saves stay until the end of the
# run. Lines "// environment: NAME=VALUE" set variables for its run (such as the time zone).
# Usage: run.sh VEXRUN FILE...
set -u
vexrun=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
shift
status=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for file in "$@"; do
    # file line and text of every expected output line, then of every expected error
    awk '{
        i = index($0, "// expect: ");
        if (i) { print NR "\t" substr($0, i + 11); next }
        if ($0 ~ /\/\/ expect:$/) print NR "\t"
    }' "$file" > "$work/expected"
    awk '{ i = index($0, "// expect error: "); if (i) print NR "\t" substr($0, i + 17) }' "$file" > "$work/errors"

    rm -rf "$work/cwd" && mkdir "$work/cwd"
    script=$(cd "$(dirname "$file")" && pwd)/$(basename "$file")
    environment=$(sed -n 's|^// environment: ||p' "$file")
    (cd "$work/cwd" && env $environment "$vexrun" "$script") > "$work/out" 2> "$work/err"
    code=$?

    report=$(awk -F'\t' -v file="$file" '
        NR == FNR { line[NR] = $1; want[NR] = substr($0, length($1) + 2); n = NR; next }
        { got[FNR] = $0; m = FNR }
        END {
            for (k = 1; k <= n; k++) {
                if (k > m) { printf "%s:%d: expected \"%s\", the script printed nothing more\n", file, line[k], want[k]; exit }
                if (got[k] != want[k]) { printf "%s:%d: expected \"%s\", got \"%s\"\n", file, line[k], want[k], got[k]; exit }
            }
            if (m > n) printf "%s: unexpected output after the last expectation: \"%s\"\n", file, got[n + 1]
        }' "$work/expected" "$work/out")
    # awk reads no second file when the output is empty: compare against nothing
    if [ ! -s "$work/out" ] && [ -s "$work/expected" ]; then
        report=$(awk -F'\t' -v file="$file" 'NR == 1 { printf "%s:%s: expected \"%s\", the script printed nothing\n", file, $1, substr($0, length($1) + 2) }' "$work/expected")
    fi

    if [ -s "$work/errors" ]; then
        if [ "$code" -ne 1 ]; then
            report="$report${report:+$'\n'}$file: expected an error (status 1), the run ended with status $code"
        fi
        while IFS=$'\t' read -r line text; do
            if ! grep -qF -- "$text" "$work/err"; then
                report="$report${report:+$'\n'}$file:$line: expected an error containing \"$text\""
            fi
        done < "$work/errors"
    elif [ "$code" -ne 0 ]; then
        report="$report${report:+$'\n'}$file: the run ended with status $code"
    fi

    if [ -n "$report" ]; then
        echo "$report"
        echo "--- standard error of $file:"
        head -c 4000 "$work/err"
        status=1
    fi
done
exit $status
