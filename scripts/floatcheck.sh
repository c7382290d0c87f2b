#!/usr/bin/env bash
# Compares FloatToStr with the independent reference for all 2^32 single-precision bit patterns.
# Takes about two minutes on 15 cores; prints the count checked, the mismatches and the time.
#
#   scripts/floatcheck.sh [BUILD] [THREADS [SLICE/SLICES]]
#
# BUILD is the build of FloatToStr that is checked; both run the same code:
#   native  this machine's own (the release preset)                           (the default)
#   m32     a 32-bit x86 build of the checker, run natively (the release-m32 preset): the
#           arithmetic as the 32-bit Windows build does it
#   all     the two in turn
# THREADS is the number of threads to use (default: every core); fewer leave a busy machine room.
# SLICE/SLICES checks that slice of the patterns alone (1/8 is the first of eight).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-native}
if [ $# -gt 3 ] || [[ ! "$build" =~ ^(native|m32|all)$ ]] || [[ ! "${2:-}" =~ ^[0-9]*$ ]]; then
  echo "floatcheck.sh: usage: scripts/floatcheck.sh [native|m32|all] [THREADS [SLICE/SLICES]]" >&2
  exit 2
fi
shift $(( $# > 0 ? 1 : 0 ))

scripts/setup.sh

check() {
  local preset=$1 folder=$2
  shift 2
  echo "== floatcheck: $preset ($folder)"
  # Chained: run from an || list, the function is not stopped by set -e.
  cmake --preset "$preset" >/dev/null &&
    cmake --build --preset "$preset" --target floatcheck &&
    "$folder/tools/floatcheck" "$@"
}

status=0
[ "$build" = m32 ] || check release build-release "$@" || status=1
[ "$build" = native ] || check release-m32 build-m32 "$@" || status=1
exit $status
