#!/usr/bin/env bash
# The peers the benchmark scripts in bench/ compare against (not needed to build or test).
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends imagemagick ffmpeg libvips-tools bc
