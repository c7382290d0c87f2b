#!/usr/bin/env bash
# Builds the two downloads for Windows users into dist/: arrays-<version>-setup.exe, the setup
# program (Program Files, a Start-menu entry, an uninstaller), and arrays-<version>-win32.zip,
# the portable form (arrays.exe and a short text). Both hold the same arrays.exe.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh
version=$(sed -n 's/^project(arrays VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
build_windows_into_dist windows_downloads "dist/arrays-$version-setup.exe" "dist/arrays-$version-win32.zip"
