#!/usr/bin/env bash
# The Standalone as a user starts it: under a virtual display of its own, without a sound card. Its window must
# appear; resized (as by a window manager) the editor must follow; an interrupt (as from a terminal) must end
# it cleanly with status 0, the editor remembering its new width. It writes nothing to stderr, though it looks for
# JACK devices as it starts and no JACK server runs (a server name of the test's own, which nothing serves). What
# the window showed after the resize is kept as a PNG.
#   standalone-under-xvfb.sh STANDALONE SCREENSHOT.png
set -euo pipefail
standalone=$1
screenshot=$2

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

export HOME=$home JACK_DEFAULT_SERVER=orvane3-no-server-$$ JACK_NO_START_SERVER=1
"$(dirname "$0")/../support/own-display.sh" "-screen 0 1600x1200x24" bash -c '
  set -u
  standalone=$1; screenshot=$2
  fail() { echo "$1" >&2; kill -KILL $pid 2>/dev/null; exit 1; }
  width_of() { xwininfo -id "$1" | sed -n "s/^ *Width: //p"; }
  "$standalone" 2> "$HOME/stderr.log" &
  pid=$!
  window=
  for _ in $(seq 100); do
    window=$(xdotool search --name "^Orvane3\$" 2>/dev/null | head -1) && [ -n "$window" ] && break
    sleep 0.2
  done
  [ -n "$window" ] || fail "no Orvane3 window appeared"
  for _ in $(seq 100); do xwininfo -id "$window" | grep -q "Map State: IsViewable" && break; sleep 0.2; done
  xwininfo -id "$window" | grep -q "Map State: IsViewable" || fail "the Orvane3 window was never shown"
  before=$(width_of "$window")
  target=$((before + 400))
  xdotool windowsize "$window" "$target" 900
  for _ in $(seq 50); do [ "$(width_of "$window")" -ge $((target - 20)) ] && break; sleep 0.2; done
  [ "$(width_of "$window")" -ge $((target - 20)) ] || fail "the window kept its width $(width_of "$window")"
  sleep 0.5
  # Written beside the PNG and moved over it: another run at the same time writes the same file.
  xwd -id "$window" -silent | xwdtopnm 2>/dev/null | pnmtopng > "$screenshot.$$" && mv "$screenshot.$$" "$screenshot" ||
    fail "no screenshot"
  kill -INT $pid
  for _ in $(seq 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
  kill -0 $pid 2>/dev/null && fail "the Standalone did not quit on an interrupt"
  wait $pid
  # The editor followed the window: it stores its width (the window less its border) as it closes.
  stored=$(sed -n "s/.*name=\"UIWidth\" val=\"\([0-9]*\)\".*/\1/p" "$HOME/.config/Vorquell/common/orvane3plugin.settings")
  [ -n "$stored" ] && [ "$stored" -ge $((target - 20)) ] || { echo "the editor did not follow: width ${stored:-none} in a window of $target" >&2; exit 1; }
  [ ! -s "$HOME/stderr.log" ] || { echo "the Standalone wrote to stderr:" >&2; cat "$HOME/stderr.log" >&2; exit 1; }
' bash "$standalone" "$screenshot"
