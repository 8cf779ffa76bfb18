#!/usr/bin/env bash
# A measurement, not run by ctest: the CPU time of every run() call of the built LV2 in a host that announces
# blocks of 4096 frames (buf-size:maxBlockLength) and calls with periods of 32, 64 and 256 frames, at every
# filter quality, beside a peer five-band compressor (Debian's lsp-plugins-lv2 mb_compressor_stereo, five bands
# compressing) run the same way in the same session. Both are pinned to one core, in turns, over the same
# 48 kHz stereo pink noise. Prints, per stream: median, p99 and largest CPU time of a call in microseconds and
# the largest over the median (an even stream keeps it low: no call does the work of several).
#   callback-costs.sh RTBENCH LV2_FOLDER [CORE] [SECONDS]
# RTBENCH is the rtbench host (an LV2 host that times each run() call with the thread's CPU clock).
set -euo pipefail
rtbench=$(realpath "$1")
folder=$(realpath "$2")
core=${3:-2}
seconds=${4:-10}
uri=https://vorquell.example/plugins/orvane3
peer=http://lsp-plug.in/plugins/lv2/mb_compressor_stereo

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work LV2_PATH=$folder:/usr/lib/lv2
sox -n -r 48000 -c 2 -b 32 -e floating-point "$work/in.wav" synth "$seconds" pinknoise vol 0.5

# The peer: classic (IIR) crossovers at 120/500/2000/6000 Hz, every band at ratio 4 from -30 dBFS, 10/100 ms.
peer_controls=(-c mode 0)
splits=(120 500 2000 6000)
for i in 1 2 3 4 5 6 7; do peer_controls+=(-c "cbe_$i" "$((i <= 4))"); done
for i in 1 2 3 4; do peer_controls+=(-c "sf_$i" "${splits[i - 1]}"); done
for b in 0 1 2 3 4; do
  peer_controls+=(-c "ce_$b" 1 -c "cr_$b" 4 -c "al_$b" 0.031623 -c "at_$b" 10 -c "rt_$b" 100)
done

# One stream of the plug-in URI with rtbench's options: prints "median p99 max max/median" of the per-call
# CPU times.
stream() {
  local plugin=$1
  shift
  taskset -c "$core" "$rtbench" -W 2 -M 4096 "$@" "$work/in.wav" "$plugin" 2> /dev/null |
    sed -n 's/^cpu_us .*p50=\([0-9.]*\) p99=\([0-9.]*\) p999=[0-9.]* max=\([0-9.]*\).*/\1 \2 \3/p' |
    awk '{ printf "%8.2f %8.2f %8.2f %7.1f", $1, $2, $3, $3 / $1 }'
}

echo "# $(nproc) CPUs, load $(cut -d' ' -f1-3 /proc/loadavg), core $core, ${seconds} s at 48 kHz, announced 4096"
printf '%-8s %6s | %-35s | %-35s\n' quality period "ours: median p99 max (us), max/med" "peer: median p99 max (us), max/med"
for quality in 0 1 2; do
  for period in 32 64 256; do
    ours=$(stream "$uri" -p "$period" -q "$quality")
    theirs=$(stream "$peer" -p "$period" "${peer_controls[@]}")
    printf '%-8s %6s | %-35s | %-35s\n' "$quality" "$period" "$ours" "$theirs"
  done
done
