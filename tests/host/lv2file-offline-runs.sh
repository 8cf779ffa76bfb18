#!/usr/bin/env bash
# A measurement, not run by ctest: offline renders in lv2file (free-wheeling) through the installed LV2 with
# "offline_render_master_Q" set, each held against the renderer at the master quality. Per run it prints the
# largest difference from that reference (over the whole file and over its first 0.1 s of sound), the
# largest difference from the real-time quality's reference over that first 0.1 s (it must be far above the
# first: the two qualities are told apart), and the longest stretch of digital silence after the latency (a
# dropout). The plug-in hands its engine blocks of 32 frames (at 44.1 kHz, whatever lv2file's block length),
# one engine block late: the references are the renderer's in such blocks, that much later. Exits non-zero when
# a run differs from the master reference by more than 1e-6 or has silence.
#   lv2file-offline-runs.sh BUILD_DIR [RUNS] [SECONDS]
set -euo pipefail
build=$(cd "$1" && pwd)
runs=${2:-20}
seconds=${3:-20}
# shellcheck source=offline-install.sh
source "$(cd "$(dirname "$0")" && pwd)/offline-install.sh"
uri=https://vorquell.example/plugins/orvane3
block=512
engine_block=32

sox -n -r 44100 -c 2 -b 32 -e floating-point in.wav synth "$seconds" whitenoise vol 0.3
render=("$build/orvane3-render" --slope 1 --topology 0 --bands 11111 --crossovers 160,800,4000,11000 --block "$engine_block")
latency=$("${render[@]}" --quality 2 in.wav master.wav 2>&1 | sed -n 's/.*latency=\([0-9]*\).*/\1/p')
"${render[@]}" --quality 1 in.wav realtime.wav 2> /dev/null
sox -V1 master.wav -t f32 master.raw
sox -V1 realtime.wav -t f32 realtime.raw

latency=$((latency + engine_block))
echo "lv2file $(dpkg-query -W -f='${Version}' lv2file), ${seconds} s at 44.1 kHz, stereo, latency $latency samples"
printf '%4s %12s %12s %14s %10s %8s\n' run "vs master" "first 0.1 s" "vs real-time" "silence" "time"
failed=0
for run in $(seq "$runs"); do
  start=$(date +%s.%N)
  lv2file -i in.wav -o out.wav -b "$block" -P "Offline master" -p freeWheeling:1 "$uri" > lv2file.log 2>&1 ||
    { echo "lv2file failed:" >&2; cat lv2file.log >&2; exit 1; }
  end=$(date +%s.%N)
  sox -V1 out.wav -t f32 out.raw
  python3 - "$latency" "$run" "$(echo "$end - $start" | bc)" "$engine_block" <<'PY' && status=0 || status=$?
import array, sys
latency, run, elapsed, block = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4])
def load(name):
    a = array.array('f')
    with open(name, 'rb') as f:
        a.frombytes(f.read())
    return a
out, master, realtime = load('out.raw'), load('master.raw'), load('realtime.raw')
assert len(out) == len(master), (len(out), len(master))
# One engine block later, as the plug-in's output.
master = array.array('f', [0.0] * 2 * block) + master[:len(master) - 2 * block]
realtime = array.array('f', [0.0] * 2 * block) + realtime[:len(realtime) - 2 * block]
frames = len(out) // 2
early = 2 * (latency + 4410)
whole = max(abs(a - b) for a, b in zip(out, master))
first = max(abs(a - b) for a, b in zip(out[:early], master[:early]))
versus = max(abs(a - b) for a, b in zip(out[:early], realtime[:early]))
longest = current = 0
for i in range(latency, frames):
    current = current + 1 if out[2 * i] == 0.0 and out[2 * i + 1] == 0.0 else 0
    longest = max(longest, current)
print(f"{run:4d} {whole:12.3g} {first:12.3g} {versus:14.3g} {longest:10d} {elapsed:7.2f}s")
sys.exit(0 if whole <= 1e-6 and longest == 0 and versus > 1e-5 else 1)
PY
  [ "$status" -eq 0 ] || failed=$((failed + 1))
done
echo "$failed of $runs runs failed"
[ "$failed" -eq 0 ]
