#!/usr/bin/env bash
# Screenshots of the editor window with the sample photo and a film chosen, wide and narrow:
# docs/screenshots/editor-wide.png and docs/screenshots/editor-narrow.png. Runs the real program
# on a virtual display (xvfb-run) with its own settings and library folders, drives it through its
# actions on the session bus, and grabs the window.
# The camera screen on the test pattern: docs/screenshots/camera-wide.png and camera-narrow.png.
# Imported looks: the editor's "Imported" category (imported-looks.png) and the look import and
# export dialogs (import-looks-dialog.png, export-look-dialog.png).
#   scripts/screenshots.sh [BUILD_DIR] [OUT_DIR]      (ARDENO_SHOTS=wide makes the wide one only,
#                                                      ARDENO_SHOTS=camera the camera's only,
#                                                      ARDENO_SHOTS=looks the looks' only)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/release}
build=$(cd "$build" && pwd)
out=${2:-$here/docs/screenshots}
mkdir -p "$out"
out=$(cd "$out" && pwd)

if [[ -z "${ARDENO_SCREENSHOT_INNER:-}" ]]; then
  exec env ARDENO_SCREENSHOT_INNER=1 ARDENO_SHOTS="${ARDENO_SHOTS:-}" xvfb-run -a -s "-screen 0 1280x800x24" \
    dbus-run-session -- "$0" "$build" "$out"
fi

work=$(mktemp -d)
trap 'kill "${app:-0}" 2>/dev/null || true; rm -rf "$work"' EXIT
export ARDENO_RESOURCES="$build/resources" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
  ARDENO_LIBRARY_DIR="$work/library" ARDENO_FIXED_LOCATION=denied GTK_A11Y=none NO_AT_BRIDGE=1

activate() {  # action [parameter]
  local params="[]"
  [[ $# -gt 1 ]] && params="[$2]"
  gdbus call --session --dest film.ardeno.ArdenoFilm --object-path /film/ardeno/ArdenoFilm \
    --method org.gtk.Actions.Activate "$1" "$params" "{}" >/dev/null
}

shoot() {  # name size film strength [then]
  local name=$1 size=$2 film=$3 strength=$4
  "$build/gtk/ardeno-film" --window-size "$size" &
  app=$!
  local win
  win=$(xdotool search --sync --onlyvisible --name "Ardeno Film" | head -1)
  sleep 2
  activate choose-film "<int32 $film>"
  for ((i = 5; i < strength; i++)); do activate stronger; done
  sleep 2
  if [[ "${5:-}" == save ]]; then activate save; sleep 4; fi
  if [[ "${5:-}" == open ]]; then
    activate open-file "<'$ARDENO_RESOURCES/sample.jpg'>"
    win=$(xdotool search --sync --onlyvisible --name "Open Photo" | head -1)
    sleep 1
  fi
  import -window "$win" "$out/$name.png"
  activate quit || true
  wait "$app" 2>/dev/null || true
  echo "$out/$name.png"
}

# The camera screen on the test pattern, opened from the editor with a film chosen.
shoot_camera() {  # name size film
  local name=$1 size=$2 film=$3
  ARDENO_CAMERA=test "$build/gtk/ardeno-film" --window-size "$size" &
  app=$!
  xdotool search --sync --onlyvisible --name "Ardeno Film" >/dev/null
  sleep 2
  activate choose-film "<int32 $film>"
  sleep 1
  activate camera
  local win
  win=$(xdotool search --sync --onlyvisible --name "^Camera$" | head -1)
  sleep 4
  import -window "$win" "$out/$name.png"
  activate quit || true
  wait "$app" 2>/dev/null || true
  echo "$out/$name.png"
}

# Two looks imported by the command line (films of the catalogue exported as .cube files and
# imported under names of their own), the editor on its "Imported" category with one chosen, then
# the import and the export dialogs over it.
shoot_looks() {
  local cli="$build/cli/ardeno-film-cli"
  "$cli" looks export MOOD_03 --format cube -o "$work/warm.cube" >/dev/null
  "$cli" looks export TLVN_08 --format cube --size 17 -o "$work/faded.cube" >/dev/null
  "$cli" looks import --name "Warm Evening" "$work/warm.cube" >/dev/null
  "$cli" looks import --name "Faded Slide" "$work/faded.cube" >/dev/null
  # A folder of look files for the import dialog to show.
  mkdir -p "$work/Looks"
  cp "$work/warm.cube" "$work/Looks/Warm Evening.cube"
  cp "$work/faded.cube" "$work/Looks/Faded Slide.cube"
  "$cli" looks export MOOD_07 --format hald -o "$work/Looks/Mood 7 hald.png" >/dev/null
  "$cli" looks export TLVN_03 --format hald --level 6 -o "$work/Looks/Tolvenna 3 hald.png" >/dev/null
  # Started in the folder of look files, where the export dialog then opens.
  (cd "$work/Looks" && exec "$build/gtk/ardeno-film" --window-size 1280x800) &
  app=$!
  local win dialog
  win=$(xdotool search --sync --onlyvisible --name "Ardeno Film" | head -1)
  sleep 2
  activate choose-category "<int32 3>"
  sleep 1
  activate choose-film "<int32 1>"
  for ((i = 5; i < 10; i++)); do activate stronger; done
  sleep 2
  import -window "$win" "$out/imported-looks.png"
  echo "$out/imported-looks.png"
  activate import-looks
  dialog=$(xdotool search --sync --onlyvisible --name "^Import Looks$" | head -1)
  sleep 1
  # Typing a path opens the chooser's location entry; Enter goes to the folder.
  xdotool type --delay 20 "$work/Looks/"
  xdotool key Return
  sleep 2
  import -window root "$out/import-looks-dialog.png"
  echo "$out/import-looks-dialog.png"
  xdotool key Escape
  sleep 1
  activate export-look
  dialog=$(xdotool search --sync --onlyvisible --name "^Export Look$" | head -1)
  sleep 2
  import -window root "$out/export-look-dialog.png"
  echo "$out/export-look-dialog.png"
  xdotool key Escape
  activate quit || true
  wait "$app" 2>/dev/null || true
}

if [[ "${ARDENO_SHOTS:-}" == looks ]]; then
  shoot_looks
  exit 0
fi
if [[ "${ARDENO_SHOTS:-}" == camera ]]; then
  shoot_camera camera-wide 1280x800 2
  shoot_camera camera-narrow 360x720 4
  exit 0
fi
shoot editor-wide 1280x800 2 7
[[ "${ARDENO_SHOTS:-}" == wide ]] && exit 0
shoot editor-narrow 360x720 4 6
shoot editor-saved 1280x800 2 7 save
shoot confirmation 1280x800 2 5 open
# The render panel after a save, with its share buttons, on a narrow window where they wrap.
shoot render-panel-share 480x760 2 7 save
shoot_camera camera-wide 1280x800 2
shoot_camera camera-narrow 360x720 4
shoot_looks
