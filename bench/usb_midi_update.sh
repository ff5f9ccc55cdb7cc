#!/usr/bin/env bash
# A whole `rqt60-cli update` over a USB MIDI device against the same update on virtual ALSA
# ports, in one boot of the VM of scripts/in-vm.sh (--usb-midi 1): first against `rqt60-sim`
# on its own sequencer ports, then against the same simulator behind the VM's USB gadget
# (dummy_hcd and the MIDI function, enumerated by snd-usb-audio), bridged to the gadget's side.
# Reports the median time of RUNS updates each, their ratio, and from one traced update (-v) of
# each the requests sent and the median round trip of a write (a 311-byte request and its
# 7-byte answer) and of a read (a 17-byte request and its read data).
#
#   bench/usb_midi_update.sh [BUILD_DIR] [RUNS]
#
# BUILD_DIR holds rqt60-cli and rqt60-sim (default build/dev); RUNS updates per setting
# (default 3). Compare figures within one run only: the emulated machine's speed varies.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/dev}" && pwd)
runs=${2:-3}
gadget=/sys/kernel/config/usb_gadget/rqt60-0
if [ ! -e "$gadget" ]; then
  exec "$root/scripts/in-vm.sh" --timeout 1200 --usb-midi 1 -- "$0" "$build" "$runs"
fi
cli=$build/src/cli/rqt60-cli
sim=$build/src/sim/rqt60-sim
for f in "$cli" "$sim"; do
  [ -x "$f" ] || { echo "missing $f (ninja rqt60-cli rqt60-sim)" >&2; exit 1; }
done
work=$(mktemp -d)
sim_pid=""
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  [ -n "$(cat "$gadget/UDC" 2>/dev/null)" ] && echo "" >"$gadget/UDC"
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "usb_midi_update: $*" >&2; exit 1; }

start_sim() {  # NAME
  "$sim" --midi alsa --name "$1" --main 1.00 >"$work/sim.out" 2>"$work/sim.err" &
  sim_pid=$!
  for _ in $(seq 100); do grep -q ready "$work/sim.out" 2>/dev/null && return; sleep 0.1; done
  fail "the simulator never became ready: $(cat "$work/sim.err")"
}
stop_sim() {
  kill "$sim_pid"
  wait "$sim_pid" 2>/dev/null
  sim_pid=""
}
wait_for_device() {
  for _ in $(seq 300); do
    "$cli" list --midi alsa >/dev/null 2>&1 && return
    sleep 0.1
  done
  fail "rqt60-cli never found the device"
}

# One update, timed, in seconds.
timed_update() {
  local start end
  start=$(date +%s.%N)
  "$cli" update --force --allow-test-firmware --midi alsa >/dev/null 2>"$work/err" || fail "update failed: $(cat "$work/err")"
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.2f", e - s }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# From a -v trace: the requests sent (not the listener's answers to the device) and the median
# round trip of writes and of reads, in ms: "REQUESTS WRITE_MS READ_MS".
trace_figures() {
  awk '
    $2 == "host" && $3 == "->" {
      # Not what the listener answers: acknowledgements (function 00), identity replies.
      if (($8 == "52" && $11 != "00") || ($8 == "7E" && $11 == "01")) {
        ++requests; pending = $11; sentAt = $1
      }
      next
    }
    $2 == "device" && $3 == "->" && pending != "" {
      ms = ($1 - sentAt) * 1000
      if (pending == "02") w[++nw] = ms
      if (pending == "60") r[++nr] = ms
      pending = ""
    }
    function med(a, n,   i, j, t) {
      for (i = 2; i <= n; ++i) for (j = i; j > 1 && a[j - 1] > a[j]; --j) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
      return n == 0 ? 0 : (n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2)
    }
    END { printf "%d %.2f %.2f\n", requests, med(w, nw), med(r, nr) }' "$1"
}

measure() {  # LABEL
  local times=() t
  for _ in $(seq "$runs"); do t=$(timed_update); times+=("$t"); done
  "$cli" update --force --allow-test-firmware --midi alsa -v >/dev/null 2>"$work/trace" || fail "traced update failed"
  read -r requests write_ms read_ms <<<"$(trace_figures "$work/trace")"
  median_s=$(printf '%s\n' "${times[@]}" | median)
  printf '%-14s %8s s  (%s)  %8s  %8s ms  %8s ms\n' "$1" "$median_s" "${times[*]}" "$requests" \
    "$write_ms" "$read_ms"
  echo "$median_s" >"$work/median-$1"
}

printf '%-14s %10s  %s  %8s  %11s  %11s\n' "ports" "update" "(each run)" "requests" \
  "write trip" "read trip"

# Virtual ports: the simulator's own, under the device's name.
start_sim "TARN RQT-60"
wait_for_device
measure virtual
stop_sim

# USB: the gadget plugged in, the simulator on its side under another name.
echo dummy_udc.0 >"$gadget/UDC" || fail "cannot plug the gadget in"
for _ in $(seq 300); do aconnect -l 2>/dev/null | grep -q "'f_midi'" && break; sleep 0.1; done
start_sim "usb bridge"
aconnect "usb bridge:1" "f_midi:0" && aconnect "f_midi:0" "usb bridge:0" ||
  fail "cannot connect the simulator to the gadget"
wait_for_device
measure usb
stop_sim

awk -v u="$(cat "$work/median-usb")" -v v="$(cat "$work/median-virtual")" \
  'BEGIN { printf "USB / virtual: %.2f\n", u / v }'
