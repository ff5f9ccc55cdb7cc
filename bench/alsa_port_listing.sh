#!/usr/bin/env bash
# A whole `rqt60-cli update --midi alsa` against `rqt60-sim --midi alsa`, first among the ports the
# machine has, then with a crowd of other programs' ports, timed, with the sequencer requests
# (ioctls) that a `version` and an `update` make counted by strace. Runs itself in the VM of
# scripts/in-vm.sh where the machine has no ALSA sequencer.
#
#   bench/alsa_port_listing.sh [BUILD_DIR] [RUNS] [CROWD_CLIENTS] [CROWD_PORTS_PER_CLIENT]
#
# BUILD_DIR holds rqt60-cli, rqt60-sim and bench/alsa_port_crowd (default build/dev); RUNS
# updates per setting (default 3; the median is reported); the crowd adds CLIENTS x PORTS ports
# open both ways (default 6 x 5 = 30). RQT60_BENCH_STRACE_UPDATE=0 leaves out the counting of
# an update's ioctls, which under strace takes minutes where every send lists the ports.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/dev}" && pwd)
runs=${2:-3}
crowd_clients=${3:-6}
crowd_ports=${4:-5}
if ! { [ -r /dev/snd/seq ] && [ -w /dev/snd/seq ]; }; then
  exec "$root/scripts/in-vm.sh" --timeout 900 -- "$0" "$build" "$runs" "$crowd_clients" "$crowd_ports"
fi
cli=$build/src/cli/rqt60-cli
sim=$build/src/sim/rqt60-sim
crowd=$build/bench/alsa_port_crowd
for f in "$cli" "$sim" "$crowd"; do
  [ -x "$f" ] || { echo "missing $f (ninja rqt60-cli rqt60-sim alsa_port_crowd)" >&2; exit 1; }
done
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}" ${crowd_pid:-}; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Waits until `rqt60-cli list` finds the simulator, and prints how many output ports it saw.
wait_for_sim() {
  for _ in $(seq 200); do
    if "$cli" list --midi alsa --instance 19 >"$work/list" 2>/dev/null; then
      grep -c '^  [ *] *[0-9]' "$work/list" | awk '{ print int($1 / 2) }'  # out and in lines
      return 0
    fi
    sleep 0.1
  done
  echo "the simulator's ports never showed" >&2
  exit 1
}

ioctls() {  # the number of ioctls a command made, all its threads counted
  strace -f -c -e trace=ioctl -o "$work/strace" "$@" >/dev/null 2>&1
  awk '$NF == "ioctl" { print $4 }' "$work/strace"
}

# One timed update, in seconds.
timed_update() {
  local start end
  start=$(date +%s.%N)
  "$cli" update --force --allow-test-firmware --midi alsa --instance 19 >/dev/null 2>"$work/err" ||
    { echo "update failed:" >&2; cat "$work/err" >&2; exit 1; }
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.2f", e - s }'
}

start_crowd() {
  "$crowd" "$crowd_clients" "$crowd_ports" >"$work/crowd" &
  crowd_pid=$!
  for _ in $(seq 100); do grep -q ready "$work/crowd" 2>/dev/null && break; sleep 0.1; done
}
stop_crowd() {
  kill "$crowd_pid"
  wait "$crowd_pid" 2>/dev/null
}

median() { printf '%s\n' "$@" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
lowest() { printf '%s\n' "$@" | sort -n | head -n 1; }

"$sim" --midi alsa --name "TARN RQT-60 (19)" --main 1.00 >"$work/sim.log" 2>&1 &
pids+=($!)
plain_ports=$(wait_for_sim)
start_crowd
crowd_ports_seen=$(wait_for_sim)
stop_crowd

# The two settings take turns, so a machine whose load drifts weighs on both alike.
plain=()
crowded=()
for _ in $(seq "$runs"); do
  plain+=("$(timed_update)")
  start_crowd
  crowded+=("$(timed_update)")
  stop_crowd
done

report() {  # label ports crowd(0|1) times...
  local label=$1 ports=$2 with_crowd=$3
  shift 3
  local version_ioctls="-" update_ioctls="-"
  [ "$with_crowd" = 1 ] && start_crowd
  if command -v strace >/dev/null; then
    version_ioctls=$(ioctls "$cli" version --midi alsa --instance 19)
    [ "${RQT60_BENCH_STRACE_UPDATE:-1}" = 0 ] ||
      update_ioctls=$(ioctls "$cli" update --force --allow-test-firmware --midi alsa --no-verify --instance 19)
  fi
  [ "$with_crowd" = 1 ] && stop_crowd
  printf '%-8s %3s ports (device included)  update: median %5s s, lowest %5s s of %s (%s)  ioctls: version %s, update --no-verify %s\n' \
    "$label" "$ports" "$(median "$@")" "$(lowest "$@")" "$#" "$*" "$version_ioctls" "$update_ioctls"
}
report "machine" "$plain_ports" 0 "${plain[@]}"
report "crowd" "$crowd_ports_seen" 1 "${crowded[@]}"
