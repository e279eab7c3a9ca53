#!/bin/sh
# The example stream host on an interleaved feed of two symbols: a falling
# line (its angle 0, no cycle, trend -1 at every computed bar) and a rising
# one; each symbol is answered from its own stream, past its own warm-up.
#   check_stream_example.sh [EMULATOR...] HOST
set -eu
output=$(awk 'BEGIN { for (i = 0; i < 30; ++i) { print "DOWN", 200 - 2 * i; print "UP", 100 + i } }' |
  "$@" 5)
# Period 5: indices 0..5 of each series are warm-up, 24 bars each are computed.
[ "$(printf '%s\n' "$output" | grep -c '^DOWN 0.0000 0 -1$')" -eq 24 ]
[ "$(printf '%s\n' "$output" | grep -c '^UP ')" -eq 24 ]
[ "$(printf '%s\n' "$output" | wc -l)" -eq 48 ]
"$@" 0 </dev/null 2>/dev/null && exit 1  # a period the stream does not take
echo "stream example host: all checks passed"
