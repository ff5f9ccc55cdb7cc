#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need. Safe to run again:
# it asks apt only when something is missing.
set -euo pipefail
packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev clang-format
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libasound2-dev libjack-jackd2-dev jackd2
  qt6-base-dev qt6-svg-dev xvfb xauth
  librsvg2-bin  # rsvg-convert: resources/icons/make_icons.sh
  dpkg-dev file appstream  # the Debian package and its test; the metainfo's validation
  # scripts/in-vm.sh: a VM with an ALSA sequencer for the ALSA end-to-end tests
  qemu-system-x86 linux-image-amd64 busybox-static cpio kmod alsa-utils
  # scripts/with-pipewire.sh: a private PipeWire session for the pw-jack end-to-end test
  pipewire pipewire-jack wireplumber dbus-bin
  strace  # bench/alsa_port_listing.sh counts the sequencer requests
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "setup: installing ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
