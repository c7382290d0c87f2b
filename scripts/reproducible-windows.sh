#!/usr/bin/env bash
# Shows that the Windows downloads are reproducible: builds arrays.exe, the setup program and the
# zip from two clean clones of one commit, in folders of different names and depths, under
# different time zones and umasks, at different times, and compares the files byte for byte.
# Prints each file's SHA-256 and ends with status 0 where every pair is the same, 1 otherwise.
#
# Usage: scripts/reproducible-windows.sh [COMMIT]   (default: HEAD; uncommitted changes are not in it)
#   REPRODUCIBLE_WORK=DIR  where the clones go (default: a new folder in the temp folder, removed after)
set -euo pipefail
cd "$(dirname "$0")/.."
commit=${1:-HEAD}
if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "reproducible-windows: $(pwd) is not a git work tree: there is no commit to clone twice"
  exit 77  # skipped, as CTest counts it
fi
git rev-parse --verify -q "$commit^{commit}" >/dev/null ||
  { echo "reproducible-windows: $commit is no commit of $(pwd)" >&2; exit 2; }
work=${REPRODUCIBLE_WORK:-}
if [ -z "$work" ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
source=$(pwd)
jobs=$(nproc)

# The program and its downloads alone: no tests, no benchmarks.
build() {
  local folder=$1 zone=$2 mask=$3
  git clone -q --no-hardlinks "$source" "$folder"
  git -C "$folder" checkout -q --detach "$commit"
  (
    cd "$folder"
    umask "$mask"
    export TZ=$zone
    cmake -S . -B build -G Ninja --toolchain cmake/i686-w64-mingw32.cmake -DCMAKE_BUILD_TYPE=Release \
      -DARRAYS_TESTS=OFF -DARRAYS_BENCH=OFF >build.log 2>&1 &&
      cmake --build build -j "$jobs" --target arrays windows_downloads >>build.log 2>&1
  ) || { echo "reproducible-windows: the build in $folder failed (see $folder/build.log)" >&2; exit 1; }
}
build "$work/a" UTC 022
sleep 2  # a later second: any time of the build would differ
build "$work/second clone/of the sources" Asia/Tokyo 002

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$work/a/build/CMakeCache.txt")
status=0
for file in bin/arrays.exe "dist/arrays-$version-setup.exe" "dist/arrays-$version-win32.zip"; do
  one="$work/a/build/$file" other="$work/second clone/of the sources/build/$file"
  if cmp -s "$one" "$other"; then
    echo "same: $(sha256sum "$one" | cut -d' ' -f1)  $(basename "$file")"
  else
    echo "DIFFERENT: $(basename "$file") ($(sha256sum "$one" | cut -d' ' -f1) and $(sha256sum "$other" | cut -d' ' -f1))"
    status=1
  fi
done
exit "$status"
