#!/usr/bin/env bash
# Cross-builds the Windows programs for 64-bit Windows 10 and 11 with Debian's mingw-w64, linked so
# that each runs alone (no DLL beside it), with their installer (NSIS) and zip; installs what that
# needs first. Safe to run again.
#
#   scripts/build-windows.sh            build/windows/src/cli/rqt60-cli.exe,
#                                       build/windows/src/app/windows/rqt60-updater.exe, and in
#                                       build/windows/packages rqt60-setup-VERSION.exe and
#                                       rqt60-VERSION-windows-x64.zip
#   scripts/build-windows.sh --tests    the same, and the unit tests that run under Wine, with a
#                                       Wine prefix for them: then `ctest` in build/windows
#
# RQT60_FIRMWARE_DIR, when set, names the folder of the vendor's images, as for the Linux build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tests=OFF
[ "${1:-}" = "--tests" ] && tests=ON
packages=(cmake ninja-build g++ g++-mingw-w64-x86-64-posix nsis)
[ "$tests" = ON ] && packages+=(googletest wine64)
"$root/scripts/apt-install.sh" "${packages[@]}"

# The firmware tools run during the build, so they are built for this machine: two small
# programs of the checks and the generator the Windows program also carries.
tools=$root/build/windows-tools
mkdir -p "$tools"
for tool in embed gen; do
  g++ -std=c++20 -O2 -I"$root/src" -o "$tools/rqt60_firmware_$tool" \
    "$root/resources/firmware/firmware_$tool.cpp" "$root/src/update/firmware_check.cpp" \
    "$root/src/update/test_firmware.cpp"
done

dir=$root/build/windows
# -O2, as the Linux builds: g++ 12 at -O3 warns falsely (-Wrestrict) inside std::string. Linked
# stripped: the static C++ runtime brings its debug sections, half the program's size.
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DCMAKE_EXE_LINKER_FLAGS_RELEASE=-s \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DRQT60_HOST_TOOLS="$tools" \
  -DRQT60_WERROR=ON -DBUILD_TESTING="$tests" ${RQT60_FIRMWARE_DIR:+-DRQT60_FIRMWARE_DIR="$RQT60_FIRMWARE_DIR"} \
  >/dev/null
cmake --build "$dir"
echo "built $dir/src/cli/rqt60-cli.exe, $dir/src/app/windows/rqt60-updater.exe and $dir/packages"

# The tests run under Wine in a prefix of their own (tests/CMakeLists.txt names it).
if [ "$tests" = ON ] && [ ! -f "$dir/wine-prefix/system.reg" ]; then
  wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
  (export WINEPREFIX="$dir/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
   unset DISPLAY
   "$wine" wineboot -i >/dev/null 2>&1 && "$(dirname "$wine")/wineserver" -w) ||
    { echo "build-windows.sh: Wine could not make its prefix in $dir/wine-prefix" >&2; exit 1; }
  echo "made the Wine prefix $dir/wine-prefix"
fi
