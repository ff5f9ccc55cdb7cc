#!/usr/bin/env bash
# The Windows installer under Wine, as an administrator would use it: installed silently, the
# installed programs run, uninstalled silently, and nothing of it left behind (folder, Start menu
# entry, uninstall key). Then the zip holds the same programs.
#   windows_installer_test.sh WINDOWS_BUILD
set -euo pipefail
build=$(cd "$1" && pwd)
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
export WINEPREFIX=$build/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
setup=$(ls "$build"/packages/rqt60-setup-*.exe)
zip=$(ls "$build"/packages/rqt60-*-windows-x64.zip)
folder="$WINEPREFIX/drive_c/Program Files/TARN RQT-60 Firmware Updater"
entry="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/TARN RQT-60 Firmware Updater.lnk"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\org.rqt60.updater'
fail() { echo "FAIL: $*" >&2; exit 1; }

"$wine" "$setup" /S || fail "the silent install failed"
for file in rqt60-updater.exe rqt60-cli.exe LICENSE.txt uninstall.exe; do
  [ -f "$folder/$file" ] || fail "not installed: $file"
done
[ -f "$entry" ] || fail "no Start menu entry"
"$wine" reg query "$key" /v QuietUninstallString | grep -q 'uninstall.exe" /S' ||
  fail "no uninstall key with a silent uninstall"
for program in rqt60-updater rqt60-cli; do
  out=$("$wine" "C:\\Program Files\\TARN RQT-60 Firmware Updater\\$program.exe" --version | tr -d '\r')
  case "$out" in "$program 1."*) ;; *) fail "installed $program --version said: $out" ;; esac
done

"$wine" "C:\\Program Files\\TARN RQT-60 Firmware Updater\\uninstall.exe" /S ||
  fail "the silent uninstall failed"
# The uninstaller runs on from a copy of itself: wait for the folder to go.
for _ in $(seq 100); do [ -e "$folder" ] || break; sleep 0.2; done
[ ! -e "$folder" ] || fail "left behind: $(ls -A "$folder")"
[ ! -e "$entry" ] || fail "the Start menu entry is left"
if "$wine" reg query "$key" >/dev/null 2>&1; then fail "the uninstall key is left"; fi

listing=$(cmake -E tar tf "$zip")
for file in rqt60-updater.exe rqt60-cli.exe LICENSE.txt; do
  grep -q "/$file\$" <<<"$listing" || fail "the zip lacks $file"
done
echo "installed, ran, uninstalled without a trace; the zip holds the programs"
