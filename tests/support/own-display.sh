#!/usr/bin/env bash
# Runs a command on a virtual X display of its own, and stops that display afterwards.
#   own-display.sh "XVFB_ARGUMENTS" COMMAND [ARGUMENTS...]
# Xvfb picks the display number itself (-displayfd: the first number no server holds, taken atomically through
# its lock file), so runs started at the same moment, in one suite or in two, never share a display. The
# display admits only clients that hold its cookie, kept in a folder of the run's own with XAUTHORITY pointing
# at it. The command's exit status is the script's.
set -euo pipefail
server_arguments=$1
shift

folder=$(mktemp -d "${TMPDIR:-/tmp}/orvane3-display-XXXXXX")
server=
stop_display() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$folder"
}
trap stop_display EXIT

export XAUTHORITY=$folder/Xauthority
touch "$XAUTHORITY"
cookie=$(mcookie)
# The server takes every cookie its file holds when it starts, whatever display the entry names; the clients
# look theirs up by display number, which is known only once the server has chosen it (added below).
xauth -q add :0 . "$cookie"

mkfifo "$folder/display"
# shellcheck disable=SC2086 # the server's arguments are words
Xvfb -displayfd 3 $server_arguments -nolisten tcp -auth "$XAUTHORITY" 3> "$folder/display" 2> "$folder/xvfb.log" &
server=$!
# The number arrives once the server accepts connections; a server that fails closes the pipe instead.
if ! read -r -t 60 number < "$folder/display" || [ -z "$number" ]; then
  echo "Xvfb did not start" >&2
  cat "$folder/xvfb.log" >&2
  exit 1
fi
export DISPLAY=:$number
xauth -q add "$DISPLAY" . "$cookie"

set +e
"$@"
status=$?
set -e
exit "$status"
