#!/usr/bin/env bash
# Builds what a Windows user gets, into dist/:
#   arrays.exe                  the program alone: one static, stripped file with its icon,
#                               version information and manifest, for Windows 7 to 11
#   arrays-VERSION-setup.exe    the setup program: Program Files, a Start-menu shortcut, an
#                               uninstaller in the list of installed programs
#   arrays-VERSION-win32.zip    the portable form: arrays.exe and a short text saying what it is
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset windows >/dev/null
cmake --build --preset windows --target arrays windows_packages
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-windows/CMakeCache.txt)
mkdir -p dist
for file in arrays.exe "arrays-$version-setup.exe" "arrays-$version-win32.zip"; do
  cp "build-windows/windows/$file" "dist/$file"
  echo "dist/$file: $(stat -c %s "dist/$file") bytes"
done
