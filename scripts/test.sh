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
# fault as a process ends, after the program has done and passed. A test that fails twice fails
# the run; one that failed once is named at the end with its first attempt's whole output and
# the kind of failure it was (scripts/ctest-retry.py), so that a retry hides nothing.
scripts/wine-session.sh build-windows scripts/ctest-retry.py build-windows -j "$jobs"
