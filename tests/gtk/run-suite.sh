#!/usr/bin/env bash
# Runs one GTK suite whole on a virtual display of its own and a session bus. GoogleTest ends a run
# whose tests passed or skipped with status 0, so a suite in which any test skipped ends here with
# 77, which ctest reports as skipped instead of passed; a failure keeps its own status.
#   run-suite.sh SUITE [ARGUMENTS...]
set -uo pipefail
log=$(mktemp)
trap 'rm -f "$log"' EXIT
xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- "$@" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
if [[ $status -eq 0 ]] && grep -q '^\[  SKIPPED \]' "$log"; then
  exit 77
fi
exit "$status"
