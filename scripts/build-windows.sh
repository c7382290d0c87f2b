#!/usr/bin/env bash
# Builds the program for 32-bit Windows alone: dist/arrays.exe, one static, stripped file with
# its icon, version information and manifest, that runs on Windows 7 to 11 as it is. Prints
# its figures (size, imports, resources), read from the built file, and writes them into
# docs/windows.md, between the lines that mark them.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh
build_windows_into_dist "arrays windows_figures" bin/arrays.exe
figures=build-windows/windows/arrays-figures.md
cat "$figures"
begin='<!-- figures of the build: scripts/build-windows.sh writes them -->'
end='<!-- end of the figures of the build -->'
grep -qxF "$begin" docs/windows.md && grep -qxF "$end" docs/windows.md ||
  { echo "build-windows: docs/windows.md has no lines marking the figures" >&2; exit 1; }
awk -v figures="$figures" -v begin="$begin" -v end="$end" '
  $0 == begin { print; while ((getline line < figures) > 0) print line; skipping = 1; next }
  $0 == end { skipping = 0 }
  !skipping' docs/windows.md >docs/windows.md.new
mv docs/windows.md.new docs/windows.md
