#!/usr/bin/env bash
# Builds everything and runs every test: once optimised, once with AddressSanitizer and
# UndefinedBehaviorSanitizer, the unit tests of a Clang build, the arm64 cross build with its
# unit tests, its number-text sample, the program's window and terminal tests and its Debian
# package under qemu-user (scripts/test-arch.sh), and the 32-bit Windows build with its tests under Wine (in a Wine
# session of its own: a fresh prefix, Xvfb and wineserver, see scripts/wine-session.sh). The
# cross and Windows builds are made on amd64 alone: elsewhere they are left out, and it says so.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)
host_arch=$(dpkg --print-architecture)

cmake --preset default >/dev/null
cmake --build --preset default
ctest --preset default -j "$jobs"

cmake --preset sanitize >/dev/null
cmake --build --preset sanitize
ctest --preset sanitize -j "$jobs"

# The program and its unit tests built with Clang as well, the second compiler.
cmake --preset clang >/dev/null
cmake --build --preset clang
ctest --preset clang -L unit -j "$jobs"

if [ "$host_arch" != amd64 ]; then
  echo "test.sh: on $host_arch, the Windows build and its tests and the arm64 cross build are left out: they need amd64" >&2
  exit 0
fi

scripts/test-arch.sh arm64

cmake --preset windows >/dev/null
cmake --build --preset windows
# A Windows test that fails is run once more: Wine itself now and then dies of a segmentation
# fault as a process ends, after the program has done and passed. A test that fails twice fails
# the run; one that failed once is named at the end with its first attempt's whole output and
# the kind of failure it was (scripts/ctest-retry.py), so that a retry hides nothing.
scripts/wine-session.sh build-windows scripts/ctest-retry.py build-windows -j "$jobs"
