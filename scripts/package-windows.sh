#!/usr/bin/env bash
# Builds the two downloads for Windows users into dist/: arrays-<version>-setup.exe, the setup
# program (Program Files, a Start-menu entry, an uninstaller), and arrays-<version>-win32.zip,
# the portable form (arrays.exe and a short text). Both hold the same arrays.exe.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh windows
cmake --preset windows >/dev/null
cmake --build --preset windows --target windows_downloads
mkdir -p dist
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-windows/CMakeCache.txt)
for file in "arrays-$version-setup.exe" "arrays-$version-win32.zip"; do
  cp "build-windows/dist/$file" "dist/$file"
  echo "dist/$file: $(stat -c %s "dist/$file") bytes"
done
