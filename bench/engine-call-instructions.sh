#!/usr/bin/env bash
# How even the engine's calls are, free of the machine's noise: the instructions each engine process call runs
# (valgrind's callgrind, one count per call), for the renderer's engine over pink noise at 48 kHz with every band
# compressing, in both channel modes, at every quality and at engine blocks of 32, 64 and 256 samples. A
# measurement, not a test. Instructions are not time (caches, the processor's AVX-512 forms, which valgrind does
# not run), but a call that does the work of several shows as one whose count is a multiple of the median's.
#
#   bench/engine-call-instructions.sh [RENDERER] [SECONDS]
#
# RENDERER defaults to the Release build's; SECONDS (default 1) of input. Prints one line per stream: the calls,
# the median, 99th percentile and largest count, and the largest and the 99th percentile over the median.
set -euo pipefail
command -v valgrind > /dev/null || { echo "this measurement needs valgrind (apt-get install valgrind)" >&2; exit 1; }
here=$(cd "$(dirname "$0")" && pwd)
renderer=$(realpath "${1:-$here/../build/orvane3-render}")
seconds=${2:-1}
# The engine's own per-call function: callgrind counts inside it only, and writes a count each time it returns.
# The master quality runs in double precision.
call_of() {
  local precision=float
  [ "$1" -ne 2 ] || precision=double
  echo "vq::orvane::v3::Processor<$precision>::process(float* const*, float* const*, unsigned int)"
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sox -n -r 48000 -c 2 -b 24 "$work/in.wav" synth "$seconds" pinknoise vol 0.5

stream() {
  local topology=$1 quality=$2 block=$3 mode=$4 dir="$work/t$1q$2b$3" call
  call=$(call_of "$quality")
  mkdir "$dir"
  valgrind --tool=callgrind --collect-atstart=no "--toggle-collect=$call" "--dump-after=$call" \
    --callgrind-out-file="$dir/calls" \
    "$renderer" --quality "$quality" --topology "$topology" --block "$block" \
    --set 'bands.*.*.thresholdDb=-40' --set 'bands.*.*.ratio=4' "$work/in.wav" "$dir/out.wav" > /dev/null 2>&1
  # One file per call: calls.1, calls.2, ... (the one written at exit is `calls`).
  local file
  for file in "$dir"/calls.*; do
    sed -n 's/^totals: *\([0-9]*\).*/\1/p' "$file"
  done | sort -n | awk -v name="$(printf '%-12s %5s %5s' "$mode" "$quality" "$block")" '
    { count[NR] = $1 }
    END {
      median = count[int(NR / 2) + 1]; p99 = count[int(NR * 0.99) + 1]; largest = count[NR]
      printf "%s %6d %10d %10d %10d %7.2f %7.2f\n", name, NR, median, p99, largest, largest / median, p99 / median
    }'
  rm -rf "$dir"
}

# The streams run side by side, one per processor; their lines print in order.
count=0
for topology in 0 1; do
  mode=$([ "$topology" -eq 0 ] && echo left/right || echo centre/side)
  for quality in 0 1 2; do
    for block in 32 64 256; do
      count=$((count + 1))
      stream "$topology" "$quality" "$block" "$mode" > "$work/line.$count" &
      while [ "$(jobs -rp | wc -l)" -ge "$(nproc)" ]; do wait -n; done
    done
  done
done
wait
printf '%-12s %5s %5s %6s %10s %10s %10s %7s %7s\n' mode quality block calls median p99 largest max/med p99/med
for i in $(seq "$count"); do cat "$work/line.$i"; done
