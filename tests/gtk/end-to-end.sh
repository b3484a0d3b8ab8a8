#!/usr/bin/env bash
# The real program from the outside: start it on the virtual display, drive it through its actions
# on the session bus and real pointer clicks on its window, choose a film, save, and check the
# saved photo in the library folder against the command line's render of the same film, and a
# screenshot of the screen.
#   end-to-end.sh ARDENO_FILM ARDENO_FILM_CLI RESOURCES
set -euo pipefail
app_bin=$1 cli_bin=$2 resources=$3
work=$(mktemp -d)
cleanup() {
  [[ -n "${app:-}" ]] && kill "$app" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export ARDENO_RESOURCES="$resources" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
  ARDENO_LIBRARY_DIR="$work/library" ARDENO_FIXED_LOCATION=denied NO_AT_BRIDGE=1
fail() { echo "end-to-end: $*" >&2; exit 1; }

# Waits until the program's chosen film reads as expected ("TLVN_06.jpg@10").
expect_film() {
  local state=""
  for _ in $(seq 100); do
    state=$(gdbus call --session --dest film.ardeno.ArdenoFilm --object-path /film/ardeno/ArdenoFilm \
      --method org.gtk.Actions.Describe chosen-film)
    [[ "$state" == *"'$1'"* ]] && return 0
    sleep 0.1
  done
  fail "expected film $1, the program says $state"
}

activate() {  # action [parameter]
  local params="[]"
  [[ $# -gt 1 ]] && params="[$2]"
  gdbus call --session --dest film.ardeno.ArdenoFilm --object-path /film/ardeno/ArdenoFilm \
    --method org.gtk.Actions.Activate "$1" "$params" "{}" >/dev/null
}

"$app_bin" --window-size 1280x800 &
app=$!
win=$(timeout 60 xdotool search --sync --onlyvisible --name "Ardeno Film" | head -1) || fail "no window"
for _ in $(seq 100); do
  gdbus call --session --dest film.ardeno.ArdenoFilm --object-path /film/ardeno/ArdenoFilm \
    --method org.gtk.Actions.List >/dev/null 2>&1 && break
  sleep 0.1
done
sleep 1

# Through the bus: film 03. Then by pointer: film 05 in the strip and the Save button, at their
# places in a 1280 x 800 window.
activate choose-film "<int32 2>"
expect_film TLVN_03.jpg@5
eval "$(xdotool getwindowgeometry --shell "$win")"
click() { xdotool mousemove $((X + $1)) $((Y + $2)) click 1; sleep 0.5; }
click 498 720
expect_film TLVN_05.jpg@5
# The keyboard: Right moves on to the next film, 06, and Up makes it stronger (6 tenths).
xdotool key Right
expect_film TLVN_06.jpg@5
xdotool key Up
expect_film TLVN_06.jpg@6
# The slider dragged by pointer from its knob (6 of 10) to the right end: 10 tenths.
xdotool mousemove $((X + 632)) $((Y + 605)) mousedown 1
for x in 700 800 900 1000 1050; do xdotool mousemove $((X + x)) $((Y + 605)); sleep 0.2; done
xdotool mouseup 1
expect_film TLVN_06.jpg@10
click 1079 28

for _ in $(seq 300); do
  saved=$(find "$work/library" -name '*.jp*g' 2>/dev/null | head -1 || true)
  [[ -n "$saved" ]] && break
  sleep 0.1
done
[[ -n "${saved:-}" ]] || fail "nothing was saved in the library folder"
sleep 1
import -window root "$work/screen.png"
spread=$(convert "$work/screen.png" -format "%[fx:standard_deviation]" info:)
awk -v s="$spread" 'BEGIN { exit !(s > 0.05) }' || fail "the screenshot is blank ($spread)"

# The saved photo is film 06 at full strength (pointer, keys, slider), not 03 chosen over the bus.
"$cli_bin" render --film TLVN_06 --strength 10 -o "$work/chosen.jpg" "$resources/sample.jpg" >/dev/null
"$cli_bin" render --film TLVN_03 --strength 5 -o "$work/film03.jpg" "$resources/sample.jpg" >/dev/null
# compare exits 1 when the images differ at all; only its measure matters here.
rmse() { { compare -metric RMSE "$1" "$2" null: 2>&1 || true; } | sed -E 's/.*\(([0-9.e-]+)\).*/\1/'; }
near=$(rmse "$saved" "$work/chosen.jpg")
far=$(rmse "$saved" "$work/film03.jpg")
echo "saved $saved; RMSE to film 06 at 10: $near, to film 03 at 5: $far"
awk -v n="$near" -v f="$far" 'BEGIN { exit !(n < 0.005 && n < f / 2) }' || fail "the saved photo is not film 06 at 10"

# A second launch with a photo hands it to the running program and ends: the running window
# shows the photo's confirmation step.
timeout 20 "$app_bin" "$resources/sample.jpg" || fail "the second launch did not hand over and end"
timeout 20 xdotool search --sync --onlyvisible --name "Open Photo" >/dev/null || fail "no confirmation step"
kill -0 "$app" || fail "the first instance went away"

activate quit
for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app" 2>/dev/null && fail "the program did not quit"
status=0
wait "$app" || status=$?
app=
[[ $status -eq 0 ]] || fail "the program ended with status $status"
echo "end-to-end: passed"
