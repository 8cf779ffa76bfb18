#!/usr/bin/env bash
# The Standalone as a user starts it: under a virtual display, without a sound card. Its window must
# appear, and an interrupt (as from a terminal) must end it cleanly with status 0.
#   standalone-under-xvfb.sh STANDALONE SCREENSHOT
set -euo pipefail
standalone=$1
screenshot=$2

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

export HOME=$home
exec xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  standalone=$1; screenshot=$2
  "$standalone" &
  pid=$!
  for _ in $(seq 100); do
    xwininfo -root -tree | grep -q "\"Orvane3\"" && break
    sleep 0.2
  done
  if ! xwininfo -root -tree | grep -q "\"Orvane3\""; then
    echo "no Orvane3 window appeared" >&2; kill -KILL $pid; exit 1
  fi
  sleep 1
  xwd -root -silent > "$screenshot" || true
  kill -INT $pid
  for _ in $(seq 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
  if kill -0 $pid 2>/dev/null; then echo "the Standalone did not quit on an interrupt" >&2; kill -KILL $pid; exit 1; fi
  wait $pid
' bash "$standalone" "$screenshot"
