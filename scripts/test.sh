#!/usr/bin/env bash
# The whole test run on a fresh machine: installs what it needs, checks the C++ files' format,
# then configures, builds and runs CTest in three builds: normal (everything), AddressSanitizer +
# UBSan with the fuzz target (clang), and ThreadSanitizer. The sanitizer builds run the tests
# labelled "sanitize". Before the normal build, the Windows program and its unit tests are
# cross-built and run under Wine; the normal build then runs that program end to end.
#   scripts/test.sh                  the whole run
#   scripts/test.sh --install-only   only the packages (also for bench/run.sh and screenshot.sh)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
# What the tests and benchmarks use beyond the build.
packages=(
  clang libclang-rt-14-dev clang-format  # the sanitizer and fuzz builds; the format check
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  jackd2 xvfb xauth  # private JACK servers; a real X server where a test needs one
  xdotool  # keys typed into the Windows window under Wine
  librsvg2-bin  # rsvg-convert: resources/icons/make_icons.sh
  # the Debian packages and their checks; the man pages and completions
  dpkg-dev file appstream lintian mandoc groff-base zsh fish
  # scripts/in-vm.sh: a VM with an ALSA sequencer for the ALSA end-to-end tests
  qemu-system-x86 linux-image-amd64 busybox-static cpio kmod alsa-utils
  # scripts/with-pipewire.sh: a private PipeWire session for the pw-jack end-to-end test
  pipewire pipewire-jack wireplumber dbus-bin
  strace  # bench/alsa_port_listing.sh counts the sequencer requests
)
"$root/scripts/apt-install.sh" "${packages[@]}"
[ "${1:-}" = "--install-only" ] && exit 0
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
echo "==== windows build"
"$root/scripts/build-windows.sh" --tests
# A test program under Wine once ended at its start, in no time and with no output, right after
# the prefix was made; a second try tells such a start apart from a failing test.
(cd "$root/build/windows" && ctest --output-on-failure -j 4 --repeat until-pass:2)
run normal "" "" -DRQT60_BENCH=ON -DRQT60_WINDOWS_BUILD="$root/build/windows"
