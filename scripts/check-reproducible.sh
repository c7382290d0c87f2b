#!/usr/bin/env bash
# Shows that the Debian package is reproducible: two clones of the current commit, in folders of
# different names and depths, each make the package (scripts/build-deb.sh, whose time is the
# commit's); the two .deb files must be the same, byte for byte. Prints each file's SHA-256 and
# ends with status 0 when they are; otherwise names the first differing member of the two
# archives, and ends with status 1. Only what is committed is built: uncommitted changes are not
# in a clone.
# Usage: scripts/check-reproducible.sh [WORK-FOLDER]   (a fresh temporary folder by default,
# removed at the end)
set -euo pipefail
cd "$(dirname "$0")/.."
source_tree=$(pwd)
if [ $# -gt 0 ]; then
  work=$(realpath -m "$1")
  mkdir -p "$work"
else
  work=$(mktemp -d /tmp/arrays-reproducible-XXXXXX)
  trap 'rm -rf "$work"' EXIT
fi
commit=$(git rev-parse HEAD)
debs=()
for place in first second/elsewhere; do  # (no space: dpkg-buildflags maps the build path in a flag that a space would split)
  clone="$work/$place/arrays"
  rm -rf "$clone"
  mkdir -p "$(dirname "$clone")"
  git clone --quiet --no-hardlinks --no-checkout "$source_tree" "$clone"
  # The commit read once above, for both clones: a commit made while they build must not give
  # the second clone another tree. Fetched by HEAD, as a clone need not have a commit that is
  # on no branch, then checked out by its name.
  git -C "$clone" fetch --quiet "$source_tree" HEAD
  git -C "$clone" checkout --quiet --detach "$commit"
  debs+=("$("$clone/scripts/build-deb.sh" "$work/$place/output" | tail -n 1)")
done
sha256sum "${debs[@]}"
if cmp -s "${debs[0]}" "${debs[1]}"; then
  echo "check-reproducible: the two packages of $commit are the same"
  exit 0
fi
echo "check-reproducible: the two packages of $commit differ" >&2
for deb in "${debs[@]}"; do
  mkdir -p "$deb.parts"
  (cd "$deb.parts" && ar x "$deb" && for part in *.tar.*; do mkdir -p "${part%%.*}" && tar -xf "$part" -C "${part%%.*}"; done)
done
diff -r "${debs[0]}.parts" "${debs[1]}.parts" >&2 || true
exit 1
