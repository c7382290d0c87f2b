#!/usr/bin/env bash
# Compares FloatToStr with the independent reference for all 2^32 single-precision bit patterns,
# and with tools/floatcheck/oracle.py's exact integer arithmetic on long double values of the
# build's own format (every hard case and LONG_DOUBLE_VALUES random ones, by default 4 million).
# The singles take about two minutes on 15 cores; prints the counts checked, the mismatches and
# the times.
#
#   scripts/floatcheck.sh [BUILD] [THREADS [SLICE/SLICES]]
#
# BUILD is the build of FloatToStr that is checked; native and m32 run the same code:
#   native  this machine's own (the release preset): singles and its long double  (the default)
#   m32     a 32-bit x86 build of the checker, run natively (the release-m32 preset): the
#           arithmetic as the 32-bit Windows build does it; singles
#   all     the two in turn
#   arm64, armhf, s390x
#           that architecture's cross build (its preset, scripts/cross-sysroot.sh), run under
#           qemu-user: its long double (binary128 on arm64 and s390x, double on armhf)
# THREADS is the number of threads to use (default: every core); fewer leave a busy machine room.
# SLICE/SLICES checks that slice of the patterns alone (1/8 is the first of eight).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-native}
if [ $# -gt 3 ] || [[ ! "$build" =~ ^(native|m32|all|arm64|armhf|s390x)$ ]] || [[ ! "${2:-}" =~ ^[0-9]*$ ]]; then
  echo "floatcheck.sh: usage: scripts/floatcheck.sh [native|m32|all|arm64|armhf|s390x] [THREADS [SLICE/SLICES]]" >&2
  exit 2
fi
shift $(( $# > 0 ? 1 : 0 ))
values=${LONG_DOUBLE_VALUES:-4000000}

if [[ "$build" =~ ^(arm64|armhf|s390x)$ ]]; then
  scripts/setup.sh cross
  scripts/cross-sysroot.sh "$build"
  cmake --preset "$build" >/dev/null
  cmake --build --preset "$build" --target floatcheck
  qemu=$(sed -n 's/^set(DEBIAN_QEMU \(.*\))$/\1/p' "cmake/debian-$build.cmake")
  echo "== floatcheck: $build long double, under $qemu"
  exec python3 tools/floatcheck/oracle.py --random "$values" ${1:+--jobs "$1"} -- \
    "build-$build/bin/floatcheck" "$qemu" -L "cross/$build/sysroot"
fi

scripts/setup.sh

check() {
  local preset=$1 folder=$2
  shift 2
  echo "== floatcheck: $preset ($folder)"
  # Chained: run from an || list, the function is not stopped by set -e.
  cmake --preset "$preset" >/dev/null &&
    cmake --build --preset "$preset" --target floatcheck &&
    "$folder/bin/floatcheck" "$@"
}

status=0
[ "$build" = m32 ] || check release build-release "$@" || status=1
if [ "$build" != m32 ]; then
  echo "== floatcheck: release long double"
  python3 tools/floatcheck/oracle.py --random "$values" ${1:+--jobs "$1"} build-release/bin/floatcheck || status=1
fi
[ "$build" = native ] || check release-m32 build-m32 "$@" || status=1
exit $status
