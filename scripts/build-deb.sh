#!/usr/bin/env bash
# Makes the Debian package as Debian packages are made (debian/, dpkg-buildpackage -us -uc -b),
# in a copy of the source tree under OUTPUT (build-deb/ by default), so that the work tree is
# left as it was; the package lands in OUTPUT: arrays_VERSION_ARCH.deb, whose path is printed last.
# In a git work tree the copy is of the files git knows (committed, changed, and new ones it does
# not ignore), and the build's time is that of the last commit (SOURCE_DATE_EPOCH), so that two
# builds of one commit give the same bytes wherever they are made; in an unpacked source tarball
# it is the whole tree, and the time is that of the changelog's last entry.
# With ARCH, another Debian architecture (arm64, armhf, s390x), the package is built for it
# (dpkg-buildpackage --host-arch) with its cross compiler and sysroot (scripts/cross-sysroot.sh).
# Usage: scripts/build-deb.sh [OUTPUT [ARCH]]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh run
output=$(realpath -m "${1:-build-deb}")
arch=${2:-$(dpkg-architecture -qDEB_BUILD_ARCH)}
cross=()
if [ "$arch" != "$(dpkg-architecture -qDEB_BUILD_ARCH)" ]; then
  scripts/setup.sh cross
  scripts/cross-sysroot.sh "$arch"
  # Its build dependencies are the sysroot's packages, not installed ones: they are not checked.
  cross=(--host-arch "$arch" --no-check-builddeps)
  export ARRAYS_CROSS_DIR=$PWD/cross PATH=$PWD/cross/$arch/toolchain/usr/bin:$PATH
fi
version=$(sed -n 's/^project(arrays VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
tree="$output/arrays-$version"
rm -rf "$tree"
mkdir -p "$tree"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z --cached --others --exclude-standard | while IFS= read -r -d '' file; do
    [ -e "$file" ] && printf '%s\0' "$file"  # a file deleted but not yet committed is left out
  done | tar --null -T - -cf - | tar -C "$tree" -xf -
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
  export SOURCE_DATE_EPOCH
else
  tar --exclude='./build*' --exclude=./dist --exclude='./obj-*' -cf - . | tar -C "$tree" -xf -
fi
(cd "$tree" && dpkg-buildpackage -us -uc -b "${cross[@]}") >"$output/build.log" 2>&1 || {
  echo "$(basename "$0"): dpkg-buildpackage failed in $tree; its output is in $output/build.log:" >&2
  tail -n 30 "$output/build.log" >&2
  exit 1
}
echo "$output/arrays_${version}_$arch.deb"
