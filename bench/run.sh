#!/usr/bin/env bash
# Builds the benchmarks in release mode and runs them. Extra arguments go to every benchmark
# (for example --benchmark_filter=BlockCrc).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/test.sh" --install-only
cmake -S "$root" -B "$root/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRQT60_BENCH=ON >/dev/null
cmake --build "$root/build/bench" --target all
for b in "$root"/build/bench/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" "$@"
done
