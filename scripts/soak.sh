#!/usr/bin/env bash
# The long soak: CLICKS clicks of each button (10000 by default) in one process under Xvfb,
# every message dismissed, live allocations and resident size checked throughout.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default --target endurance_tests
ARRAYS_SOAK_CLICKS="${1:-10000}" exec build/bin/endurance_tests --gtest_filter='Endurance.RepeatedClicks*'
