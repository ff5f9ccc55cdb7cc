#!/usr/bin/env bash
# The write phase and the read-back over their floors on the ALSA sequencer, in one boot of the
# VM of scripts/in-vm.sh (--usb-midi 1): bench_read_back against `rqt60-sim` on its own
# sequencer ports, then against the same simulator behind the VM's USB gadget (dummy_hcd and the
# MIDI function, enumerated by snd-usb-audio), bridged to the gadget's side. Each floor is the
# stop-and-wait round trip of the same message on the same ports, measured in the same run.
#
#   bench/alsa_write_phase.sh [BUILD_DIR] [BENCHMARK_FILTER]
#
# BUILD_DIR holds bench_read_back and rqt60-sim (default build/dev); BENCHMARK_FILTER picks the
# classes (default: every class on virtual ports, reads of any length over USB, where a device
# of 4-byte reads takes about 6 minutes under TCG). Compare figures within one run only: the
# emulated machine's speed varies.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/dev}" && pwd)
filter=${2:-}
gadget=/sys/kernel/config/usb_gadget/rqt60-0
if [ ! -e "$gadget" ]; then
  exec "$root/scripts/in-vm.sh" --timeout 1800 --usb-midi 1 -- "$0" "$build" "$filter"
fi
bench=$build/bench/bench_read_back
sim=$build/src/sim/rqt60-sim
for f in "$bench" "$sim"; do
  [ -x "$f" ] || { echo "missing $f (ninja bench_read_back rqt60-sim)" >&2; exit 1; }
done
work=$(mktemp -d)
sim_pid=""
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  [ -n "$(cat "$gadget/UDC" 2>/dev/null)" ] && echo "" >"$gadget/UDC"
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "alsa_write_phase: $*" >&2; exit 1; }

echo "== virtual ALSA ports"
RQT60_BENCH_MIDI=alsa "$bench" ${filter:+--benchmark_filter="$filter"} || fail "the benchmark failed"

echo "== USB MIDI"
echo dummy_udc.0 >"$gadget/UDC" || fail "cannot plug the gadget in"
for _ in $(seq 300); do aconnect -l 2>/dev/null | grep -q "'f_midi'" && break; sleep 0.1; done
"$sim" --midi alsa --name "usb bridge" >"$work/sim.out" 2>"$work/sim.err" &
sim_pid=$!
for _ in $(seq 100); do grep -q ready "$work/sim.out" 2>/dev/null && break; sleep 0.1; done
aconnect "usb bridge:1" "f_midi:0" && aconnect "f_midi:0" "usb bridge:0" ||
  fail "cannot connect the simulator to the gadget"
for _ in $(seq 300); do aconnect -l 2>/dev/null | grep -q "'TARN RQT-60'" && break; sleep 0.1; done
RQT60_BENCH_MIDI=alsa RQT60_BENCH_DEVICE="TARN RQT-60" "$bench" \
  --benchmark_filter="${filter:-BM_ReadBackPerClass/0}" || fail "the benchmark failed over USB"
