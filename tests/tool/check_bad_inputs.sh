#!/bin/sh
# The quorvane command on bad input and bad usage: the exit status, the
# message on standard error, and no output file left behind.
#   check_bad_inputs.sh QUORVANE WORK_DIR
set -u
tool=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
failures=0

# expect NAME STATUS MESSAGE INPUT [ARGUMENT...]: runs the tool on INPUT (a
# printf format, fed to standard input) and checks both.
expect() {
  name=$1 status=$2 message=$3 input=$4
  shift 4
  printf "$input" > "$work/input.csv"
  "$tool" "$@" < "$work/input.csv" > "$work/stdout" 2> "$work/stderr"
  got=$?
  if [ "$got" -ne "$status" ] || ! grep -qF -- "$message" "$work/stderr"; then
    echo "FAILED: $name: status $got (expected $status), stderr:"
    sed 's/^/  /' "$work/stderr"
    echo "  expected a message holding: $message"
    failures=$((failures + 1))
  fi
}

expect "not a number" 1 '<stdin>:3: column 2 ("close"): "abc" is not a number' 'date,close\n2020-01-01,1\n2020-01-02,abc\n'
expect "empty price" 1 '<stdin>:2: column 2 ("Close"): the price is empty' 'Date,Close\n2020-01-01,\n'
expect "too few fields" 1 '<stdin>:3: has 1 field, but the price is column 3 ("close")' 'date,open,close\n1,2,3\n4\n'
expect "missing column" 1 'no column named "price" (the columns are: date, close)' 'date,close\n2020-01-01,5\n' --column price
expect "no column to fall back on" 1 'no column named "close", and 2 numeric columns' 'date,open,high\nx,1,2\n'
expect "empty file" 1 '<stdin>: is empty' ''
expect "malformed quotes" 1 '<stdin>:2: malformed CSV' 'date,close\n"2020"x,5\n'
expect "unterminated quote" 1 '<stdin>:' 'date,close\n"2020,5\n'
expect "too large" 1 '"1e39" is too large for a float' 'close\n1e39\n'
expect "headerless with columns" 1 'one number a line' '1,2\n3,4\n'
expect "unreadable file" 1 'cannot be read' '' "$work/no-such-file.csv"
expect "period not an integer" 2 'period' '1\n' --period 2.5
expect "unknown indicator" 2 'indicator' '1\n' --indicator speed
expect "unknown option" 2 'frobnicate' '1\n' --frobnicate

# A failing run leaves an existing output file as it was, and no temporary file.
printf 'keep me\n' > "$work/out.csv"
printf 'date,close\n2020-01-01,oops\n' | "$tool" --output "$work/out.csv" 2>/dev/null
if [ "$(cat "$work/out.csv")" != "keep me" ] || [ "$(ls "$work" | grep -c 'out.csv.tmp')" -ne 0 ]; then
  echo "FAILED: a failed run changed the output file or left a temporary file"
  failures=$((failures + 1))
fi
printf 'date,close\n2020-01-01,oops\n' | "$tool" --output "$work/new.csv" 2>/dev/null
if [ -e "$work/new.csv" ]; then
  echo "FAILED: a failed run created its output file"
  failures=$((failures + 1))
fi
# ... and a run that succeeds replaces it.
printf 'close\n1\n2\n' | "$tool" --output "$work/out.csv" --period 0
if [ "$(cat "$work/out.csv")" != "$(printf 'close,phasor,cycle_period,trend_state\n1,,,\n2,0,0,-1')" ]; then
  echo "FAILED: a successful run did not write its output file"
  failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] && echo "all bad-input checks passed"
[ "$failures" -eq 0 ]
