#!/usr/bin/env bash
# Compares FloatToStr with the independent reference for all 2^32 single-precision bit patterns,
# on every core. Takes a few minutes; prints the count checked, the mismatches and the time.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DARRAYS_BENCH=ON >/dev/null
cmake --build build-release --target floatcheck
exec build-release/tools/floatcheck
