#!/usr/bin/env bash
# Builds the program for 32-bit Windows alone: dist/arrays.exe, one static, stripped file with
# its icon, version information and manifest, that runs on Windows 7 to 11 as it is.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh windows
cmake --preset windows >/dev/null
cmake --build --preset windows --target arrays
mkdir -p dist
cp build-windows/windows/arrays.exe dist/arrays.exe
echo "dist/arrays.exe: $(stat -c %s dist/arrays.exe) bytes"
