#!/usr/bin/env bash
# Builds the project, then runs a whole firmware update against the simulated device, so it
# works on any machine without a device or sound hardware.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build/run" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRQT60_BENCH=OFF >/dev/null
cmake --build "$root/build/run"
"$root/build/run/src/cli/rqt60-cli" update --simulate
