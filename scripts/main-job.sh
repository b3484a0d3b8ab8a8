#!/usr/bin/env bash
# The main job on the bundled sample photo: render it with a house film through the command line
# and say where the result is.
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-$PWD/build/sample-TLVN_03.jpg}"
rm -f "$out"
ARDENO_RESOURCES="$PWD/build/release/resources" \
  ./build/release/cli/ardeno-film-cli render --film TLVN_03 --strength 7 -o "$out" resources/static/sample.jpg
echo "The rendered photo is $out"
