#!/usr/bin/env bash
# The editor window's slider benchmark on a virtual display large enough for a 1280 x 800 preview
# beside the edit panel.
#   bench/window-bench.sh [BUILD_DIR]
set -euo pipefail
build=${1:-$(cd "$(dirname "$0")/.." && pwd)/build/release}
export ARDENO_RESOURCES="$build/resources" NO_AT_BRIDGE=1 GTK_A11Y=none
exec xvfb-run -a -s "-screen 0 1920x1200x24" dbus-run-session -- "$build/bench/bench_gtk_WindowBench"
