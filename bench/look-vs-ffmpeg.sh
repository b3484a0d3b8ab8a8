#!/usr/bin/env bash
# Look files against ffmpeg: the wall time of "looks import" of a 65-node .cube, and, on the same
# 4096 x 3072 photo with the same .cube, the command line's "render --look" against ffmpeg's lut3d
# (tetrahedral), JPEG out on both sides. Prints the median of each and the ratio.
#   bench/look-vs-ffmpeg.sh [BUILD_DIR] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/release}"
runs="${2:-5}"
resources="$PWD/$build/resources"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export ARDENO_RESOURCES="$resources"
# Imports go to a data folder of the run's own, never the user's.
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"

command -v ffmpeg >/dev/null || { echo "needs ffmpeg (apt-get install ffmpeg)"; exit 1; }
cli="$build/cli/ardeno-film-cli"
"$build/bench/ardeno-lut-tools" photo resources/static/sample.jpg "$work/photo.jpg" 4096 3072
"$cli" looks export TLVN_03 --format cube --size 65 -o "$work/look65.cube" >/dev/null
"$cli" looks export TLVN_03 --format cube --size 33 -o "$work/look33.cube" >/dev/null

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

import=$(timed sh -c "'$cli' looks remove look65 >/dev/null 2>&1; '$cli' looks import '$work/look65.cube'")
printf '%-40s %8.3f s  (%s)\n' "looks import, 65^3 .cube" "$import" "$(du -h "$work/look65.cube" | cut -f1)"
printf '\n%-40s %8s  %s\n' "4096 x 3072, look file" "median s" "ardeno / ffmpeg"
for size in 33 65; do
  ours=$(timed sh -c "rm -f '$work/a.jpg'; '$cli' render --look '$work/look$size.cube' -o '$work/a.jpg' '$work/photo.jpg'")
  ff=$(timed ffmpeg -y -loglevel error -i "$work/photo.jpg" \
    -vf "lut3d=file=$work/look$size.cube:interp=tetrahedral" -q:v 2 "$work/f.jpg")
  printf '%-40s %8.3f\n' "ardeno-film-cli render --look ($size^3)" "$ours"
  printf '%-40s %8.3f  %6.2f\n' "ffmpeg lut3d tetrahedral ($size^3)" "$ff" "$(echo "$ours / $ff" | bc -l)"
done
