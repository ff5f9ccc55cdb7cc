#!/usr/bin/env bash
# A whole `rqt60-cli update --midi jack` against `rqt60-sim --midi jack`, both under pw-jack, in a
# private PipeWire session (scripts/with-pipewire.sh) at PipeWire's default settings: RUNS times
# as the programs run (asking for a short quantum while the run has its ports open), and once
# with the user's own PIPEWIRE_LATENCY at PipeWire's default quantum (1024/48000), which the
# program leaves alone. For each run: seconds, the requests the simulator took (1024 writes and 1024
# reads when nothing was lost), the median time from one block's WriteRequest to the next (the
# round trip the period sets), the longest pause between two messages and the time less all
# pauses over half a second (a lost message costs a time-out: 1 s for a block, 30 s for a read).
#
#   bench/pipewire_update.sh [BUILD_DIR] [RUNS]
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/dev}" && pwd)
runs=${2:-3}
if [ -z "${RQT60_IN_PIPEWIRE_SESSION:-}" ]; then
  exec "$root/scripts/with-pipewire.sh" "$0" "$build" "$runs"
fi
cli=$build/src/cli/rqt60-cli
sim=$build/src/sim/rqt60-sim
work=$(mktemp -d)
sim_pid=""
trap '[ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT

one_run() {  # label [ENV=VALUE...]
  local label=$1
  shift
  pw-jack "$sim" --midi jack --name "TARN RQT-60 (16)" --main 1.00 --trace >"$work/sim.log" 2>&1 &
  sim_pid=$!
  for _ in $(seq 200); do
    pw-jack "$cli" list --midi jack --instance 16 >/dev/null 2>&1 && break
    sleep 0.1
  done
  local start end
  start=$(date +%s.%N)
  env "$@" pw-jack "$cli" update --force --allow-test-firmware --midi jack --instance 16 >/dev/null 2>"$work/err" ||
    { echo "update failed:" >&2; tail -n 3 "$work/err" >&2; }
  end=$(date +%s.%N)
  kill "$sim_pid"
  wait "$sim_pid" 2>/dev/null
  sim_pid=""
  awk -v label="$label" -v s="$start" -v e="$end" -v steps="$work/steps" '
    /host -> device|device -> host/ {
      t = $1 + 0
      if (n++ && t - prev > gap) gap = t - prev
      if (n > 1 && t - prev > 0.5) paused += t - prev
      prev = t
      if ($0 ~ /host -> device/ && $0 ~ / F0 52 00 00 02 /) {
        if (writes++) print t - lastWrite > steps
        lastWrite = t
      }
      if ($0 ~ /host -> device/ && $0 ~ / F0 52 00 00 60 30 /) reads++
    }
    END {
      close(steps)
      cmd = "sort -g " steps
      while ((cmd | getline v) > 0) a[++m] = v
      printf "%-16s %6.1f s  writes %4d  reads %4d  median block %5.1f ms  longest pause %5.2f s  less pauses %5.1f s\n",
             label, e - s, writes, reads, 1000 * a[int((m + 1) / 2)], gap, e - s - paused
    }' "$work/sim.log"
}

for i in $(seq "$runs"); do one_run "short quantum #$i"; done
one_run "user's 1024" "PIPEWIRE_LATENCY=1024/48000"
