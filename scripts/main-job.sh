#!/usr/bin/env bash
# The main job on the bundled sample photo.
# With a display: opens the editor window (ardeno-film starts on the sample photo).
# Without one: runs the same window on a virtual display, saves a screenshot of the editor with a
# film chosen, renders the sample through the command line, and says where both are.
#   scripts/main-job.sh [OUTPUT_DIR]        (ARDENO_HEADLESS=1 forces the second way)
set -euo pipefail
cd "$(dirname "$0")/.."
build="$PWD/build/release"
export ARDENO_RESOURCES="$build/resources"

if [[ -z "${ARDENO_HEADLESS:-}" && ( -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ) ]]; then
  echo "Opening Ardeno Film on the sample photo"
  exec "$build/gtk/ardeno-film"
fi

out="${1:-$PWD/build}"
mkdir -p "$out"
out=$(cd "$out" && pwd)
photo="$out/sample-TLVN_03.jpg"
rm -f "$photo"
ARDENO_SHOTS=wide scripts/screenshots.sh "$build" "$out" >/dev/null
"$build/cli/ardeno-film-cli" render --film TLVN_03 --strength 7 -o "$photo" resources/static/sample.jpg >/dev/null
echo "No display here, so the editor ran on a virtual one."
echo "The screenshot of the editor window (film 03 of Tolvenna at 70%) is $out/editor-wide.png"
echo "The sample photo rendered with the same film through the command line is $photo"
