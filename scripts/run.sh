#!/usr/bin/env bash
# Builds the project. The updater programs arrive with their own issues; until then this builds
# and checks the core.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build/run" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRQT60_BENCH=OFF >/dev/null
cmake --build "$root/build/run"
