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
expect "empty price, --strict" 1 '<stdin>:2: column 2 ("Close"): the price is empty (--strict)' 'Date,Close\n2020-01-01,\n' --strict
expect "too few fields" 1 '<stdin>:3: has 1 field, but the price is column 3 ("close")' 'label,open,close\n1,2,3\n4\n'
expect "missing column" 1 'no column named "price" (the columns are: date, close)' 'date,close\n2020-01-01,5\n' --column price
expect "no column to fall back on" 1 'no column named "close", and 2 numeric columns' 'date,open,high\nx,1,2\n'
expect "empty file" 1 '<stdin>: is empty' ''
expect "malformed quotes" 1 '<stdin>:2: malformed CSV' 'date,close\n"2020"x,5\n'
expect "unterminated quote" 1 '<stdin>:' 'date,close\n"2020,5\n'
expect "too large" 1 '"1e39" is too large for a float' 'close\n1e39\n'
expect "beyond a double" 1 '<stdin>:3: column 1 ("close"): "1e309" is too large for a float' 'close\n1\n1e309\n'
expect "beyond a double, negative" 1 '<stdin>:2: column 2 ("close"): "-1e400" is too large' 'label,close\nd,-1e400\n'
expect "largest double" 1 '"1.797693134862316e308" is too large' 'close\n1.797693134862316e308\n'
expect "310 digits" 1 '<stdin>:2: column 1 ("close"): "1000000000' "close\n1$(printf '%%0309d' 0)\n"
expect "missing price, --strict" 1 '<stdin>:3: column 2 ("Close"): "null" is a missing price (--strict)' 'Date,Close\n2020-01-01,1\n2020-01-02,null\n' --strict
expect "CR line ends" 1 '<stdin>:3: column 2 ("close"): "x" is not a number' 'label,close\r1,2\r3,x\r'
expect "unterminated quote, line 4" 1 '<stdin>:4: malformed CSV: a quoted field that starts here is never closed' 'label,close\n1,2\n3,4\n"5,6\n7,8\n'
expect "a NUL byte" 1 '<stdin>:2: column 2 ("close"): "a\x00b" is not a number' 'label,close\n1,a\000b\n'
expect "decimal comma in a comma file" 1 '<stdin>:2: column 2 ("close"): "1,5" is not a number' 'label,close\nd,"1,5"\n'
expect "no libcsv wording" 1 '<stdin>:2: malformed CSV: a quote inside a field that is not quoted' 'label,close\n20"20,5\n'
expect "two symbols without --by" 1 'column 1 ("Symbol") holds more than one symbol ("AAA", then "BBB"): compute each symbol'"'"'s series on its own with --by Symbol' 'Symbol,Date,Close\nAAA,2020-01-02,1\nBBB,2020-01-02,2\n'
expect "--by an unknown column" 1 '--by: no column named "ticker"' 'Symbol,Date,Close\nAAA,2020-01-02,1\n' --by ticker
expect "dates falling" 1 '<stdin>:3: column 1 ("Date"): the dates run backwards, newest first: say so with --newest-first' 'Date,Close\n2020-01-03,1\n2020-01-02,2\n2020-01-01,3\n'
expect "dates rising, --newest-first" 1 '<stdin>:3: column 1 ("Date"): --newest-first, but the dates run forwards' 'Date,Close\n2020-01-01,1\n2020-01-02,2\n' --newest-first
expect "a bad delimiter option" 2 '--delimiter: "ab" is not one character' '1\n' --delimiter ab
expect "decimal comma with commas" 2 '--decimal-comma cannot be read in a comma-separated file' '1\n' --delimiter , --decimal-comma
expect "decimal comma in a file found comma-separated" 1 '<stdin>:1: --decimal-comma, but the file is comma-separated' 'date,close\nd,1\n' --decimal-comma
expect "headerless with columns" 1 '<stdin>:1: the first row holds only numbers and dates, so it is data, not a header: read a file without a header with --no-header --column N' '1,2\n3,4\n'
expect "--no-header without --column" 1 '<stdin>:1: --no-header: the first row has 2 fields: say which holds the price with --column N' '1,2\n3,4\n' --no-header
expect "--no-header, a column by name" 2 '--no-header: --column "close" must be the price'"'"'s column number, from 1' '1,2\n' --no-header --column close
expect "--no-header, column 0" 2 'must be the price'"'"'s column number, from 1' '1,2\n' --no-header --column 0
expect "an unknown grouping mark" 2 '--thousands: "_" is none of the grouping marks' '1\n' --thousands _
expect "--sort and --newest-first" 2 '--sort puts the rows in time order, oldest first: it cannot take --newest-first' '1\n' --sort --newest-first
expect "--sort and --follow" 2 'cannot wait for all of them to --sort them' '1\n' --sort --follow
expect "--sort without dates" 1 '<stdin>: --sort, but the file has no date column' 'close\n1\n2\n' --sort
printf 'Date,Close\n' | "$tool" --sort > "$work/stdout" 2> "$work/stderr" &&
  [ "$(cat "$work/stdout")" = "Date,Close,phasor,cycle_period,trend_state" ] || {
  echo "FAILED: --sort on a header alone: $(cat "$work/stderr")"
  failures=$((failures + 1))
}
expect "a zip archive on standard input" 1 '<stdin>: a zip archive' 'PK\003\004\024\000\000\000'
expect "a period too large for the library" 2 '--period 3000000000 is too large: the longest window the library takes is 2147483647 samples' '1\n' --period 3000000000
expect "a period of many digits" 2 '--period 99999999999999999999999 is too large' '1\n' --period 99999999999999999999999
expect "unreadable file" 1 'cannot be read' '' "$work/no-such-file.csv"
expect "period not an integer" 2 'period' '1\n' --period 2.5
expect "period in hexadecimal" 2 '--period: "0x14" is not a whole number of samples in decimal' '1\n' --period 0x14
expect "period of 1" 2 '--period 1 is too short: the smallest useful window is 2 samples' '1\n' --period 1
expect "period of 0" 2 'the smallest useful window is 2 samples' '1\n' --period 0
expect "negative period" 2 'period' '1\n' --period=-3
expect "unknown indicator" 2 'indicator' '1\n' --indicator speed
expect "unknown option" 2 'frobnicate' '1\n' --frobnicate

# A failing run leaves an existing output file as it was, and no temporary file.
printf 'keep me\n' > "$work/out.csv"
printf 'date,close\n2020-01-01,oops\n' | "$tool" --output "$work/out.csv" 2>/dev/null
if [ "$(cat "$work/out.csv")" != "keep me" ] || [ "$(ls -A "$work" | grep -c quorvane-)" -ne 0 ]; then
  echo "FAILED: a failed run changed the output file or left a temporary file"
  failures=$((failures + 1))
fi
printf 'date,close\n2020-01-01,oops\n' | "$tool" --output "$work/new.csv" 2>/dev/null
if [ -e "$work/new.csv" ]; then
  echo "FAILED: a failed run created its output file"
  failures=$((failures + 1))
fi
# ... and a run that succeeds replaces it.
printf 'close\n1\n2\n3\n4\n' | "$tool" --output "$work/out.csv" --period 2
if [ "$(cut -d, -f1,4 "$work/out.csv")" != "$(printf 'close,trend_state\n1,\n2,\n3,\n4,0')" ]; then
  echo "FAILED: a successful run did not write its output file"
  failures=$((failures + 1))
fi

# A source of zeros without end (as /dev/zero) stops at the row limit, naming the line.
head -c 3000000 /dev/zero | { printf 'date,close\n'; cat; } | "$tool" > "$work/stdout" 2> "$work/stderr"
if [ $? -ne 1 ] || ! grep -qF '<stdin>:2: a row longer than 1048576 bytes (1 MiB)' "$work/stderr"; then
  echo "FAILED: zeros: $(cat "$work/stderr")"
  failures=$((failures + 1))
fi

# Missing prices: an empty price field, and no values where a window holds one.
printf 'Date,Close\n' > "$work/missing.csv"
for i in 10 11 12 13 14 15 16 17 18 19; do printf '2020-01-%s,%s.5\n' "$i" "$i" >> "$work/missing.csv"; done
sed -i 's/^2020-01-14,14.5$/2020-01-14,null/' "$work/missing.csv"
"$tool" --period 2 "$work/missing.csv" > "$work/stdout" 2> "$work/stderr" || {
  echo "FAILED: missing prices: $(cat "$work/stderr")"
  failures=$((failures + 1))
}
if [ "$(sed -n '6,7p' "$work/stdout")" != "$(printf '2020-01-14,,,,\n2020-01-15,15.5,,,')" ] ||
   [ "$(sed -n '8p' "$work/stdout" | cut -d, -f3)" = "" ] || [ "$(sed -n '5p' "$work/stdout" | cut -d, -f3)" = "" ]; then
  echo "FAILED: missing prices:"
  sed 's/^/  /' "$work/stdout"
  failures=$((failures + 1))
fi

# Compressed files come through standard input as through a file, and give
# the output of the plain file, byte for byte.
printf 'Date,Close\n' > "$work/plain.csv"
for i in 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25; do printf '2020-01-%s,%s.25\n' "$i" "$i" >> "$work/plain.csv"; done
"$tool" --period 4 "$work/plain.csv" > "$work/plain.out"
for compress in gzip zstd; do
  command -v "$compress" > /dev/null || continue
  "$compress" -c < "$work/plain.csv" > "$work/packed"
  if ! "$tool" --period 4 < "$work/packed" | cmp -s - "$work/plain.out" ||
     ! "$tool" --period 4 "$work/packed" | cmp -s - "$work/plain.out"; then
    echo "FAILED: $compress input does not read as the plain file"
    failures=$((failures + 1))
  fi
  head -c 30 "$work/packed" > "$work/cut"
  "$tool" "$work/cut" > /dev/null 2> "$work/stderr"
  if [ $? -ne 1 ] || ! grep -qF "$work/cut: the $compress file ends before its data does" "$work/stderr"; then
    echo "FAILED: a $compress file cut short: $(cat "$work/stderr")"
    failures=$((failures + 1))
  fi
done

# Periods are decimal: 020 is twenty.
printf 'close\n' > "$work/prices.csv"
seq 1 60 | sed 's/$/.5/' >> "$work/prices.csv"
"$tool" --period 20 "$work/prices.csv" > "$work/twenty.csv"
"$tool" --period 020 "$work/prices.csv" | cmp -s - "$work/twenty.csv" || {
  echo "FAILED: --period 020 is not 20"
  failures=$((failures + 1))
}

[ "$failures" -eq 0 ] && echo "all bad-input checks passed"
[ "$failures" -eq 0 ]
