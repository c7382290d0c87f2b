#!/usr/bin/env bash
# Builds the program and starts it: in a window when a display is reachable.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default --target arrays
exec build/app/arrays
