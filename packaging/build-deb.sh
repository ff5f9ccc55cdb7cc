#!/usr/bin/env bash
# Builds the Debian packages rqt60-cli and rqt60-updater as Debian builds its own: with the
# compiler and linker flags dpkg-buildflags gives (hardening on: stack protector, fortified
# functions, read-only relocations bound at start), tests left out, binaries stripped.
#
#   packaging/build-deb.sh [BUILD_DIR [OUTPUT_DIR]]   (default build/deb, BUILD_DIR/packages)
#
# Prints the paths of the packages it made. Needs dpkg-dev and file, besides what the build
# needs; a build directory used before is built again only where something changed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/deb}
output=${2:-$build/packages}

# The packages' time stamps: the last commit's time (or the changelog's, outside a checkout), so
# that two builds of one tree give the same packages byte for byte.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null || stat -c %Y "$root/packaging/changelog.in")
  export SOURCE_DATE_EPOCH
fi

# From the source folder, so that the debug paths its -ffile-prefix-map names are relative.
flag() { (cd "$root" && DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"); }
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
  -DBUILD_TESTING=OFF -DRQT60_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$(flag CPPFLAGS) $(flag CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(flag LDFLAGS)" >/dev/null
cmake --build "$build" --parallel "$(nproc)"
rm -rf "$output"
mkdir -p "$output"
(cd "$build" && cpack -G DEB -B "$output" >"$output/cpack.log" 2>&1) ||
  { cat "$output/cpack.log" >&2; exit 1; }
ls "$output"/*.deb
