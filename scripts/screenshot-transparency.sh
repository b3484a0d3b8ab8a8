#!/usr/bin/env bash
# Shows what the command line makes of a PNG with transparent areas: left, the input over magenta
# (where it is clear); right, the rendered result, whose clear areas come out white.
#   scripts/screenshot-transparency.sh [build-dir]   → docs/screenshots/transparent-png.png
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
convert -size 480x320 xc:none \
  -fill 'rgba(255,0,0,0)' -draw "rectangle 0,0 479,319" \
  -fill 'rgba(40,90,200,1)' -draw "circle 240,160 240,40" \
  -fill 'rgba(250,180,20,0.5)' -draw "rectangle 20,20 200,120" PNG32:"$work/clear.png"
ARDENO_RESOURCES="$build/resources" "$build/cli/ardeno-film-cli" render --film TLVN_03 \
  -o "$work/out.png" "$work/clear.png" >/dev/null
convert "$work/clear.png" -background '#ff00ff' -flatten "$work/input.png"
mkdir -p "$root/docs/screenshots"
convert "$work/input.png" "$work/out.png" +append "$root/docs/screenshots/transparent-png.png"
echo "$root/docs/screenshots/transparent-png.png"
