#!/usr/bin/env bash
# Screenshots of the filter list, favourites and settings windows, saved by their widget test on
# a virtual display: docs/screenshots/filter-list-editing.png, favourites.png, settings.png.
#   scripts/list-screenshots.sh [BUILD_DIR] [OUT_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/release}
out=${2:-$here/docs/screenshots}
mkdir -p "$out"
out=$(cd "$out" && pwd)
ARDENO_SCREENSHOT_DIR="$out" ARDENO_RESOURCES="$build/resources" GTK_A11Y=test NO_AT_BRIDGE=1 \
  xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- "$build/tests/test_gtk_ListScreensTest"
ls "$out"/filter-list-editing.png "$out"/favourites.png "$out"/settings.png
