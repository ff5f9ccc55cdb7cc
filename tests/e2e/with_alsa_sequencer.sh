#!/usr/bin/env bash
# Runs a test program that needs an ALSA sequencer: right here when this machine has one we may
# use, else inside a VM that has one, for at most VM_TIMEOUT_SECONDS (the boot included).
#
#   with_alsa_sequencer.sh [--memory MIB] VM_CACHE_DIR VM_TIMEOUT_SECONDS PROGRAM [ARGS...]
set -uo pipefail
memory=()
if [ "${1:-}" = "--memory" ]; then
  memory=(--memory "$2")
  shift 2
fi
cache=$1
timeout=$2
shift 2
if [ -r /dev/snd/seq ] && [ -w /dev/snd/seq ]; then
  exec "$@"
fi
exec "$(dirname "$0")/../../scripts/in-vm.sh" --cache "$cache" --timeout "$timeout" "${memory[@]}" -- "$@"
