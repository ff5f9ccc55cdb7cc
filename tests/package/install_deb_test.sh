#!/usr/bin/env bash
# The Debian packages as packaging/build-deb.sh makes them: lintian finds no error and no
# warning in either; rqt60-cli links no Qt; both install into a scratch root, and the programs
# run from there with no display: their versions and help, and a whole update against the
# simulated device. The desktop entry and metainfo validate as a distribution checks them.
#
#   install_deb_test.sh SOURCE_DIR PACKAGE_BUILD_DIR
set -euo pipefail
source_dir=$1
build=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL $*"; exit 1; }

"$source_dir/packaging/build-deb.sh" "$build" "$scratch/packages" >"$scratch/build.log" 2>&1 ||
  { tail -50 "$scratch/build.log"; fail "the packages were not built"; }
cli_deb=$(ls "$scratch"/packages/rqt60-cli_*.deb)
# Built again from the same tree, byte for byte the same.
"$source_dir/packaging/build-deb.sh" "$build" "$scratch/again" >"$scratch/again.log" 2>&1 ||
  { tail -50 "$scratch/again.log"; fail "the packages were not built a second time"; }
for deb in "$scratch"/packages/*.deb; do
  cmp -s "$deb" "$scratch/again/$(basename "$deb")" ||
    fail "$(basename "$deb") differs when built again from the same tree"
done
updater_deb=$(ls "$scratch"/packages/rqt60-updater_*.deb 2>/dev/null || true)
debs=("$cli_deb")
[ -n "$updater_deb" ] && debs+=("$updater_deb")

# dpkg-shlibdeps found the libraries each program links, and only those.
for deb in "${debs[@]}"; do
  echo "$(basename "$deb"): $(dpkg-deb -f "$deb" Depends)"
done
cli_depends=$(dpkg-deb -f "$cli_deb" Depends)
for lib in libc6 libasound2 libjack; do
  grep -q "$lib" <<<"$cli_depends" || fail "rqt60-cli does not depend on $lib"
done
! grep -q qt <<<"$cli_depends" || fail "rqt60-cli depends on Qt"
for deb in "${debs[@]}"; do
  ! grep -qi rtmidi <<<"$(dpkg-deb -f "$deb" Depends)" || fail "$(basename "$deb") depends on RtMidi"
done
if [ -n "$updater_deb" ]; then
  grep -q libqt6widgets6 <<<"$(dpkg-deb -f "$updater_deb" Depends)" ||
    fail "rqt60-updater does not depend on Qt's widgets"
fi

command -v lintian >/dev/null || fail "lintian is missing (scripts/test.sh installs it)"
# Root runs of lintian say so on stderr; only the tags matter.
lintian --fail-on error,warning --display-info "${debs[@]}" 2>/dev/null ||
  fail "lintian found errors or warnings"

root="$scratch/root"
for deb in "${debs[@]}"; do dpkg -x "$deb" "$root"; done
# The copyright and changelog in each package's own documentation folder.
for deb in "${debs[@]}"; do
  package=$(dpkg-deb -f "$deb" Package)
  for file in copyright changelog.gz; do
    [ -f "$root/usr/share/doc/$package/$file" ] || fail "$package has no $file"
  done
done

run() { env -u DISPLAY -u WAYLAND_DISPLAY "$@"; }
cli="$root/usr/bin/rqt60-cli"
run "$cli" --version
run "$cli" --help >"$scratch/help" || fail "rqt60-cli --help"
grep -q "^usage: rqt60-cli" "$scratch/help" || fail "rqt60-cli --help prints no usage"
run "$root/usr/bin/rqt60-sim" --version
# The lowest free copy: other tests may hold given numbers meanwhile.
run "$cli" update --simulate >"$scratch/update.out" 2>"$scratch/update.err" ||
  { cat "$scratch/update.err"; fail "rqt60-cli update --simulate"; }
grep -qx "Version update completed." "$scratch/update.out" || fail "no update"

if [ -n "$updater_deb" ]; then
  app="$root/usr/bin/rqt60-updater"
  [ -x "$app" ] || fail "rqt60-updater is not installed"
  ! ldd "$app" | grep "not found" || fail "rqt60-updater links libraries that are not there"
  # Packagers run these on machines without a display.
  run env -u QT_QPA_PLATFORM "$app" --version >/dev/null || fail "rqt60-updater --version"
  run env -u QT_QPA_PLATFORM "$app" --help >/dev/null || fail "rqt60-updater --help"
  appstreamcli validate-tree --no-net "$root/usr"
fi
echo "lintian-clean, installed and ran from $root"
