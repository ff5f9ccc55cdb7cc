#!/usr/bin/env bash
# Renders the committed PNG icons from rqt60-updater.svg (needs rsvg-convert, Debian librsvg2-bin).
# Run again after changing the SVG.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
for size in 16 32 48; do
  rsvg-convert -w "$size" -h "$size" "$here/rqt60-updater.svg" -o "$here/rqt60-updater-$size.png"
done
