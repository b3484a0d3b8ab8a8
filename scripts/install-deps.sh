#!/usr/bin/env bash
# Installs every Debian 12 package the project needs to build, test and benchmark.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends \
  g++ cmake ninja-build pkg-config git ca-certificates \
  libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri dbus \
  libcairo2-dev libturbojpeg0-dev libjpeg62-turbo-dev libpng-dev libexiv2-dev nlohmann-json3-dev \
  libglib2.0-dev libgeoclue-2-dev libportal-dev xdg-utils \
  googletest libgtest-dev libgmock-dev libbenchmark-dev \
  exiv2 libimage-exiftool-perl
# Colour management: lcms2, and its tools (jpgicc, tificc) that make test fixtures.
apt-get install -y --no-install-recommends liblcms2-dev liblcms2-utils
# A font for the labels of the film contact sheet (tools/contact-sheet).
apt-get install -y --no-install-recommends fonts-dejavu-core
# vips for bench/blur-vs-vips.sh, the Gaussian blur comparison.
apt-get install -y --no-install-recommends libvips-tools
# The camera: GStreamer with its base plugins (videotestsrc, videoconvert, videoscale, appsink, appsrc)
# and the good ones (v4l2src for webcams, imagefreeze for a still photo played live).
apt-get install -y --no-install-recommends \
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good
# The desktop program (GTK 4, libadwaita), its data checks and translations, and its tests on a
# virtual display: xvfb-run with dbus-run-session (never dbus-x11), xdotool for pointer input,
# ImageMagick for screenshots and image comparison.
apt-get install -y --no-install-recommends libgtkmm-4.0-dev libadwaita-1-dev gettext \
  desktop-file-utils appstream xvfb xauth xdotool dbus imagemagick libglib2.0-bin
# clang and its runtime (libFuzzer, sanitizers) for the fuzz target (fuzz/, scripts/fuzz.sh).
apt-get install -y --no-install-recommends clang libclang-rt-14-dev
# ffmpeg: its lut3d and haldclut filters are the reference the look-file tests compare against.
apt-get install -y --no-install-recommends ffmpeg
# The photo formats beyond JPEG and PNG (HEIF/AVIF, TIFF, WebP, camera raw), and the tools their
# tests make fixtures with and the format benchmark compares against (heif-enc, heif-convert, cwebp,
# tiffcp, dcraw_emu).
apt-get install -y --no-install-recommends libheif-dev libtiff-dev libwebp-dev libraw-dev \
  libheif-examples webp libtiff-tools libraw-bin
