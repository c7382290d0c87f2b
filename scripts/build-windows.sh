#!/usr/bin/env bash
# Builds the program for 32-bit Windows alone: dist/arrays.exe, one static, stripped file with
# its icon, version information and manifest, that runs on Windows 7 to 11 as it is. Signs it
# where ARRAYS_SIGNING_CERTIFICATE names a certificate (scripts/sign-windows.sh), and prints its
# figures (size, imports, resources), read from the built file. It changes no file of the
# sources: docs/windows.md gives the same figures, and a test (windows_documented_figures)
# fails, printing the new ones, where they differ.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh
build_windows_into_dist "arrays windows_figures" bin/arrays.exe
scripts/sign-windows.sh dist/arrays.exe
cat build-windows/windows/arrays-figures.md
