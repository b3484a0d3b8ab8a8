#!/usr/bin/env bash
# Times our Gaussian blur against `vips gaussblur` on the same 2048 x 1536 image, at the same
# sigmas, in one run, and prints the ratio beside each blur figure.
#
#   bench/blur-vs-vips.sh [build-dir]        (default: build/release)
#
# Ours: the blur render alone, and end to end (upload, blur, readback), from bench_FiltersBench.
# vips: `vips gaussblur` from a .v file to a .v file (vips' own format, so no codec work), median
# of five runs, with --min-ampl 1/256: the same cut-off at which our blur stops sampling. The
# "vips net" column subtracts a `vips copy` of the same files (process start and file I/O).
# ratio = vips time / our end-to-end time (above 1: ours is faster).
set -euo pipefail

build_dir=${1:-build/release}
bench="$build_dir/bench/bench_FiltersBench"
[[ -x $bench ]] || { echo "no $bench: build the bench_FiltersBench target first" >&2; exit 1; }
command -v vips >/dev/null || { echo "vips not found: apt-get install libvips-tools" >&2; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

ARDENO_BENCH_BLUR_IMAGE="$tmp/blur-input.png" "$bench" --benchmark_filter='GaussianBlur' \
    --benchmark_format=json --benchmark_out="$tmp/ours.json" --benchmark_out_format=json >/dev/null
vips copy "$tmp/blur-input.png" "$tmp/in.v"

# A field of the benchmark whose name starts with $1, from Google Benchmark's JSON (one key a line).
field() {
    awk -v want="\"$1" -v key="\"$2\":" '
        $1 == "\"name\":" { name = $2 }
        $1 == key && index(name, want) == 1 { sub(/,$/, "", $2); print $2 + 0; exit }
    ' "$tmp/ours.json"
}

now_ns() { date +%s%N; }

# Median wall time in milliseconds of three runs of a command.
median_ms() {
    local times=()
    for _ in 1 2 3; do
        local start end
        start=$(now_ns)
        "$@" >/dev/null
        end=$(now_ns)
        times+=("$(( (end - start) / 1000 ))")
    done
    printf '%s\n' "${times[@]}" | sort -n | sed -n 2p | awk '{ printf "%.1f", $1 / 1000 }'
}

copy_ms=$(median_ms vips copy "$tmp/in.v" "$tmp/copy.v")

printf '%-7s %6s %14s %16s %12s %14s %8s\n' sigma radius "ours blur ms" "ours in+out ms" "vips ms" "vips net ms" ratio
for sigma in 2 5.2 60; do
    name="sigma_${sigma/./_}/"
    blur=$(field "BM_GaussianBlur/$name" real_time)
    end_to_end=$(field "BM_GaussianBlurEndToEnd/$name" real_time)
    radius=$(field "BM_GaussianBlur/$name" sample_radius)
    vips_ms=$(median_ms vips gaussblur "$tmp/in.v" "$tmp/out.v" "$sigma" --min-ampl 0.00390625)
    awk -v s="$sigma" -v r="$radius" -v b="$blur" -v e="$end_to_end" -v v="$vips_ms" -v c="$copy_ms" 'BEGIN {
        printf "%-7s %6d %14.1f %16.1f %12.1f %14.1f %7.2fx\n", s, r, b, e, v, v - c, v / e }'
done
echo "(vips copy of the same files: $copy_ms ms; our sigma is taken to the nearest whole number)"
