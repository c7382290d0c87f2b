#!/usr/bin/env bash
# Builds optimised and runs every benchmark: FloatToStr and appending (core_bench), ShowArray's
# text (show_array_bench), and the program beside a plain FLTK program and the floor (raw Xlib
# with one Xft font) under Xvfb, then beside plain ncurses in a terminal (gui_bench: 21 rounds
# and 20 later clicks a run by default: scripts/bench.sh ROUNDS LATER-CLICKS), and once more
# beside a floor that also loads the libraries the window backend loads.
# Then the cost of screen-reader support (accessibility_bench): the program with no session bus,
# with a session bus whose accessibility is off, and with it on, in a session bus and a HOME of
# its own (the accessibility bus launcher keeps its setting in the user's dconf).
# Then how fast the window answers a click beside each misbehaving peer of the tests' fake buses
# (bus_peer_bench), in a session bus of its own the same way.
# docs/performance.md holds the figures.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset release >/dev/null
cmake --build build-release --target core_bench show_array_bench gui_bench accessibility_bench bus_peer_bench \
  floor_window_with_toolkit_libraries
bin=build-release/bin
$bin/core_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
$bin/show_array_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
$bin/gui_bench $bin/arrays $bin/reference_window $bin/floor_window \
  $bin/plain_curses "${1:-21}" "${2:-20}"
# The same beside a floor that also loads every library the window backend loads (the toolkit's
# among them): what of the start beyond the floor is loading them.
$bin/gui_bench $bin/arrays $bin/reference_window $bin/floor_window_with_toolkit_libraries \
  $bin/plain_curses "${1:-21}" 1
session=$(mktemp -d)
trap 'rm -rf "$session"' EXIT
env HOME="$session" XDG_RUNTIME_DIR="$session" XDG_CONFIG_HOME="$session/.config" XDG_CACHE_HOME="$session/.cache" \
  XDG_DATA_HOME="$session/.local/share" dbus-run-session -- \
  $bin/accessibility_bench $bin/arrays - "${1:-21}" "${2:-20}"
env HOME="$session" XDG_RUNTIME_DIR="$session" XDG_CONFIG_HOME="$session/.config" XDG_CACHE_HOME="$session/.cache" \
  XDG_DATA_HOME="$session/.local/share" dbus-run-session -- \
  $bin/bus_peer_bench $bin/arrays tests/support
