#!/usr/bin/env bash
# Renders the bundled sample photo and says where the result is.
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-$PWD/build/sample-rendered.jpg}"
./build/release/cli/ardeno-film-cli render resources/static/sample.jpg -o "$out"
