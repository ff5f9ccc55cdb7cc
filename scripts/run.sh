#!/usr/bin/env bash
# First run: installs what building and running the three programs needs (scripts/setup.sh),
# builds them and nothing else (no tests, no benchmarks) at the machine's core count, runs a
# whole firmware update against the built-in simulated device, so it works on any machine
# without a device or sound hardware, and says where the programs are and how to start the
# window against the simulator.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/run
"$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DRQT60_BENCH=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target rqt60-cli rqt60-sim rqt60-updater
"$build/src/cli/rqt60-cli" update --simulate

cli=$build/src/cli/rqt60-cli
sim=$build/src/sim/rqt60-sim
app=$build/src/app/rqt60-updater
cat <<END

The programs:
  $cli
  $sim
  $app
The window against the simulated device:
  ALSA: $sim --midi alsa &
        $app
  JACK: jackd -S --no-realtime -d dummy &   (a server without sound hardware; Debian's jackd2)
        $sim --midi jack &
        $app
END
