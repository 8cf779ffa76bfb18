#!/usr/bin/env bash
# A measurement, not run by ctest: an export (Ardour's free-wheeling render of the session range) through the
# installed LV2 with "offline_render_master_Q" set, in Ardour 7 headless. ardour7-lua records white noise from
# the dummy backend onto a stereo track that holds the plug-in with that preset, and moves the take a second
# into the session (ardour-record.lua); ardour7-export renders the session to 32-bit float. Ardour compensates
# the plug-in's latency, so export sample k is the renderer's sample k + the renderer's latency for the session's
# audio (a second of silence, the take, then the plug-in's latency's length of silence; the plug-in's latency
# also holds the engine block it gathers the host's frames into). Per run it
# prints the largest difference from the renderer at the master quality (whole file, and its first 0.1 s of
# sound), the largest difference from the real-time quality over that first 0.1 s (far above: the qualities
# are told apart), and the longest stretch of digital silence after the take starts (a dropout). Exits
# non-zero when an export differs from the master reference by more than 1e-6 or has such silence.
#   ardour-export.sh BUILD_DIR [RUNS] [SECONDS]
set -euo pipefail
build=$(cd "$1" && pwd)
runs=${2:-3}
seconds=${3:-10}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=offline-install.sh
source "$here/offline-install.sh"
export URI=https://vorquell.example/plugins/orvane3 PRESET="Offline master" SECONDS_TO_RECORD=$seconds
render=("$build/orvane3-render" --slope 1 --topology 0 --bands 11111 --crossovers 160,800,4000,11000)

echo "Ardour $(dpkg-query -W -f='${Version}' ardour), about ${seconds} s recorded at 44.1 kHz, stereo"
printf '%4s %9s %12s %12s %14s %10s\n' run latency "vs master" "first 0.1 s" "vs real-time" "silence"
failed=0
for run in $(seq "$runs"); do
  export SESSION_DIR=$work/session-$run SESSION_NAME=orvane3
  ardour7-lua "$here/ardour-record.lua" > record-$run.log 2>&1 ||
    { echo "recording failed:" >&2; cat record-$run.log >&2; exit 1; }
  latency=$(sed -n 's/^latency \([0-9]*\)$/\1/p' record-$run.log)
  lead=$(sed -n 's/^take at \([0-9]*\) .*$/\1/p' record-$run.log)
  # ardour7-export at times writes an empty file and reports success (seen about once in three runs here,
  # with or without the plug-in), and at times never starts its render (its butler thread waits for ever in
  # start_audio_export, before the plug-in runs): it exports again then.
  for attempt in 1 2 3; do
    rm -f out.wav
    status=0
    timeout -k 10 300 ardour7-export -b float -o "$work/out.wav" "$SESSION_DIR" "$SESSION_NAME" > export-$run.log 2>&1 ||
      status=$?
    [ "$status" -eq 124 ] && continue
    [ "$status" -eq 0 ] || { echo "export failed:" >&2; cat export-$run.log >&2; exit 1; }
    [ "$(soxi -s out.wav 2> /dev/null || echo 0)" -gt 0 ] && break
  done

  takes=("$SESSION_DIR"/interchange/*/audiofiles/*.wav)
  [ "${#takes[@]}" -eq 2 ] || { echo "expected one stereo take, found: ${takes[*]}" >&2; exit 1; }
  sox -V1 -M "${takes[0]}" "${takes[1]}" -e floating-point -b 32 in.wav pad "${lead}s" "${latency}s"
  rendered=$("${render[@]}" --quality 2 in.wav master.wav 2>&1 | sed -n 's/.*latency=\([0-9]*\).*/\1/p')
  "${render[@]}" --quality 1 in.wav realtime.wav 2> /dev/null
  for name in out master realtime; do sox -V1 "$name.wav" -t f32 "$name.raw"; done
  python3 - "$latency" "$lead" "$run" "$rendered" <<'PY' && status=0 || status=$?
import array, sys
latency, lead, run, rendered = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
def load(name):
    a = array.array('f')
    with open(name, 'rb') as f:
        a.frombytes(f.read())
    return a
out, master, realtime = load('out.raw'), load('master.raw'), load('realtime.raw')
frames = len(out) // 2
assert len(master) == 2 * (frames + latency) and rendered <= latency, (len(out), len(master), rendered)
master, realtime = master[2 * rendered:], realtime[2 * rendered:]
# The take starts after the lead's silence (export sample k is the session's sample k).
start = lead
early = 2 * min(frames, start + 4410)
whole = max(abs(a - b) for a, b in zip(out, master))
first = max(abs(a - b) for a, b in zip(out[:early], master[:early]))
versus = max(abs(a - b) for a, b in zip(out[:early], realtime[:early]))
longest = current = 0
for i in range(start, frames):
    current = current + 1 if out[2 * i] == 0.0 and out[2 * i + 1] == 0.0 else 0
    longest = max(longest, current)
print(f"{run:4d} {latency:9d} {whole:12.3g} {first:12.3g} {versus:14.3g} {longest:10d}")
sys.exit(0 if whole <= 1e-6 and longest == 0 and versus > 1e-5 and start + 4410 < frames else 1)
PY
  [ "$status" -eq 0 ] || failed=$((failed + 1))
done
echo "$failed of $runs exports failed"
[ "$failed" -eq 0 ]
