#!/usr/bin/env bash
# jalv reads the true value of every parameter and sets them by their symbols. jalv's generic GTK interface
# (jalv.gtk3 -g, on a virtual display of the test's own) asks the plug-in for its values (patch:Get) as it
# starts, and -d prints the plug-in's answers (patch:Set): at load, with a default preset that every new
# instance loads (its values are not the parameters' defaults) and one parameter set on the command line,
# then after a restored state (jalv -l). Each holds a value of its own for every parameter, taken from the
# plug-in's own state, and all 113 must come back. Last, the console jalv sets a parameter by its symbol
# (OutputGain at -100 dB silences the output).
#   jalv-parameters.sh HOST_TESTS LV2_FOLDER URI WORK_FOLDER
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# A display of the test's own that admits only its own clients: a plug-in in another test's host, which finds
# no display named, must not reach this one and lose its connection when this test ends.
if [ "${1:-}" != --on-own-display ]; then
  exec "$here/../support/own-display.sh" "-screen 0 1024x768x24" "$here/$(basename "$0")" --on-own-display "$@"
fi
shift
host_tests=$1
export LV2_PATH=$2
uri=$3
work=$4
rm -rf "$work" && mkdir -p "$work"
cd "$work"
source "$here/jack-server.sh"
trap stop_started_processes EXIT

"$host_tests" --write-jalv-files "$work" > write.log 2>&1 || { echo "writing the test files failed" >&2; cat write.log >&2; exit 1; }
export HOME=$work/home
start_jack_server "orvane3-jalv-parameters-$$" 48000

# What the plug-in sent to jalv in log $1: one "URI value" line per property, its last value.
reported() {
  sed 's/\x1b\[[0-9;]*m//g' "$1" | awk '
    /^## Plugin => UI/ { plugin = 1; next }
    /^## /             { plugin = 0 }
    plugin && /patch:property/ { match($0, /<[^>]*>/); property = substr($0, RSTART + 1, RLENGTH - 2) }
    plugin && /patch:value/    { match($0, /"[^"]*"/); value[property] = substr($0, RSTART + 1, RLENGTH - 2) }
    END { for (p in value) print p, value[p] }'
}
count_reported() { [ "$(reported "$1" | wc -l)" -ge "$2" ]; }

# Compares the values reported in log $1 with an expected file (URI, value, tolerance).
check() {
  local log=$1 expected=$2 what=$3
  awk -v what="$what" '
    NR == FNR { got[$1] = $2; next }
    { n++
      if (!($1 in got)) { printf "%s: no value for %s\n", what, $1; bad++ }
      else if ((got[$1] - $2) > $3 || ($2 - got[$1]) > $3) { printf "%s: %s is %s, not %s\n", what, $1, got[$1], $2; bad++ } }
    END { printf "%s: %d of %d parameters read back\n", what, n - bad, n; exit bad > 0 }' <(reported "$log") "$expected"
}

# run_gtk NAME ARGUMENTS...: jalv's generic interface until it has reported all 113 values; then it ends.
run_gtk() {
  local name=$1; shift
  jalv.gtk3 -g -d -n "orvane3-$name" "$@" > "$name.log" 2> "$name.errors" &
  local pid=$!
  pids+=("$pid")
  wait_for count_reported "$name.log" 113 ||
    { echo "jalv reported no values ($name)" >&2; tail -n 40 "$name.log" "$name.errors" >&2; exit 1; }
  sleep 0.5 # answers still on their way are taken as well: the last value per parameter counts
  kill "$pid"; wait "$pid" 2>/dev/null || true
}

awk -v uri="$uri:LR_20LF_20Volume" '$1 == uri { $2 = "-7.5" } { print }' expected-load.txt > expected-load-set.txt
run_gtk load -c LR_LF_Volume=-7.5 "$uri"
check load.log expected-load-set.txt "at load, with a default preset and LR_LF_Volume set by its symbol"
run_gtk state -l state
check state.log expected-state.txt "after a restored state"

# The console jalv (-s lets settings reach the plug-in) silences the output by a parameter's symbol.
sox -n -r 48000 -c 2 -b 32 -e floating-point in.wav synth 30 pinknoise vol 0.5
start_jalv orvane3-console console.log -s -c OutputGain=-100 "$uri"
play_and_record orvane3-console in.wav 3 out.wav
peak=$(sox out.wav -n stat 2>&1 | awk '/Maximum amplitude/ {print $3}')
awk -v p="$peak" 'BEGIN { exit !(p == 0) }' ||
  { echo "the output is not silent (peak $peak): OutputGain was not set" >&2; cat console.log >&2; exit 1; }
echo "console: OutputGain set by its symbol, output peak $peak"
