#!/usr/bin/env bash
# Builds everything and runs every test: once optimised, once with AddressSanitizer and
# UndefinedBehaviorSanitizer, and the 32-bit Windows build with its tests under Wine (in a Wine
# session of its own: a fresh prefix, Xvfb and wineserver, see scripts/wine-session.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)

cmake --preset default >/dev/null
cmake --build --preset default
ctest --preset default -j "$jobs"

cmake --preset sanitize >/dev/null
cmake --build --preset sanitize
ctest --preset sanitize -j "$jobs"

cmake --preset windows >/dev/null
cmake --build --preset windows
scripts/wine-session.sh build-windows ctest --test-dir build-windows --output-on-failure -j "$jobs"
