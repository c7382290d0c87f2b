#!/usr/bin/env bash
# Builds the program and its tests for another Debian architecture with Debian's own cross
# compiler, and runs them under qemu-user: the unit tests, the long double number-text check on
# a sample, the program's window tests (on Xvfb) and terminal tests (in tmux), and its Debian
# package for ARCH (tests/cross/: built, checked by lintian, installed, started in a terminal).
#
#   scripts/test-arch.sh ARCH     ARCH: arm64, armhf or s390x
#
# The compiler and a sysroot of the architecture's Debian packages are unpacked into cross/ARCH/
# (scripts/cross-sysroot.sh); the build is build-ARCH/ (the preset of that name).
set -euo pipefail
cd "$(dirname "$0")/.."

arch=${1:-}
if [ $# -ne 1 ] || [[ ! "$arch" =~ ^(arm64|armhf|s390x)$ ]]; then
  echo "test-arch.sh: usage: scripts/test-arch.sh arm64|armhf|s390x" >&2
  exit 2
fi
scripts/setup.sh tests  # what the tests drive the program with, and on amd64 the cross group
scripts/cross-sysroot.sh "$arch"
cmake --preset "$arch" >/dev/null
cmake --build --preset "$arch"
ctest --preset "$arch" -L '^(unit|emulated)$' -j "$(nproc)"
