#!/usr/bin/env bash
# The whole test run on a fresh machine: installs what it needs, checks the C++ files' format,
# then configures, builds and runs CTest in three builds: normal (everything), AddressSanitizer + UBSan with the fuzz target (clang),
# and ThreadSanitizer. The sanitizer builds run the tests labelled "sanitize".
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
jobs=$(nproc)
"$root/scripts/check-format.sh"

run() {  # name, ctest label filter, ctest label exclusion, cmake arguments...
  local name=$1 label=$2 exclude=$3; shift 3
  local dir="$root/build/test-$name"
  echo "==== $name build"
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRQT60_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest --output-on-failure -j "$jobs" ${label:+-L "$label"} ${exclude:+-LE "$exclude"})
}

run asan sanitize "" -DCMAKE_CXX_COMPILER=clang++ -DRQT60_SANITIZE=address -DRQT60_FUZZ=ON -DRQT60_BENCH=OFF
# Under ThreadSanitizer the JACK clients start too slowly for libjack's shared registry to be
# reliable; the ports' concurrency is covered there against the in-process MIDI system.
run tsan sanitize jack -DRQT60_SANITIZE=thread -DRQT60_BENCH=OFF
run normal "" "" -DRQT60_BENCH=ON
