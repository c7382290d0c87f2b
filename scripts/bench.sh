#!/usr/bin/env bash
# Builds optimised and runs every benchmark: FloatToStr and appending (core_bench), ShowArray's
# text (show_array_bench), and the program beside a plain FLTK window under Xvfb (gui_bench,
# 11 runs each by default: scripts/bench.sh RUNS CLICKS). docs/performance.md holds the figures.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset release >/dev/null
cmake --build build-release --target core_bench show_array_bench gui_bench reference_window arrays
build-release/bench/core_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
build-release/bench/show_array_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
build-release/bench/gui_bench build-release/app/arrays build-release/bench/reference_window "${1:-11}" "${2:-100}"
