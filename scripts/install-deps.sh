#!/usr/bin/env bash
# Installs every Debian 12 package the project needs to build, test and benchmark.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends \
  g++ cmake ninja-build pkg-config git ca-certificates \
  libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri dbus \
  libcairo2-dev libturbojpeg0-dev libjpeg62-turbo-dev libpng-dev libexiv2-dev nlohmann-json3-dev \
  libglib2.0-dev libgeoclue-2-dev \
  googletest libgtest-dev libgmock-dev libbenchmark-dev \
  exiv2 libimage-exiftool-perl
# A font for the labels of the film contact sheet (tools/contact-sheet).
apt-get install -y --no-install-recommends fonts-dejavu-core
# vips for bench/blur-vs-vips.sh, the Gaussian blur comparison.
apt-get install -y --no-install-recommends libvips-tools
# clang and its runtime (libFuzzer, sanitizers) for the fuzz target (fuzz/, scripts/fuzz.sh).
apt-get install -y --no-install-recommends clang libclang-rt-14-dev
