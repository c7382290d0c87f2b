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
# A Windows test that fails is run once more: Wine itself now and then dies of a segmentation
# fault as a process ends, after the program has done and passed (seen once in six full runs,
# never in three hundred runs of the same test alone). A test that fails twice fails the run.
scripts/wine-session.sh build-windows ctest --test-dir build-windows --output-on-failure -j "$jobs" \
  --repeat until-pass:2
