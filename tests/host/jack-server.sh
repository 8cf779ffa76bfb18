# Sourced by the jalv tests: a JACK server of the test's own (its own name; the dummy driver, no sound card)
# and the cleanup of every process the test started, by process id: the clients first, then the server.
# shellcheck shell=bash

pids=()
jack_pid=

stop_started_processes() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  if [ -n "$jack_pid" ]; then
    kill "$jack_pid" 2>/dev/null || true
    wait "$jack_pid" 2>/dev/null || true
  fi
}

# start_jack_server NAME RATE [PERIOD]: runs `jackd -n NAME` (periods of PERIOD frames, 512 unless given) and
# points every client of this script at it. The server runs synchronously: every client finishes every cycle,
# however loaded the machine, so no output is dropped for being late. JACK registers at most 8 servers per machine, and a server that is killed (not stopped) keeps its entry: the
# server is stopped after its clients, so it leaves cleanly, and lives at most 5 minutes should the test
# itself be killed. While others hold every entry, it tries again (for up to a minute).
start_jack_server() {
  export JACK_DEFAULT_SERVER=$1 JACK_NO_AUDIO_RESERVATION=1 JACK_NO_START_SERVER=1
  local _
  for _ in $(seq 60); do
    timeout 300 jackd -n "$1" --sync --timeout 10000 --no-realtime -d dummy -r "$2" -p "${3:-512}" > jackd.log 2>&1 &
    jack_pid=$!
    jack_wait -w -t 10 > jack_wait.log 2>&1 && return 0
    kill "$jack_pid" 2>/dev/null || true
    wait "$jack_pid" 2>/dev/null || true
    jack_pid=
    grep -q "Too many servers already active" jackd.log || break
    sleep 1
  done
  echo "the JACK server $1 did not start" >&2
  cat jackd.log jack_wait.log >&2
  return 1
}

# wait_for COMMAND...: retries the command for up to 60 s (a bound for a failing test only; by the clock, as
# the command itself may take a while on a busy machine). wait_for_seconds SECONDS COMMAND... takes another bound.
# A JACK query (jack_lsp) is a client that opens and closes, and on a loaded machine the server can hold a
# closing client for twice its client timeout (20 s here) before it carries on: the bound outlasts that, and the
# retries come a quarter of a second apart, so a wait opens few such clients.
wait_for() {
  wait_for_seconds 60 "$@"
}
wait_for_seconds() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.25
  done
}

# start_jalv CLIENT LOG JALV_ARGUMENTS...: runs jalv as JACK client CLIENT, its console reading the fifo
# `control` (held open on descriptor 3, so jalv does not see the end of its input), its output in LOG, and
# waits until its second output port exists. Sets jalv_pid.
start_jalv() {
  local client=$1 log=$2
  shift 2
  mkfifo control
  jalv -n "$client" "$@" < control > "$log" 2>&1 &
  jalv_pid=$!
  pids+=("$jalv_pid")
  exec 3> control
  wait_for bash -c "jack_lsp 2>/dev/null | grep -q '^$client:audio_out_2\$'" ||
    { echo "jalv did not start the plug-in" >&2; cat "$log" >&2; return 1; }
}

# play_and_record CLIENT INPUT SECONDS OUTPUT: plays INPUT into CLIENT's inputs and records SECONDS of its
# outputs into OUTPUT. The player and the recorder connect themselves as they start (a player that must be
# connected afterwards may have finished its file by then on a loaded machine); large disk buffers, as the
# clients' disk threads may fall behind on a loaded machine.
play_and_record() {
  local record_pid
  JACK_PLAY_CONNECT_TO="$1:audio_in_%d" jack-play -b 65536 "$2" > play.log 2>&1 &
  pids+=($!)
  jack-record -b 65536 -p "$1:audio_out_%d" -t "$3" "$4" > record.log 2>&1 &
  record_pid=$!
  pids+=("$record_pid")
  wait "$record_pid" || { echo "jack-record failed" >&2; cat record.log >&2; return 1; }
}
