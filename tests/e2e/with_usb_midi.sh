#!/usr/bin/env bash
# Runs a test program that needs USB MIDI devices to plug in and out: always inside the VM of
# scripts/in-vm.sh with its USB gadgets (never on this machine, whose kernel modules are not the
# tests' to load).
#
#   with_usb_midi.sh VM_CACHE_DIR VM_TIMEOUT_SECONDS PROGRAM [ARGS...]
set -uo pipefail
cache=$1
timeout=$2
shift 2
exec "$(dirname "$0")/../../scripts/in-vm.sh" --cache "$cache" --timeout "$timeout" --usb-midi 2 \
  -- "$@"
