#!/usr/bin/env bash
# The LV2 in a real host from Debian: jalv on a JACK server with the dummy driver (no sound card). A noise
# file is played through the plug-in and recorded; the recording must hold finite, audible audio.
#   jalv-renders.sh LV2_FOLDER URI WORK_FOLDER
set -euo pipefail
export LV2_PATH=$1
uri=$2
work=$3
rm -rf "$work" && mkdir -p "$work"
cd "$work"
export HOME=$work
export JACK_DEFAULT_SERVER=orvane3-test-$$
export JACK_NO_AUDIO_RESERVATION=1

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT

sox -n -r 48000 -c 2 -b 32 -e floating-point in.wav synth 3 pinknoise vol 0.5

jackd --no-realtime -d dummy -r 48000 -p 512 > jackd.log 2>&1 &
pids+=($!)
for _ in $(seq 100); do jack_lsp > /dev/null 2>&1 && break; sleep 0.1; done

# jalv quits when its standard input ends: hold it open through a FIFO.
mkfifo control
sleep 60 > control &
pids+=($!)
jalv -x -n orvane3 "$uri" < control > jalv.log 2>&1 &
jalv_pid=$!
pids+=($jalv_pid)
for _ in $(seq 200); do jack_lsp 2>/dev/null | grep -q '^orvane3:audio_out_2$' && break; sleep 0.1; done
jack_lsp | grep -q '^orvane3:audio_out_2$' || { echo "jalv did not start the plug-in" >&2; cat jalv.log >&2; exit 1; }

jack-record -t 4 out.wav > record.log 2>&1 &
pids+=($!)
for _ in $(seq 100); do recorder=$(jack_lsp | grep -m1 '^jack-record' | cut -d: -f1) && [ -n "$recorder" ] && break; sleep 0.05; done
jack_connect orvane3:audio_out_1 "$recorder:in_1"
jack_connect orvane3:audio_out_2 "$recorder:in_2"
jack-play in.wav > play.log 2>&1 &
pids+=($!)
for _ in $(seq 100); do player=$(jack_lsp | grep -m1 '^jack-play' | cut -d: -f1) && [ -n "$player" ] && break; sleep 0.02; done
jack_connect "$player:out_1" orvane3:audio_in_1
jack_connect "$player:out_2" orvane3:audio_in_2

for _ in $(seq 100); do [ -s out.wav ] && ! pgrep -f "jack-record -t 4 out.wav" > /dev/null && break; sleep 0.1; done
kill -0 "$jalv_pid" || { echo "jalv ended while processing" >&2; cat jalv.log >&2; exit 1; }

stats=$(sox out.wav -n stat 2>&1)
echo "$stats"
peak=$(echo "$stats" | awk '/Maximum amplitude/ {print $3}')
rms=$(echo "$stats" | awk '/RMS     amplitude/ {print $3}')
awk -v p="$peak" -v r="$rms" 'BEGIN { exit !(p == p + 0 && r > 0.01 && p <= 4) }' ||
  { echo "the recording is silent or broken (peak $peak, rms $rms)" >&2; exit 1; }
