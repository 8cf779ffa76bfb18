#!/usr/bin/env bash
# The LV2 in a host started without a display (no DISPLAY), as a console host or a render job runs: it renders,
# and no process of it tries to reach an X server. Whatever answers as :0 on the machine (another session's or
# user's X server, or one that accepts and never answers) is not the host's display; a connection to one could
# block the plug-in's instantiation without end. lv2file renders a short file under strace, which records every
# connect() of every thread.
#   lv2file-without-display.sh LV2_FOLDER URI WORK_FOLDER
# Exits 77 (skipped) where strace may not trace (a container without ptrace).
set -euo pipefail
export LV2_PATH=$1
uri=$2
mkdir -p "$3"
work=$(mktemp -d "$3/run-XXXXXX")
trap 'status=$?; if [ "$status" -eq 0 ] || [ "$status" -eq 77 ]; then rm -rf "$work"; else echo "kept $work" >&2; fi' EXIT
cd "$work"
export HOME=$work
unset DISPLAY

strace -f -qq -e trace=none true 2> /dev/null || { echo "strace cannot trace here" >&2; exit 77; }

sox -n -r 48000 -c 2 -b 32 -e floating-point in.wav synth 0.5 pinknoise vol 0.5
strace -f -qq -e trace=connect -o connects.txt lv2file -i in.wav -o out.wav "$uri" > lv2file.log 2>&1 ||
  { echo "lv2file failed" >&2; cat lv2file.log >&2; exit 1; }
[ "$(soxi -s out.wav)" -eq "$(soxi -s in.wav)" ] || { echo "lv2file rendered a file of another length" >&2; exit 1; }

# X11's local sockets (/tmp/.X11-unix/X<n>, abstract or not) and its TCP ports 6000 and up.
if grep -E '\.X11-unix|sin_port=htons\(60[0-9][0-9]\)' connects.txt > x11.txt; then
  echo "the plug-in tried to reach an X server without a display:" >&2
  cat x11.txt >&2
  exit 1
fi
