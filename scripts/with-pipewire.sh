#!/usr/bin/env bash
# Runs a command in a private PipeWire session (no sound hardware needed) and always ends it.
#
#   with-pipewire.sh [--as-in-vm] [--] COMMAND [ARGS...]
#
# Makes a fresh XDG_RUNTIME_DIR and XDG_CONFIG_HOME, starts a D-Bus session bus
# (dbus-run-session), pipewire with its stock configuration (its dummy driver clocks the graph)
# and wireplumber, waits until PipeWire answers, and runs COMMAND there. PipeWire that finds
# itself in a virtual machine, as CI's machines are, never runs a quantum below 1024 frames; that
# override is switched off, so the session behaves as on a desktop, unless --as-in-vm is given. JACK programs reach it through `pw-jack`. Nothing
# of the caller's own PipeWire (if any) is touched. The exit status is COMMAND's, 125 when the
# session could not be set up.
set -uo pipefail
as_in_vm=0
[ "${1:-}" = "--as-in-vm" ] && { as_in_vm=1; shift; }
[ "${1:-}" = "--" ] && shift
if [ $# -eq 0 ]; then
  echo "usage: $0 [--] COMMAND [ARGS...]" >&2
  exit 2
fi
for tool in pipewire wireplumber pw-jack pw-cli dbus-run-session; do
  command -v "$tool" >/dev/null || { echo "with-pipewire: $tool is missing (scripts/test.sh installs it)" >&2; exit 125; }
done

if [ -z "${RQT60_IN_PIPEWIRE_SESSION:-}" ]; then
  runtime=$(mktemp -d -t rqt60-pipewire-XXXXXX) || exit 125
  chmod 0700 "$runtime"
  trap 'rm -rf "$runtime"' EXIT
  mkdir -p "$runtime/config/pipewire/pipewire.conf.d"
  if [ "$as_in_vm" -eq 0 ]; then
    echo 'context.properties = { vm.overrides = { } }' \
      >"$runtime/config/pipewire/pipewire.conf.d/as-on-a-desktop.conf"
  fi
  mkdir -m 0700 "$runtime/run"
  RQT60_IN_PIPEWIRE_SESSION=1 XDG_RUNTIME_DIR=$runtime/run XDG_CONFIG_HOME=$runtime/config \
    dbus-run-session -- "$0" -- "$@" 2> >(grep -v 'Failed to set fd limit' >&2)
  exit $?
fi

# Inside the session bus.
logs=$XDG_RUNTIME_DIR
pipewire >"$logs/pipewire.log" 2>&1 &
pipewire_pid=$!
wireplumber_pid=""
stop() {
  [ -n "$wireplumber_pid" ] && kill "$wireplumber_pid" 2>/dev/null
  kill "$pipewire_pid" 2>/dev/null
  wait 2>/dev/null
}
trap stop EXIT
for _ in $(seq 100); do
  [ -S "$XDG_RUNTIME_DIR/pipewire-0" ] && pw-cli info 0 >/dev/null 2>&1 && break
  sleep 0.1
done
if ! pw-cli info 0 >/dev/null 2>&1; then
  echo "with-pipewire: pipewire did not start:" >&2
  cat "$logs/pipewire.log" >&2
  exit 125
fi
wireplumber >"$logs/wireplumber.log" 2>&1 &
wireplumber_pid=$!
"$@"
