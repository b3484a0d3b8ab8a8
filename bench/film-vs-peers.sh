#!/usr/bin/env bash
# Times, in one run on the same 4096 x 3072 JPEG, the command line's render with a house film
# against ImageMagick's -hald-clut and ffmpeg's lut3d applying the same look, and against the bare
# libjpeg-turbo decode-plus-encode floor. Prints the median of each and the ratios.
#   bench/film-vs-peers.sh [BUILD_DIR] [FILM] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/release}"
film="${2:-TLVN_03}"
runs="${3:-5}"
resources="$PWD/$build/resources"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export ARDENO_RESOURCES="$resources"

convert=/usr/bin/convert  # ImageMagick itself, not any wrapper earlier on PATH
for tool in $convert ffmpeg; do
  command -v "$tool" >/dev/null || { echo "needs $tool (apt-get install imagemagick ffmpeg)"; exit 1; }
done
tools="$build/bench/ardeno-lut-tools"
"$tools" photo resources/static/sample.jpg "$work/photo.jpg" 4096 3072
"$tools" cube "$resources/$film.jpg" "$work/film.cube" 33
"$tools" hald "$resources/$film.jpg" "$work/film-hald.png" 8

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
timed() {  # runs the command $runs times after one warm-up; prints the median wall seconds
  "$@" >/dev/null 2>&1
  for _ in $(seq "$runs"); do
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
  done | median
}

ardeno=$(timed sh -c "rm -f '$work/a.jpg'; '$build/cli/ardeno-film-cli' render --film $film -o '$work/a.jpg' '$work/photo.jpg'")
magick=$(timed "$convert" "$work/photo.jpg" "$work/film-hald.png" -hald-clut -quality 90 "$work/m.jpg")
ff=$(timed ffmpeg -y -loglevel error -i "$work/photo.jpg" -vf "lut3d=file=$work/film.cube" -q:v 2 "$work/f.jpg")
floor=$(timed "$tools" floor "$work/photo.jpg" "$work/floor.jpg")

printf '%-34s %8s  %s\n' "4096 x 3072, film $film" "median s" "ardeno / other"
printf '%-34s %8.3f\n' "ardeno-film-cli render" "$ardeno"
printf '%-34s %8.3f  %6.2f\n' "ImageMagick -hald-clut" "$magick" "$(echo "$ardeno / $magick" | bc -l)"
printf '%-34s %8.3f  %6.2f\n' "ffmpeg lut3d" "$ff" "$(echo "$ardeno / $ff" | bc -l)"
printf '%-34s %8.3f  %6.2f\n' "libjpeg-turbo decode + encode" "$floor" "$(echo "$ardeno / $floor" | bc -l)"
