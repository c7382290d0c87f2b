#!/usr/bin/env bash
# Builds the program alone (no tests, no benchmarks: an optimised build of what the Debian
# package holds) and starts it: in a window when a display is reachable, else in the terminal.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh run
cmake --preset package >/dev/null
cmake --build --preset package --target arrays
exec build-package/bin/arrays
