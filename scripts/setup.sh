#!/usr/bin/env bash
# Installs the Debian packages that building and running rqt60-updater, rqt60-cli and rqt60-sim
# need, and nothing else; scripts/test.sh adds what the tests and benchmarks use. Safe to run
# again.
set -euo pipefail
"$(dirname "$0")/apt-install.sh" \
  cmake ninja-build g++ pkg-config \
  libasound2-dev libjack-jackd2-dev \
  qt6-base-dev qt6-svg-dev
