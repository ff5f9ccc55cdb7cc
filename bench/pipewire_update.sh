#!/usr/bin/env bash
# A whole `rqt60-cli update --midi jack` against `rqt60-sim --midi jack`, both under pw-jack, in a
# private PipeWire session (scripts/with-pipewire.sh) at PipeWire's default settings: RUNS times
# as the programs run (asking for a short quantum while the run has its ports open), and once
# with that request held back (the user's own PIPEWIRE_PROPS set, so PipeWire keeps its quantum
# of 1024 frames). For each run: seconds, the requests the simulator took (1024 writes and 1024
# reads when nothing was lost) and the longest pause between two messages (a lost message costs
# a time-out).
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
  env "$@" pw-jack "$cli" update --midi jack --instance 16 >/dev/null 2>"$work/err" ||
    { echo "update failed:" >&2; tail -n 3 "$work/err" >&2; }
  end=$(date +%s.%N)
  kill "$sim_pid"
  wait "$sim_pid" 2>/dev/null
  sim_pid=""
  awk -v label="$label" -v s="$start" -v e="$end" '
    /host -> device|device -> host/ {
      t = $1 + 0
      if (n++ && t - prev > gap) gap = t - prev
      prev = t
      if ($0 ~ /host -> device/ && $0 ~ / F0 52 00 00 02 /) writes++
      if ($0 ~ /host -> device/ && $0 ~ / F0 52 00 00 60 30 /) reads++
    }
    END { printf "%-18s %6.1f s  writes %4d  reads %4d  longest pause %5.2f s\n",
                 label, e - s, writes, reads, gap }' "$work/sim.log"
}

for i in $(seq "$runs"); do one_run "short quantum #$i"; done
one_run "quantum held" "PIPEWIRE_PROPS={ }"
