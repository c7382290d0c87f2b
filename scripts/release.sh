#!/usr/bin/env bash
# Makes a release of the current commit into dist/release-VERSION/:
#   arrays-VERSION.tar.xz          the source, from git archive (it builds without .git)
#   arrays_VERSION_ARCH.deb        the Debian package, built from that tarball, unpacked
#   arrays-VERSION-setup.exe       the Windows setup program   } scripts/package-windows.sh
#   arrays-VERSION-win32.zip       the portable Windows zip    }
#   SHA256SUMS                     the checksum of each, as sha256sum -c reads them
# The work tree must be clean: a release is of what is committed. Every file's time is the
# commit's (SOURCE_DATE_EPOCH), so that the same commit gives the same files.
# Usage: scripts/release.sh
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -n "$(git status --porcelain)" ]; then
  echo "release: the work tree has uncommitted changes (git status); commit or stash them first" >&2
  exit 1
fi
version=$(sed -n 's/^project(arrays VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
export SOURCE_DATE_EPOCH
release="dist/release-$version"
rm -rf "$release"
mkdir -p "$release"

tarball="$release/arrays-$version.tar.xz"
git archive --format=tar --prefix="arrays-$version/" HEAD | xz -9 -T1 >"$tarball"
echo "$tarball"

# The package is built from the tarball itself, which shows that the tarball builds.
work=$(mktemp -d /tmp/arrays-release-XXXXXX)
trap 'rm -rf "$work"' EXIT
tar -C "$work" -xf "$tarball"
deb=$("$work/arrays-$version/scripts/build-deb.sh" "$work/package" | tail -n 1)
cp "$deb" "$release/"
echo "$release/$(basename "$deb")"

scripts/package-windows.sh
cp "dist/arrays-$version-setup.exe" "dist/arrays-$version-win32.zip" "$release/"

(cd "$release" && sha256sum -- *.tar.xz *.deb *.exe *.zip >SHA256SUMS && cat SHA256SUMS)
