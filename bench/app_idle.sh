#!/usr/bin/env bash
# The real rqt60-updater, idle: resident memory and CPU share over a quiet period, on Qt's
# offscreen platform (or the X display in $DISPLAY with QT_QPA_PLATFORM=xcb).
#   bench/app_idle.sh [path/to/rqt60-updater] [seconds]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=${1:-$root/build/bench/src/app/rqt60-updater}
seconds=${2:-10}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

"$program" 2>/dev/null &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT
sleep 2  # start-up done, window shown

ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
hz=$(getconf CLK_TCK)
before=$(ticks)
sleep "$seconds"
after=$(ticks)
rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status")
threads=$(awk '/^Threads:/ {print $2}' "/proc/$pid/status")
awk -v t=$((after - before)) -v hz="$hz" -v s="$seconds" -v rss="$rss" -v th="$threads" 'BEGIN {
  printf "idle rqt60-updater: CPU %.2f%% over %d s, resident %d KiB, %d threads\n", 100 * t / hz / s, s, rss, th }'
