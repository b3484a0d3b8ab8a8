#!/usr/bin/env bash
# Builds the decode and metadata fuzz target with clang (libFuzzer, address and undefined-behaviour
# sanitizers) and runs it.
#
#   scripts/fuzz.sh SECONDS [libFuzzer options...]
#
# The seed corpus in fuzz/corpus is copied to build/fuzz/corpus, which grows as the fuzzer finds new
# paths and is reused by the next run; crashes land in build/fuzz/crashes/. Run it niced on a shared
# machine: nice -n 19 scripts/fuzz.sh 600
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
build=${ARDENO_FUZZ_BUILD:-$root/build/fuzz}

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root/fuzz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" >/dev/null
fi
cmake --build "$build" -j2 >/dev/null

mkdir -p "$build/corpus" "$build/crashes"
cp -n "$root"/fuzz/corpus/* "$build/corpus/"
# Leaks in the decoders' error paths would be real faults too, so leak checking stays on, with
# only the libraries' own known leaks suppressed.
export LSAN_OPTIONS="suppressions=$root/fuzz/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
exec "$build/decode_fuzzer" "$build/corpus" \
  -dict="$root/fuzz/photo.dict" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -malloc_limit_mb=256 \
  -artifact_prefix="$build/crashes/" -print_final_stats=1 "$@"
