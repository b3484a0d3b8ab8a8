#!/usr/bin/env bash
# The performance goals, each as a ratio measured side by side in one run on this machine:
#   1. one 4096 x 3072 film render by the command line against ffmpeg's lut3d with the same look
#      (a 33^3 cube) and against the bare libjpeg-turbo decode + encode floor (quality 90, 4:2:0),
#      with the peak resident memory of each against one RGBA copy of the photo (48 MiB);
#   2. a batch of 20 such photos in one command line run against twenty floors;
#   3. the full-resolution Mood against one pass-through render of the same size, both warm (the
#      first Mood of the run, which compiles its programs, is timed apart and printed beside it);
#   4. the bake of a tool against the same pass-through render, both warm: each tool's first bake
#      of the run (shader compiles, fresh buffers) is timed apart and printed beside it.
# Wall times are medians of RUNS runs after one warm-up; peak memory is /usr/bin/time -v's maximum
# resident set. Prints the load average too: the machine is shared, so compare within one run.
#   bench/perf-goals.sh [BUILD_DIR] [FILM] [RUNS] [GOALS]    (GOALS: e.g. 12 or 1234, default 1234)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/release}"
film="${2:-TLVN_03}"
runs="${3:-3}"
goals="${4:-1234}"
resources="$(cd "$build" && pwd)/resources"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export ARDENO_RESOURCES="$resources"

for tool in ffmpeg /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "needs $tool (bash scripts/install-bench-deps.sh)"; exit 1; }
done
tools="$build/bench/ardeno-lut-tools"
cli="$build/cli/ardeno-film-cli"
"$tools" photo resources/static/sample.jpg "$work/photo.jpg" 4096 3072
"$tools" cube "$resources/$film.jpg" "$work/film.cube" 33

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
# Runs a command $runs times after one warm-up; prints "median-wall-seconds median-peak-MiB".
measure() {
  "$@" >/dev/null 2>&1
  for _ in $(seq "$runs"); do
    /usr/bin/time -v -o "$work/time.txt" "$@" >/dev/null 2>&1
    awk -F': ' '/Elapsed \(wall clock\)/ {n = split($2, t, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + t[i]}
                /Maximum resident set size/ {m = $2 / 1024} END {printf "%.3f %.1f\n", s, m}' "$work/time.txt"
  done >"$work/samples.txt"
  echo "$(cut -d' ' -f1 "$work/samples.txt" | median) $(cut -d' ' -f2 "$work/samples.txt" | median)"
}
ratio() { python3 -c "print(f'{($1) / ($2):.2f}')"; }
row() { printf '%-40s %9s %9s  %s\n' "$@"; }

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)   runs: $runs   film: $film"
floor=""
if [[ $goals == *1* || $goals == *2* ]]; then
  read -r floor floor_mb < <(measure "$tools" floor "$work/photo.jpg" "$work/floor.jpg")
fi

if [[ $goals == *1* ]]; then
  read -r ard ard_mb < <(measure sh -c "rm -f '$work/a.jpg'; exec '$cli' render --film $film -o '$work/a.jpg' '$work/photo.jpg'")
  read -r ff ff_mb < <(measure ffmpeg -y -loglevel error -i "$work/photo.jpg" -vf "lut3d=file=$work/film.cube" -q:v 2 "$work/f.jpg")
  echo
  row "goal 1: one 4096 x 3072 photo" "wall s" "peak MiB" "ratio"
  row "ardeno-film-cli render --film $film" "$ard" "$ard_mb"
  row "ffmpeg lut3d (33^3 cube)" "$ff" "$ff_mb" "ffmpeg / ardeno $(ratio "$ff" "$ard") (goal >= 2.5)"
  row "libjpeg-turbo decode + encode floor" "$floor" "$floor_mb" "ardeno / floor $(ratio "$ard" "$floor") (goal <= 2)"
  row "peak memory / one RGBA copy (48 MiB)" "" "" "$(ratio "$ard_mb" 48) (goal <= 4)"
fi

if [[ $goals == *2* ]]; then
  mkdir -p "$work/batch"
  inputs=()
  for i in $(seq -w 1 20); do
    ln -s "$work/photo.jpg" "$work/batch/in$i.jpg"
    inputs+=("$work/batch/in$i.jpg")
  done
  read -r batch batch_mb < <(measure sh -c "rm -rf '$work/out'; mkdir '$work/out'; exec '$cli' render --film $film -o '$work/out' \"\$@\"" sh "${inputs[@]}")
  echo
  row "goal 2: a batch of 20 photos" "wall s" "peak MiB" "ratio"
  row "ardeno-film-cli render, 20 inputs" "$batch" "$batch_mb" "batch / (20 x floor) $(ratio "$batch" "20 * $floor") (goal <= 1.2)"
fi

if [[ $goals == *3* || $goals == *4* ]]; then
  filter='FullResolutionMood/width:4096/keep_idle:0'
  [[ $goals == *3* ]] && filter="$filter|FullResolutionMoodAgainstReference"
  [[ $goals == *4* ]] && filter="$filter|benchBake/(Exposure|Saturation|Grain)|TierRebuildAlone"
  "$build/bench/bench_EffectsBench" --benchmark_filter="$filter" --benchmark_format=json \
    >"$work/effects.json" 2>/dev/null
  python3 - "$work/effects.json" "$goals" <<'EOF'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
ms = lambda b: b["real_time"] if b["time_unit"] == "ms" else b["real_time"] / 1e6
mood = next(b for b in runs if b["name"].startswith("BM_FullResolutionMood/"))
pass_ms = mood["pass_ms"]
row = lambda *c: print(f"{c[0]:<40} {c[1]:>9} {c[2]:>9}  {c[3] if len(c) > 3 else ''}")
if "3" in sys.argv[2]:
    print()
    row("goal 3: Mood at 4096 x 3072", "ms", "peak MiB", "ratio")
    row("pass-through render (upload, pass, read)", f"{pass_ms:.0f}", "")
    row("full-resolution Mood", f"{ms(mood):.0f}", f"{mood['peak_MB']:.0f}",
        f"Mood / pass {ms(mood) / pass_ms:.2f} (goal <= 10); first of the run {mood['first_ms']:.0f} ms, "
        f"{mood['first_ms'] / pass_ms:.2f}")
    accuracy = next((b for b in runs if "AgainstReference" in b["name"]), None)
    if accuracy:
        row("Mood against the exact composition", "", "",
            f"mean {accuracy['mean_levels']:.2f} levels (goal <= 1), max {accuracy['max_levels']:.0f} (goal <= 3)")
if "4" in sys.argv[2]:
    print()
    row("goal 4: tool bake at 4096 x 3072", "ms", "", "ratio")
    for b in runs:
        if "benchBake" in b["name"] or "TierRebuild" in b["name"]:
            first = f"; first of the run {b['first_ms']:.0f} ms, {b['first_ms'] / pass_ms:.2f}" if "first_ms" in b else ""
            row(b["name"].split("/iterations")[0].replace("benchBake/", "bake ").replace("BM_", ""), f"{ms(b):.0f}", "",
                f"/ pass {ms(b) / pass_ms:.2f} (goal <= 3){first}")
EOF
fi
