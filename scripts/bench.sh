#!/usr/bin/env bash
# Builds the benchmarks optimised and runs them; extra arguments go to Google Benchmark.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DARRAYS_BENCH=ON >/dev/null
cmake --build build-release --target core_bench
exec build-release/bench/core_bench "$@"
