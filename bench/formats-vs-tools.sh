#!/usr/bin/env bash
# Times our decode of a 24-megapixel photo in each format (JPEG, HEIC, TIFF, WebP, DNG) against the
# plain JPEG decode and against the formats' own command-line tools: heif-convert (libheif) and
# dcraw_emu (LibRaw), in one run.
#
#   bench/formats-vs-tools.sh [build-dir]        (default: build/release)
#
# The picture: the sample photo scaled to 6000 x 4000, encoded once with ImageMagick (JPEG q90,
# 8-bit TIFF), heif-enc (HEIC q80) and cwebp (q80) and kept in $build_dir/bench-formats; the DNG
# is a sensor mosaic of colour bars (uncompressed, 12 bits in 16) written by bench_FormatsBench.
# Ours: bench_FormatsBench, the bytes in memory to sRGB RGBA, median of its repetitions.
# Tools: median wall time of three runs, each writing its cheapest output: heif-convert to Y4M (the
# decoded planes as they are, no RGB conversion), dcraw_emu to a 16-bit PPM on /dev/null with our
# development settings (camera white balance, sRGB, sRGB curve, no auto brightening).
set -euo pipefail

build_dir=${1:-build/release}
bench="$build_dir/bench/bench_FormatsBench"
[[ -x $bench ]] || { echo "no $bench: build the bench_FormatsBench target first" >&2; exit 1; }
for tool in convert heif-enc heif-convert cwebp dcraw_emu; do
  command -v $tool >/dev/null || { echo "$tool not found: run scripts/install-deps.sh" >&2; exit 1; }
done
sample="$build_dir/resources/sample.jpg"
[[ -f $sample ]] || { echo "no $sample: build the resources first" >&2; exit 1; }

files="$build_dir/bench-formats"
mkdir -p "$files"
if [[ ! -f $files/photo.dng ]]; then
  echo "making the 24-megapixel files in $files (once; the HEIC encode takes a while)" >&2
  convert "$sample" -resize '6000x4000!' "$files/photo.png"
  convert "$files/photo.png" -quality 90 "$files/photo.jpg"
  convert "$files/photo.png" -depth 8 "$files/photo.tif"
  heif-enc -q 80 "$files/photo.png" -o "$files/photo.heic" >/dev/null
  cwebp -quiet -q 80 "$files/photo.png" -o "$files/photo.webp"
  "$bench" --make-dng "$files/photo.dng" 6000 4000
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

ARDENO_BENCH_FORMATS_DIR="$files" "$bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
  --benchmark_format=json --benchmark_out="$tmp/ours.json" --benchmark_out_format=json >/dev/null

# Our median for one file, in milliseconds.
ours() {
  awk -v want="\"Decode/$1/" '
    $1 == "\"run_name\":" { name = $2 }
    $1 == "\"aggregate_name\":" { aggregate = $2 }
    $1 == "\"real_time\":" && index(name, want) == 1 && aggregate == "\"median\"," {
      sub(/,$/, "", $2); printf "%.0f", $2; exit
    }
  ' "$tmp/ours.json"
}

now_ns() { date +%s%N; }
# Median wall time in milliseconds of three runs of a command.
median_ms() {
  local times=()
  for _ in 1 2 3; do
    local start end
    start=$(now_ns)
    "$@" >/dev/null 2>&1
    end=$(now_ns)
    times+=($(((end - start) / 1000000)))
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n 2p
}

jpeg=$(ours photo.jpg)
heif_tool=$(median_ms heif-convert "$files/photo.heic" "$tmp/out.y4m")
raw_tool=$(median_ms dcraw_emu -w -o 1 -6 -W -g 2.4 12.92 -Z - "$files/photo.dng")

printf '%-22s %10s %12s %14s\n' "24 MP photo" "ours (ms)" "x JPEG" "tool (ms)"
for f in photo.jpg photo.heic photo.tif photo.webp photo.dng; do
  t=$(ours $f)
  tool="-"
  [[ $f == photo.heic ]] && tool="$heif_tool (heif-convert)"
  [[ $f == photo.dng ]] && tool="$raw_tool (dcraw_emu)"
  printf '%-22s %10s %12s %14s\n' "$f" "$t" "$(awk -v a="$t" -v b="$jpeg" 'BEGIN { printf "%.1f", a / b }')" "$tool"
done
