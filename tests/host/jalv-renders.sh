#!/usr/bin/env bash
# The LV2 in a real host from Debian: jalv on a JACK server of the test's own (its own name; the dummy driver,
# no sound card). A noise file is played through the plug-in and recorded; the recording must hold finite,
# audible audio.
#   jalv-renders.sh LV2_FOLDER URI WORK_FOLDER
# Each run works in a folder of its own under WORK_FOLDER (removed when the run passes), so runs at the same
# time never meet.
set -euo pipefail
export LV2_PATH=$1
uri=$2
mkdir -p "$3"
work=$(mktemp -d "$3/run-XXXXXX")
cd "$work"
export HOME=$work
source "$(dirname "$0")/jack-server.sh"
cleanup() {
  local status=$?
  stop_started_processes
  if [ "$status" -eq 0 ]; then rm -rf "$work"; else echo "kept $work" >&2; fi
}
trap cleanup EXIT

# Longer than the recording and everything before it takes: the player is still playing while the recorder runs.
sox -n -r 48000 -c 2 -b 32 -e floating-point in.wav synth 30 pinknoise vol 0.5
start_jack_server "orvane3-jalv-renders-$$" 48000

# jalv quits when its standard input ends: hold it open through a FIFO.
start_jalv orvane3 jalv.log -x "$uri"

# The player feeds the plug-in first; the recorder connects itself as it starts, so whatever the clients take
# to start, the 4 seconds it records are the plug-in's output of the noise.
play_and_record orvane3 in.wav 4 out.wav
kill -0 "$jalv_pid" || { echo "jalv ended while processing" >&2; cat jalv.log >&2; exit 1; }

stats=$(sox out.wav -n stat 2>&1)
echo "$stats"
peak=$(echo "$stats" | awk '/Maximum amplitude/ {print $3}')
rms=$(echo "$stats" | awk '/RMS     amplitude/ {print $3}')
awk -v p="$peak" -v r="$rms" 'BEGIN { exit !(p == p + 0 && r > 0.01 && p <= 4) }' ||
  { echo "the recording is silent or broken (peak $peak, rms $rms)" >&2; exit 1; }
