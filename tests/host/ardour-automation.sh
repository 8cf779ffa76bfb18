#!/usr/bin/env bash
# A measurement, not run by ctest: where a step in the plug-in's output-gain automation lands in an Ardour 7
# export (headless: ardour7-lua records noise and writes the automation, ardour-automation.lua; ardour7-export
# renders), through the installed LV2 and VST3, with the step's points in audio time and in music time (Ardour
# 7's default). Each case exports the session with the step and with a flat line at the old value and prints,
# relative to the step's point: the first frame where the two exports differ by more than 1e-4 (onset), where
# the level has made half its change (in amplitude), and where it is within 1 % of the new level (settled);
# and the largest difference before the step (0: the exports agree to the bit there).
#   ardour-automation.sh BUILD_DIR [STEP_AT...]
set -euo pipefail
build=$(cd "$1" && pwd)
shift
steps=("${@:-100000 100613}")
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=offline-install.sh
source "$here/offline-install.sh"
mkdir -p "$HOME/.vst3"
cp -a "$work/prefix/lib/vst3/Orvane3.vst3" "$HOME/.vst3/"
# Ardour finds VST3 plug-ins through its scanner's cache (keyed by the bundle's absolute path).
LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -q -f "$HOME/.vst3/Orvane3.vst3"
export SECONDS_TO_RECORD=3 SESSION_NAME=orvane3

# ardour7-export at times writes an empty file and reports success, and at times never starts its render (its
# butler thread waits for ever in start_audio_export, before the plug-in runs): it exports again then.
export_session() { # SESSION_DIR SNAPSHOT OUT
  for attempt in 1 2 3 4 5 6; do
    rm -f "$3"
    status=0
    timeout -k 10 300 ardour7-export -b float -o "$3" "$1" "$2" > export.log 2>&1 || status=$?
    [ "$status" -eq 124 ] && continue
    [ "$status" -eq 0 ] || { cat export.log >&2; return 1; }
    [ "$(soxi -s "$3" 2> /dev/null || echo 0)" -gt 0 ] && return 0
  done
  return 1
}

echo "Ardour $(dpkg-query -W -f='${Version}' ardour), 44.1 kHz, output gain stepped from 0 dB to -6 dB (LV2) or from 0.75 to 0.6 (VST3, normalised)"
printf '%-5s %-6s %8s %7s %6s %8s %14s\n' format time point onset half settled "before step"
for format in LV2 VST3; do
  if [ "$format" = LV2 ]; then
    export URI=https://vorquell.example/plugins/orvane3 PARAMETER=OutputGain FROM=0 TO=-6
  else
    export URI=Orvane3 PARAMETER="Out Gain" FROM=0.75 TO=0.6
  fi
  for domain in audio music; do
    for step in ${steps[*]}; do
      export FORMAT=$format TIME_DOMAIN=$domain STEP_AT=$step SESSION_DIR=$work/session-$format-$domain-$step
      ardour7-lua "$here/ardour-automation.lua" > record.log 2>&1 ||
        { echo "recording failed:" >&2; cat record.log >&2; exit 1; }
      point=$(sed -n 's/^point \([1-9][0-9]*\) .*$/\1/p' record.log)
      export_session "$SESSION_DIR" "$SESSION_NAME" "$work/stepped.wav"
      export_session "$SESSION_DIR" flat "$work/flat.wav"
      sox -V1 stepped.wav -t f32 stepped.raw
      sox -V1 flat.wav -t f32 flat.raw
      python3 - "$format" "$domain" "$point" <<'PY'
import array, sys
format, domain, point = sys.argv[1], sys.argv[2], int(sys.argv[3])
def load(name):
    a = array.array('f')
    with open(name, 'rb') as f:
        a.frombytes(f.read())
    return a
a, b = load('stepped.raw'), load('flat.raw')
frames = min(len(a), len(b)) // 2
def differs(i, tolerance):
    return abs(a[2 * i] - b[2 * i]) > tolerance or abs(a[2 * i + 1] - b[2 * i + 1]) > tolerance
before = max(max(abs(a[2 * i] - b[2 * i]), abs(a[2 * i + 1] - b[2 * i + 1])) for i in range(point - 2048))
onset = next(i for i in range(frames) if differs(i, 1e-4))
def ratio(i):  # the level of the stepped export against the flat one over 8 frames
    return sum(abs(x) for x in a[2 * i:2 * i + 16]) / sum(abs(x) for x in b[2 * i:2 * i + 16])
final = ratio(point + 6000)
half = next(i for i in range(onset, frames) if abs(ratio(i) - 1) >= 0.5 * abs(final - 1))
settled = next(i for i in range(onset, frames) if abs(ratio(i) - final) <= 0.01 * abs(final - 1))
print(f"{format:5s} {domain:6s} {point:8d} {onset - point:+7d} {half - point:+6d} {settled - point:+8d} {before:14.3g}")
PY
    done
  done
done
