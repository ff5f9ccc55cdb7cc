#!/usr/bin/env bash
# Renders the committed PNG icons from rqt60-updater.svg (needs rsvg-convert, Debian librsvg2-bin),
# and the Windows program's icon from them (icotool, Debian icoutils): 16, 32 and 48 px at 32 bits,
# and 256 px as PNG, which Explorer shows in its large views. Run again after changing the SVG.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
for size in 16 32 48; do
  rsvg-convert -w "$size" -h "$size" "$here/rqt60-updater.svg" -o "$here/rqt60-updater-$size.png"
done
large=$(mktemp --suffix=.png)
trap 'rm -f "$large"' EXIT
rsvg-convert -w 256 -h 256 "$here/rqt60-updater.svg" -o "$large"
icotool -c -o "$here/rqt60-updater.ico" "$here/rqt60-updater-16.png" "$here/rqt60-updater-32.png" \
  "$here/rqt60-updater-48.png" -r "$large"
