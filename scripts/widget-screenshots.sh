#!/usr/bin/env bash
# Screenshots saved by the widget tests on a virtual display, in docs/screenshots/:
#   the edit tools: the tool grid (edit-tools-wide.png, edit-tools-narrow.png), a light-leak set open
#   with an overlay chosen (edit-leak-wide.png, edit-leak-narrow.png) and the crop square after a
#   corner drag (crop-narrow.png, crop-wide.png);
#   the lists: the filter list, favourites and settings windows (filter-list-editing.png,
#   favourites.png, settings.png);
#   the editor's states: Favourites without a film (favourites-empty.png), the phone layout's Edit
#   tab at 360 pixels (edit-tab-360.png), the about window (about.png);
#   the camera window without a camera (camera-none.png).
#   the editor's history: the undo and redo buttons in the header bar (undo-buttons.png) and the
#   "Save changes?" question (save-changes.png).
#   scripts/widget-screenshots.sh [BUILD_DIR] [OUT_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/release}
out=${2:-$here/docs/screenshots}
mkdir -p "$out"
out=$(cd "$out" && pwd)
for test in EditPanelTest ListScreensTest EditorStateTest GnomeMannersTest CameraWindowTest; do
  ARDENO_SCREENSHOT_DIR="$out" ARDENO_RESOURCES="$build/resources" GTK_A11Y=test NO_AT_BRIDGE=1 \
    xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- "$build/tests/test_gtk_$test"
done
ARDENO_SCREENSHOT_DIR="$out" ARDENO_RESOURCES="$build/resources" GTK_A11Y=test NO_AT_BRIDGE=1 \
  xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- "$build/tests/test_gtk_EditorTrustTest" \
  --gtest_filter='*UndoAndRedo*:*UnsavedEdits*'
for name in undo-buttons save-changes; do ls "$out/$name.png"; done
for name in edit-tools-wide edit-tools-narrow edit-leak-wide edit-leak-narrow crop-narrow crop-wide \
  filter-list-editing favourites settings favourites-empty edit-tab-360 about camera-none; do
  ls "$out/$name.png"
done
