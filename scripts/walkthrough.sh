#!/usr/bin/env bash
# A person's session with the real program on a virtual display, by pointer and keys only: open a
# photo, choose a film, save, close the panel, save again, undo, make the window narrow and wide
# again, open the camera (the test pattern) and come back. A screenshot after each step goes to
# OUT (default build/walkthrough), to be looked at; the saved photos are compared with the command
# line's render of the same film.
#   scripts/walkthrough.sh [BUILD_DIR] [OUT]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
out=${2:-$root/build/walkthrough}
if [[ -z "${WALKTHROUGH_INNER:-}" ]]; then
  mkdir -p "$out"
  exec env WALKTHROUGH_INNER=1 xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- bash "$0" "$build" "$out"
fi
home=$(mktemp -d)
trap 'kill "$app" 2>/dev/null || true; rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" ARDENO_LIBRARY_DIR="$home/library"
export ARDENO_RESOURCES="$build/resources" ARDENO_CAMERA=test GTK_A11Y=none NO_AT_BRIDGE=1
"$build/gtk/ardeno-film" --window-size 1280x800 "$root/resources/static/sample.jpg" &
app=$!
win=$(timeout 60 xdotool search --sync --onlyvisible --name "sample.jpg" | head -1)
sleep 3
shot() { sleep "${2:-1.5}"; import -window root "$out/$1.png"; echo "$out/$1.png"; }
eval "$(xdotool getwindowgeometry --shell "$win")"
click() { xdotool mousemove $((X + $1)) $((Y + $2)) click 1; sleep 0.5; }
# The confirmation step of a photo given on the command line, then the editor.
xdotool key Return; shot 01-opened 2
click 390 720; shot 02-film-04
xdotool key ctrl+s; shot 03-saved 4
xdotool key Escape; shot 04-panel-closed
xdotool key ctrl+s; shot 05-saved-again 4
xdotool key Escape; xdotool key ctrl+z; shot 06-undo
xdotool windowsize "$win" 360 720; shot 07-narrow 3
xdotool windowsize "$win" 1280 800; shot 08-wide-again 3
eval "$(xdotool getwindowgeometry --shell "$win")"
# The camera button sits beside Open in the header bar.
click "${CAMERA_X:-100}" 27
camera=$(timeout 10 xdotool search --sync --onlyvisible --name "Camera" | head -1 || true)
shot 09-camera 3
if [[ -n "$camera" ]]; then xdotool key Escape; fi
shot 10-back 2
rm -rf "$out/library"
cp -r "$home/library" "$out/library"
# What was saved is what was shown: the saved photos against the command line's render of the film
# the window had chosen (the fourth house film at the strength a tap gives, 5).
"$build/cli/ardeno-film-cli" render --film TLVN_04 --strength 5 -o "$out/cli-TLVN_04.jpg" \
  "$root/resources/static/sample.jpg" >/dev/null
for photo in "$out"/library/*.jpg; do
  printf '%s against the command line: ' "$(basename "$photo")"
  compare -metric MAE "$photo" "$out/cli-TLVN_04.jpg" null: 2>&1 || true
  echo
done
