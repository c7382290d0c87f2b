#!/usr/bin/env bash
# Builds the two downloads for Windows users into dist/: arrays-<version>-setup.exe, the setup
# program (Program Files, a Start-menu entry, an uninstaller), and arrays-<version>-win32.zip,
# the portable form (arrays.exe and a short text). Both hold the same arrays.exe. Where
# ARRAYS_SIGNING_CERTIFICATE names a certificate (scripts/sign-windows.sh), arrays.exe, the
# uninstaller and setup are signed with it. The version is CMakeLists.txt's project version.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh
scripts/setup.sh windows
cmake --preset windows >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-windows/CMakeCache.txt)
[ -n "$version" ] || { echo "package-windows: build-windows/CMakeCache.txt gives no project version" >&2; exit 1; }
# Made again every time, so that they are signed, or not, as this run's environment says.
rm -f "build-windows/dist/arrays-$version-setup.exe" "build-windows/dist/arrays-$version-win32.zip"
build_windows_into_dist windows_downloads "dist/arrays-$version-setup.exe" "dist/arrays-$version-win32.zip"
