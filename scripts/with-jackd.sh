#!/usr/bin/env bash
# Runs a command against a private JACK server and always stops the server afterwards.
#
#   with-jackd.sh [--period FRAMES] [--rate HZ] [--] COMMAND [ARGS...]
#
# Starts `jackd --no-realtime -d dummy` under a name of its own (so parallel runs never share a
# server), waits until it answers, runs COMMAND with JACK_DEFAULT_SERVER set to that name, and
# stops the server on every path. The exit status is COMMAND's (or 1 if the server never came).
set -uo pipefail

period=256
rate=48000
while [ $# -gt 0 ]; do
  case "$1" in
    --period) period=$2; shift 2 ;;
    --rate) rate=$2; shift 2 ;;
    --) shift; break ;;
    *) break ;;
  esac
done
if [ $# -eq 0 ]; then
  echo "usage: $0 [--period FRAMES] [--rate HZ] [--] COMMAND [ARGS...]" >&2
  exit 2
fi

name="rqt60-$$-${RANDOM}"
log=$(mktemp -t jackd-XXXXXX.log)
jackd_pid=""

# Stops jackd: SIGTERM, and SIGKILL if it is still there after 10 s.
stop_jackd() {  # pid; returns 0 when it ended by itself
  local pid=$1
  kill -TERM "$pid" 2>/dev/null
  for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || { wait "$pid" 2>/dev/null; return 0; }
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  return 1
}

stop_server() {
  if [ -n "$jackd_pid" ] && kill -0 "$jackd_pid" 2>/dev/null; then
    if ! stop_jackd "$jackd_pid"; then
      # A killed jackd leaves its entry in the machine's server registry (eight places); a
      # server of the same name reclaims it and gives it back when it stops.
      JACK_NO_AUDIO_RESERVATION=1 jackd -n "$name" --no-realtime -d dummy >/dev/null 2>&1 &
      local again=$!
      for _ in $(seq 50); do jack_lsp >/dev/null 2>&1 && break; sleep 0.1; done
      stop_jackd "$again"
    fi
  fi
  rm -f "$log"
}
trap stop_server EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# No device reservation over D-Bus: there is no sound hardware, and no session bus either.
# If this script is killed outright, jackd gets SIGTERM and still leaves the server registry
# (eight entries for the whole machine) clean.
JACK_NO_AUDIO_RESERVATION=1 setpriv --pdeathsig TERM -- \
  jackd -n "$name" --no-realtime -d dummy -r "$rate" -p "$period" >"$log" 2>&1 &
jackd_pid=$!

export JACK_DEFAULT_SERVER="$name"
# Nothing in here may start a server of its own when ours is not up yet.
export JACK_NO_START_SERVER=1
ready=0
for _ in $(seq 100); do  # up to 10 s
  if ! kill -0 "$jackd_pid" 2>/dev/null; then break; fi
  if jack_lsp >/dev/null 2>&1; then ready=1; break; fi
  sleep 0.1
done
if [ "$ready" -ne 1 ]; then
  echo "with-jackd: the JACK server did not start:" >&2
  cat "$log" >&2
  exit 1
fi

"$@"
