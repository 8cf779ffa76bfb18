#!/usr/bin/env bash
# What the editor costs at rest: the Standalone with its window open and nothing happening, its CPU time over a
# fixed span read from /proc (the whole process, and its message thread, where the editor's timers and painting
# run). A timed run, not a test: the figures depend on the machine and its load.
#
#   bench/standalone-idle-cpu.sh [--silence] [--seconds N] [--runs N] [STANDALONE]
#
# Each run starts the Standalone (default: the Release build's) in a temporary HOME under a virtual display of
# its own, waits 8 s for it to settle, then measures for N seconds (default 20); --runs repeats (default 3).
# Without an audio device the Standalone has no engine and its meters stay still. --silence gives it one: ALSA's
# file plugin over its null device, writing into a FIFO that this script drains at about the pace of 48 kHz stereo
# 32-bit audio, so the engine runs in real time on silent input and the meters show silence.
# Prints one line per run: process_cpu_percent and message_thread_cpu_percent (100 = one core).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
silence=0
seconds=20
runs=3
app=$root/build/orvane3/Orvane3_artefacts/Release/Standalone/Orvane3
while [ $# -gt 0 ]; do
  case $1 in
    --silence) silence=1 ;;
    --seconds) seconds=$2; shift ;;
    --runs) runs=$2; shift ;;
    *) app=$1 ;;
  esac
  shift
done
[ -x "$app" ] || { echo "no Standalone at $app" >&2; exit 2; }

run_once() {
  local home
  home=$(mktemp -d)
  local drain=
  if [ "$silence" = 1 ]; then
    mkfifo "$home/audio.fifo"
    cat > "$home/.asoundrc" <<EOF
pcm.!default {
  type file
  slave.pcm "null"
  file "$home/audio.fifo"
  format "raw"
}
EOF
    # 3840 bytes every 10 ms: 48000 frames of two 4-byte samples a second.
    (exec 3< "$home/audio.fifo"; while [ ! -e "$home/done" ]; do head -c 3840 <&3 > /dev/null; sleep 0.01; done) &
    drain=$!
  fi
  # Xvfb has no window manager; the display first learns the atoms JUCE looks up (see tests/gui/run-under-xvfb.sh).
  HOME=$home xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash -c '
    for atom in WM_PROTOCOLS WM_TAKE_FOCUS WM_DELETE_WINDOW _NET_WM_PING WM_CHANGE_STATE WM_STATE \
                _NET_WM_WINDOW_TYPE _NET_WM_WINDOW_TYPE_NORMAL _NET_WM_STATE _NET_WM_STATE_HIDDEN; do
      xprop -root -f _NET_SUPPORTED 32a -set _NET_SUPPORTED "$atom"
    done
    "$1" > "$HOME/standalone.log" 2>&1 &
    pid=$!
    sleep 8
    ticks() { awk "{ print \$14 + \$15 }" "$1"; }
    process0=$(ticks /proc/$pid/stat); thread0=$(ticks /proc/$pid/task/$pid/stat); t0=$(date +%s.%N)
    sleep "$2"
    process1=$(ticks /proc/$pid/stat); thread1=$(ticks /proc/$pid/task/$pid/stat); t1=$(date +%s.%N)
    kill $pid; wait $pid || true
    hz=$(getconf CLK_TCK)
    percent() { awk -v d="$1" -v hz="$hz" -v s="$(echo "$t1 - $t0" | bc -l)" "BEGIN { printf \"%.2f\", 100 * d / hz / s }"; }
    echo "process_cpu_percent $(percent $((process1 - process0))) message_thread_cpu_percent $(percent $((thread1 - thread0)))"
  ' bash "$app" "$seconds"
  # The Standalone has closed the FIFO, so the drain sees its end and stops at this mark.
  touch "$home/done"
  if [ -n "$drain" ]; then kill "$drain" 2> /dev/null || true; wait "$drain" 2> /dev/null || true; fi
  rm -rf "$home"
}

for ((i = 1; i <= runs; ++i)); do
  run_once
done
