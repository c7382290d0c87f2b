#!/usr/bin/env bash
# Compares FloatToStr with the independent reference for all 2^32 single-precision bit patterns.
# Takes about two minutes on 15 cores; prints the count checked, the mismatches and the time.
#
#   scripts/floatcheck.sh [VARIANT] [THREADS]
#
# VARIANT is the build of FloatToStr that is checked:
#   native    the default build of this machine (on x86-64, its fast path)    (the default)
#   portable  the portable path forced on this machine (-DARRAYS_PORTABLE_FLOAT=ON): the code that
#             32-bit targets compile
#   m32       a 32-bit (-m32) build of the checker, run natively: the portable path as i686 runs it
#   all       the three in turn
# THREADS is the number of threads to use (default: every core); fewer leave a busy machine room.
set -euo pipefail
cd "$(dirname "$0")/.."

variant=${1:-native}
threads=${2:-}
if [ $# -gt 2 ] || [[ ! "$variant" =~ ^(native|portable|m32|all)$ ]] || [[ ! "$threads" =~ ^[0-9]*$ ]]; then
  echo "floatcheck.sh: usage: scripts/floatcheck.sh [native|portable|m32|all] [THREADS]" >&2
  exit 2
fi

scripts/setup.sh

check() {
  local folder=$1
  shift
  echo "== floatcheck: $variant_name ($folder)"
  # Chained: run from an || list, the function is not stopped by set -e.
  cmake -S . -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null &&
    cmake --build "$folder" --target floatcheck &&
    "$folder/tools/floatcheck" ${threads:+"$threads"}
}

status=0
for variant_name in native portable m32; do
  [ "$variant" = all ] || [ "$variant" = "$variant_name" ] || continue
  case $variant_name in
    native) check build-release -DARRAYS_BENCH=ON || status=1 ;;
    portable) check build-portable -DARRAYS_PORTABLE_FLOAT=ON -DARRAYS_TESTS=OFF -DARRAYS_BENCH=OFF || status=1 ;;
    m32) check build-m32 -DCMAKE_CXX_FLAGS=-m32 -DARRAYS_TESTS=OFF -DARRAYS_BENCH=OFF || status=1 ;;
  esac
done
exit $status
