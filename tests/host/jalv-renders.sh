#!/usr/bin/env bash
# The LV2 in a real host from Debian: jalv on a JACK server of the test's own (dummy driver, no sound card).
# A noise file is played through the plug-in and recorded; the recording must hold finite, audible audio.
#   jalv-renders.sh LV2_FOLDER URI WORK_FOLDER
set -euo pipefail
export LV2_PATH=$1
uri=$2
work=$3
rm -rf "$work" && mkdir -p "$work/home"
cd "$work"
export HOME=$work/home
source "$(dirname "$0")/jack-server.sh"
trap stop_started_processes EXIT

sox -n -r 48000 -c 2 -b 32 -e floating-point in.wav synth 3 pinknoise vol 0.5
start_jack_server "orvane3-jalv-renders-$$" 48000

# jalv quits when its standard input ends: hold it open through a FIFO.
mkfifo control
jalv -x -n orvane3 "$uri" < control > jalv.log 2>&1 &
jalv_pid=$!
pids+=("$jalv_pid")
exec 3> control
wait_for bash -c "jack_lsp 2>/dev/null | grep -q '^orvane3:audio_out_2$'" ||
  { echo "jalv did not start the plug-in" >&2; cat jalv.log >&2; exit 1; }

jack-record -t 4 out.wav > record.log 2>&1 &
record_pid=$!
pids+=("$record_pid")
wait_for bash -c "jack_lsp | grep -q '^jack-record-$record_pid:in_2$'" || { echo "jack-record did not start" >&2; exit 1; }
jack_connect orvane3:audio_out_1 "jack-record-$record_pid:in_1"
jack_connect orvane3:audio_out_2 "jack-record-$record_pid:in_2"
jack-play in.wav > play.log 2>&1 &
play_pid=$!
pids+=("$play_pid")
wait_for bash -c "jack_lsp | grep -q '^jack-play-$play_pid:out_2$'" || { echo "jack-play did not start" >&2; exit 1; }
jack_connect "jack-play-$play_pid:out_1" orvane3:audio_in_1
jack_connect "jack-play-$play_pid:out_2" orvane3:audio_in_2

wait "$record_pid" || { echo "jack-record failed" >&2; cat record.log >&2; exit 1; }
kill -0 "$jalv_pid" || { echo "jalv ended while processing" >&2; cat jalv.log >&2; exit 1; }

stats=$(sox out.wav -n stat 2>&1)
echo "$stats"
peak=$(echo "$stats" | awk '/Maximum amplitude/ {print $3}')
rms=$(echo "$stats" | awk '/RMS     amplitude/ {print $3}')
awk -v p="$peak" -v r="$rms" 'BEGIN { exit !(p == p + 0 && r > 0.01 && p <= 4) }' ||
  { echo "the recording is silent or broken (peak $peak, rms $rms)" >&2; exit 1; }
