#!/usr/bin/env bash
# Screenshots of the edit tools, saved by their widget test on a virtual display: the tool grid
# (edit-tools-wide.png, edit-tools-narrow.png), a light-leak set open with an overlay chosen
# (edit-leak-wide.png, edit-leak-narrow.png) and the crop square after a corner drag
# (crop-narrow.png; a wide window has no crop tool), in docs/screenshots/.
#   scripts/edit-screenshots.sh [BUILD_DIR] [OUT_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/release}
out=${2:-$here/docs/screenshots}
mkdir -p "$out"
out=$(cd "$out" && pwd)
ARDENO_SCREENSHOT_DIR="$out" ARDENO_RESOURCES="$build/resources" GTK_A11Y=test NO_AT_BRIDGE=1 \
  xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- "$build/tests/test_gtk_EditPanelTest"
ls "$out"/edit-tools-wide.png "$out"/edit-tools-narrow.png "$out"/edit-leak-wide.png "$out"/edit-leak-narrow.png \
  "$out"/crop-narrow.png
