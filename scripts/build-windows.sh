#!/usr/bin/env bash
# Builds the program for 32-bit Windows alone: dist/arrays.exe, one static, stripped file with
# its icon, version information and manifest, that runs on Windows 7 to 11 as it is.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh
build_windows_into_dist arrays windows/arrays.exe
