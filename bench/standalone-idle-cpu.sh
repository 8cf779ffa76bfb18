#!/usr/bin/env bash
# What the editor costs at rest: the Standalone with its window open and nothing happening, its CPU time over a
# fixed span read from /proc, for the whole process (what a user's system monitor shows) and thread by thread
# (the message thread, where the editor's timers and painting run, JUCE's timer thread, the audio thread). A timed
# run, not a test: the figures depend on the machine and its load.
#
#   bench/standalone-idle-cpu.sh [--silence] [--seconds N] [--runs N] [--threads] [STANDALONE]
#
# Each run starts the Standalone (default: the Release build's) in a temporary HOME under a virtual display of
# its own, waits 8 s for it to settle, then measures for N seconds (default 20); --runs repeats (default 3).
# Without an audio device the Standalone has no engine and its meters stay still. --silence gives it one: ALSA's
# file plugin over its null device, writing into a FIFO that this script drains at about the pace of 48 kHz stereo
# 32-bit audio, so the engine runs in real time on silent input and the meters show silence.
# Prints one line per run (100 = one core):
#   process_cpu_percent       the whole process
#   message_thread_cpu_percent the message thread
#   non_audio_cpu_percent     every thread but the audio thread ("JUCE ALSA")
#   wakeups_per_second        context switches of all threads, voluntary and not (each one a wake-up)
# and with --threads one line per thread alive at the end: its id, name, CPU percent and wake-ups per second.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
silence=0
seconds=20
runs=3
threads=0
app=$root/build/orvane3/Orvane3_artefacts/Release/Standalone/Orvane3
while [ $# -gt 0 ]; do
  case $1 in
    --silence) silence=1 ;;
    --seconds) seconds=$2; shift ;;
    --runs) runs=$2; shift ;;
    --threads) threads=1 ;;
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
  # Xvfb has no window manager; the display first learns the atoms JUCE looks up (see tests/support/gui/run-under-xvfb.sh).
  HOME=$home xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash -c '
    for atom in WM_PROTOCOLS WM_TAKE_FOCUS WM_DELETE_WINDOW _NET_WM_PING WM_CHANGE_STATE WM_STATE \
                _NET_WM_WINDOW_TYPE _NET_WM_WINDOW_TYPE_NORMAL _NET_WM_STATE _NET_WM_STATE_HIDDEN; do
      xprop -root -f _NET_SUPPORTED 32a -set _NET_SUPPORTED "$atom"
    done
    "$1" > "$HOME/standalone.log" 2>&1 &
    pid=$!
    sleep 8
    # One line per thread: id, CPU ticks (user + system), context switches, name. The name (which may hold
    # blanks) is taken from comm; the ticks from the fields after the parenthesised name in stat.
    snapshot() {
      echo "process $(sed "s/.*) //" /proc/$pid/stat | awk "{ print \$12 + \$13 }") 0 process"
      for task in /proc/$pid/task/*; do
        local tid=${task##*/} ticks switches name
        ticks=$(sed "s/.*) //" "$task/stat" 2> /dev/null | awk "{ print \$12 + \$13 }") || continue
        switches=$(awk "/ctxt_switches/ { n += \$2 } END { print n + 0 }" "$task/status" 2> /dev/null) || continue
        name=$(tr " " "_" < "$task/comm" 2> /dev/null) || continue
        echo "$tid $ticks $switches $name"
      done
    }
    before=$(snapshot); t0=$(date +%s.%N)
    sleep "$2"
    after=$(snapshot); t1=$(date +%s.%N)
    kill $pid; wait $pid || true
    awk -v hz="$(getconf CLK_TCK)" -v span="$(echo "$t1 - $t0" | bc -l)" -v main="$pid" -v list="$3" "
      NR == FNR { ticks0[\$1] = \$2; switches0[\$1] = \$3; next }
      {
        cpu = 100 * (\$2 - ticks0[\$1]) / hz / span; wakeups = (\$3 - switches0[\$1]) / span
        if (\$1 == \"process\") { process = cpu; next }
        all += wakeups
        if (\$1 == main) message = cpu
        if (\$4 == \"JUCE_ALSA\") audio += cpu
        line[++n] = sprintf(\"  thread %s %s cpu_percent %.2f wakeups_per_second %.0f\", \$1, \$4, cpu, wakeups)
      }
      END {
        printf \"process_cpu_percent %.2f message_thread_cpu_percent %.2f non_audio_cpu_percent %.2f wakeups_per_second %.0f\\n\", process, message, process - audio, all
        if (list) for (i = 1; i <= n; ++i) print line[i]
      }" <(echo "$before") <(echo "$after")
  ' bash "$app" "$seconds" "$threads"
  # The Standalone has closed the FIFO, so the drain sees its end and stops at this mark.
  touch "$home/done"
  if [ -n "$drain" ]; then kill "$drain" 2> /dev/null || true; wait "$drain" 2> /dev/null || true; fi
  rm -rf "$home"
}

for ((i = 1; i <= runs; ++i)); do
  run_once
done
