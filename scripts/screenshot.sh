#!/usr/bin/env bash
# Takes the README's screenshot: the main window after a successful update against rqt60-sim,
# on a private JACK server, drawn by Qt's offscreen platform.
#   scripts/screenshot.sh [OUTPUT.png]          (default docs/rqt60-updater.png)
#   scripts/screenshot.sh --virtual [OUTPUT.png] against the in-process device instead
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
midi=jack
if [ "${1:-}" = "--virtual" ]; then midi=virtual; shift; fi
output=${1:-$root/docs/rqt60-updater.png}
build="$root/build/screenshot"

"$root/scripts/test.sh" --install-only  # jackd
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRQT60_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target rqt60-window-shot rqt60-sim
export QT_QPA_PLATFORM=offscreen

if [ "$midi" = virtual ]; then
  exec "$build/src/app/rqt60-window-shot" --midi virtual "$output"
fi

pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT

export JACK_DEFAULT_SERVER="rqt60-shot-$$" JACK_NO_START_SERVER=1
jackd -n "$JACK_DEFAULT_SERVER" --no-realtime -d dummy -r 48000 -p 256 >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do jack_lsp >/dev/null 2>&1 && break; sleep 0.2; done

# The device, and a second MIDI device beside it: with a single output port on the machine
# the window would switch Execute off (the port-count rule).
"$build/src/sim/rqt60-sim" --midi jack >/dev/null 2>&1 &
pids+=($!)
"$build/src/sim/rqt60-sim" --midi jack --name "Other Synth" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do
  [ "$(jack_lsp 2>/dev/null | grep -c ':in$')" -ge 2 ] && break
  sleep 0.2
done

"$build/src/app/rqt60-window-shot" --midi jack "$output"
echo "screenshot: $output"
