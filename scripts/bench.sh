#!/usr/bin/env bash
# Builds the benchmarks optimised and runs them; extra arguments go to Google Benchmark.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target core_bench
exec build/bench/core_bench "$@"
