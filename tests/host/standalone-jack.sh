#!/usr/bin/env bash
# The Standalone on a JACK server of the test's own (its own name; the dummy driver, no sound card), with a HOME
# and a virtual display of its own, as a user runs it where JACK owns the sound card: its settings file chooses
# the JACK device (the server's "system" ports), its input unmuted and the plug-in at the renderer's neutral
# settings. It must appear as the JACK client "Orvane3" with two inputs and two outputs. A player feeds its inputs
# and one recorder takes, in the same cycles, what the player played and what the Standalone put out; the player
# starts with JACK's transport, once every connection is made, so the recording holds the Standalone's whole
# answer to what it was played. That answer must be the renderer's (the host tests' --check-standalone-jack-recording).
# Last, an interrupt must end the Standalone cleanly.
#   standalone-jack.sh HOST_TESTS STANDALONE WORK_FOLDER
# Each run works in a folder of its own under WORK_FOLDER (removed when the run passes).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ "${1:-}" != --on-own-display ]; then
  exec "$here/../support/own-display.sh" "-screen 0 1280x1024x24" "$here/$(basename "$0")" --on-own-display "$@"
fi
shift
host_tests=$(realpath "$1")
standalone=$(realpath "$2")
mkdir -p "$3"
work=$(mktemp -d "$(realpath "$3")/run-XXXXXX")
cd "$work"
export HOME=$work/home
source "$here/jack-server.sh"
cleanup() {
  local status=$?
  stop_started_processes
  if [ "$status" -eq 0 ]; then rm -rf "$work"; else echo "kept $work" >&2; fi
}
trap cleanup EXIT

"$host_tests" --write-standalone-jack-settings "$HOME/.config/Orvane3.settings" > settings.log 2>&1 ||
  { echo "writing the Standalone's settings failed" >&2; cat settings.log >&2; exit 1; }
sox -R -n -r 48000 -c 2 -b 32 -e floating-point in.wav synth 30 whitenoise vol 0.5
start_jack_server "orvane3-standalone-jack-$$" 48000 256

"$standalone" > standalone.log 2>&1 &
standalone_pid=$!
pids+=("$standalone_pid")
has_port() { jack_lsp 2>/dev/null | grep -x "$1:$2" > /dev/null; }
standalone_ports() { [ "$(jack_lsp 2>/dev/null | grep -Ec '^Orvane3:(in|out)_[0-9]+$')" -eq 4 ] &&
                     has_port Orvane3 in_2 && has_port Orvane3 out_2; }
wait_for_seconds 60 standalone_ports ||
  { echo "the Standalone did not appear as the JACK client Orvane3 with two inputs and two outputs" >&2
    jack_lsp >&2 || true; cat standalone.log >&2; exit 1; }

# The player waits for the transport; it connects itself to the Standalone's inputs as it starts.
JACK_PLAY_CONNECT_TO="Orvane3:in_%d" jack-play -t -b 65536 in.wav > play.log 2>&1 &
player=jack-play-$!
pids+=($!)
# Ten seconds, of which making the connections below takes about two on a loaded machine (the check wants one
# played), all held in memory: a disk thread that falls behind on a loaded machine loses nothing.
jack-record -b 1048576 -n 4 -t 10 recording.wav > record.log 2>&1 &
record_pid=$!
recorder=jack-record-$record_pid
pids+=("$record_pid")
connected() { jack_lsp -c "$1" 2>/dev/null | grep -x "   $2" > /dev/null; }
wait_for_seconds 60 connected "$player:out_2" Orvane3:in_2 ||
  { echo "the player did not connect to the Standalone" >&2; cat play.log >&2; exit 1; }
wait_for_seconds 60 has_port "$recorder" in_4 || { echo "the recorder did not start" >&2; cat record.log >&2; exit 1; }
jack_connect "$player:out_1" "$recorder:in_1"
jack_connect "$player:out_2" "$recorder:in_2"
jack_connect Orvane3:out_1 "$recorder:in_3"
jack_connect Orvane3:out_2 "$recorder:in_4"
echo play | jack_transport > transport.log 2>&1
wait "$record_pid" || { echo "jack-record failed" >&2; cat record.log >&2; exit 1; }
kill -0 "$standalone_pid" || { echo "the Standalone ended while playing" >&2; cat standalone.log >&2; exit 1; }

"$host_tests" --check-standalone-jack-recording recording.wav "$work" ||
  { echo "what the Standalone played through JACK is not what the renderer renders" >&2; exit 1; }

# An interrupt ends it cleanly, within 30 s (a process that has ended is a zombie until it is waited for).
has_ended() { local state; state=$(awk '{ print $3 }' "/proc/$1/stat" 2> /dev/null) || return 0; [ "$state" = Z ]; }
kill -INT "$standalone_pid"
wait_for_seconds 30 has_ended "$standalone_pid" || kill -KILL "$standalone_pid"
status=0
wait "$standalone_pid" || status=$?
[ "$status" -eq 0 ] ||
  { echo "the Standalone did not quit cleanly on an interrupt (status $status)" >&2; cat standalone.log >&2; exit 1; }
