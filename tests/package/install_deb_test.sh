#!/usr/bin/env bash
# Builds the Debian package from a build directory, installs it into a scratch root, and runs the
# installed programs from there: the version, and a whole update against the simulated device.
# The installed desktop entry and metainfo must validate as a distribution would check them.
set -euo pipefail
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

(cd "$build" && cpack -G DEB -B "$scratch/package" >"$scratch/cpack.log" 2>&1) ||
  { cat "$scratch/cpack.log"; exit 1; }
deb=$(ls "$scratch"/package/*.deb)
echo "package: $(basename "$deb")"
depends=$(dpkg-deb -f "$deb" Depends)
echo "depends: $depends"
# dpkg-shlibdeps found the libraries the programs link, and no other MIDI library.
for lib in libc6 libjack libasound2; do
  grep -q "$lib" <<<"$depends" || { echo "missing dependency on $lib"; exit 1; }
done
if grep -qi rtmidi <<<"$depends"; then echo "a dependency on RtMidi is left"; exit 1; fi

dpkg -x "$deb" "$scratch/root"
cli="$scratch/root/usr/bin/rqt60-cli"
"$cli" --version
# The lowest free copy: other tests may hold given numbers meanwhile.
"$cli" update --simulate >"$scratch/update.out" 2>"$scratch/update.err" ||
  { cat "$scratch/update.err"; exit 1; }
grep -qx "Version update completed." "$scratch/update.out"
test -x "$scratch/root/usr/bin/rqt60-sim"
if [ -e "$scratch/root/usr/bin/rqt60-updater" ]; then
  appstreamcli validate-tree --no-net "$scratch/root/usr"
fi
echo "installed and ran from $scratch/root"
