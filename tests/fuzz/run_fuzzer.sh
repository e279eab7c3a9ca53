#!/bin/sh
# Runs a fuzzer for a bounded time from freshly written seeds; fails on any
# finding (a crash, a sanitizer report, a timeout, a leak).
#   run_fuzzer.sh FUZZER SECONDS WORK_DIR SEED_COMMAND...
set -u
fuzzer=$1
seconds=$2
work=$3
shift 3
rm -rf "$work"
mkdir -p "$work/corpus"
"$@" "$work/corpus" || exit 1
cd "$work" || exit 1
"$fuzzer" corpus -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 > fuzz.log 2>&1
status=$?
grep -E 'stat::number_of_executed_units|stat::peak_rss|ERROR|SUMMARY|Test unit written' fuzz.log
# libFuzzer stops at the first finding, exits non-zero and writes the input
# that caused it as crash-*, timeout-*, leak-* or oom-*.
for finding in crash-* timeout-* leak-* oom-*; do
  if [ -e "$finding" ]; then
    echo "the fuzzer found a failing input: $work/$finding" >&2
    status=1
  fi
done
if [ "$status" -ne 0 ]; then
  tail -n 40 fuzz.log >&2
  exit 1
fi
echo "no findings in $seconds seconds"
