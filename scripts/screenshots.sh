#!/usr/bin/env bash
# Screenshots of the editor window with the sample photo and a film chosen, wide and narrow:
# docs/screenshots/editor-wide.png and docs/screenshots/editor-narrow.png. Runs the real program
# on a virtual display (xvfb-run) with its own settings and library folders, drives it through its
# actions on the session bus, and grabs the window.
# The camera screen on the test pattern: docs/screenshots/camera-wide.png and camera-narrow.png.
#   scripts/screenshots.sh [BUILD_DIR] [OUT_DIR]      (ARDENO_SHOTS=wide makes the wide one only,
#                                                      ARDENO_SHOTS=camera the camera's only)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/release}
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
