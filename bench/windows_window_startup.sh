#!/usr/bin/env bash
# rqt60-updater.exe under Wine on a private X server: how long from its start until its window
# is up (the probe finds it), over RUNS starts, with the Wine server already running (as on
# Windows, where the system is); and the programs' sizes.
#   bench/windows_window_startup.sh [WINDOWS_BUILD] [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/windows}" && pwd)
runs=${2:-10}
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
export WINEPREFIX=$build/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
updater=$build/src/app/windows/rqt60-updater.exe
probe=$build/tests/windows/rqt60-window-probe.exe
title="TARN RQT-60 System v1.10 Updater"

Xvfb :77 -nolisten tcp -screen 0 1280x1024x24 >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=:77
trap '"$(dirname "$wine")/wineserver" -k 2>/dev/null || true; kill $xvfb 2>/dev/null || true' EXIT
sleep 1
"$wine" "$probe" state none 0 >/dev/null 2>&1 || true  # the Wine server up, as it stays

times=()
for _ in $(seq "$runs"); do
  start=$(date +%s%N)
  "$wine" "$updater" >/dev/null 2>&1 &
  pid=$!
  "$wine" "$probe" state "$title" 20 | tr -d '\r' | grep -q '^found=1$'
  end=$(date +%s%N)
  times+=($(( (end - start) / 1000000 )))
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  sleep 0.5
done
sorted=$(printf '%s\n' "${times[@]}" | sort -n)
median=$(sed -n "$(( (runs + 1) / 2 ))p" <<<"$sorted")
echo "rqt60-updater.exe window up after ${median} ms (median of $runs starts; min $(head -1 <<<"$sorted"), max $(tail -1 <<<"$sorted") ms; includes the probe's own start)"
for file in "$updater" "$build/src/cli/rqt60-cli.exe" "$build"/packages/*; do
  echo "$(basename "$file"): $(stat -c %s "$file") bytes"
done
