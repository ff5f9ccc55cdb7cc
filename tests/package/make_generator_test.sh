#!/usr/bin/env bash
# The tree configures and builds its generated files with CMake's default generator (Make) too,
# not only with Ninja, which makes an output's folder by itself. The programs are left out: they
# build the same way under both.
#
#   make_generator_test.sh SOURCE_DIR SCRATCH_DIR
set -euo pipefail
source=$1
scratch=$2
rm -rf "$scratch"
cmake -S "$source" -B "$scratch" -G "Unix Makefiles" -DBUILD_TESTING=OFF >/dev/null 2>&1 ||
  { echo "configuring with Make failed" >&2; exit 1; }
cmake --build "$scratch" --target rqt60_gzipped
for page in rqt60-cli rqt60-sim rqt60-updater; do
  gzip -t "$scratch/man/$page.1.gz"
done
rm -rf "$scratch"
echo "generated files build with Make"
