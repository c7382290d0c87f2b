#!/usr/bin/env bash
# Makes what a cross build for another Debian architecture needs, in cross/ARCH/ of the project:
#   toolchain/  Debian's own GCC 12 cross compiler for ARCH, its packages unpacked with dpkg-deb -x
#               (installing them would remove g++-multilib, which the -m32 build needs)
#   sysroot/    Debian's packages of ARCH that the program and its tests build and run against
#               (the C library, FLTK, ncurses, X11, ATK, D-Bus, GoogleTest, ...), unpacked
#   dpkg/       a dpkg database of the sysroot's packages (their control files, file lists with
#               the sysroot's paths, shlibs and symbols), for dpkg-shlibdeps --admindir when the
#               Debian package is built for ARCH (dpkg-buildpackage --host-arch)
# Both come from Debian's archive, through a private apt state inside cross/ARCH/apt: nothing of
# the build machine's own packages, architectures or lists is changed. Run again, it does nothing
# once both are whole (the file cross/ARCH/ready says so).
#
#   scripts/cross-sysroot.sh ARCH     ARCH: arm64, armhf or s390x
set -euo pipefail
shopt -s extglob
cd "$(dirname "$0")/.."

arch=${1:-}
case $arch in
  arm64) triplet=aarch64-linux-gnu ;;
  armhf) triplet=arm-linux-gnueabihf ;;
  s390x) triplet=s390x-linux-gnu ;;
  *) echo "cross-sysroot: usage: scripts/cross-sysroot.sh arm64|armhf|s390x" >&2; exit 2 ;;
esac

root=$PWD/cross/$arch
stamp=$root/ready
# The stamp names what was asked for: a changed list below, or a changed script, makes the
# folder anew. libc-bin
# brings the C.UTF-8 locale in the target's byte order (the build machine's own is little-endian,
# which the C library of big-endian s390x does not read).
packages=(
  libc6-dev libstdc++-12-dev libc-bin
  libfltk1.3-dev libx11-dev libx11-xcb-dev libxi-dev libxft-dev libfontconfig-dev libncurses-dev
  libatk1.0-dev libatk-bridge2.0-dev libglib2.0-dev libdbus-1-dev
  libwayland-dev libxkbcommon-dev libdecor-0-dev libcairo2-dev
  libgtest-dev libxtst-dev
)
wanted="$arch $(sha256sum <"$0" | cut -c1-16) ${packages[*]}"  # this script's own version too
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$wanted" ]; then
  exit 0
fi
fail() {
  echo "cross-sysroot: $arch: $1 (into $root)" >&2
  exit 1
}
rm -rf "$root"
apt_dir=$root/apt
mkdir -p "$apt_dir"/{lists/partial,archives/partial,sources,preferences.d,conf.d} "$root"/{toolchain,sysroot}
: >"$apt_dir/status"
: >"$apt_dir/sources.list"
# Debian's own archive, as the build machine names it.
cp /etc/apt/sources.list.d/debian.sources "$apt_dir/sources/" 2>/dev/null ||
  cp /etc/apt/sources.list "$apt_dir/sources.list"

# apt with a state of its own: its lists, its cache, and (for the target) an empty set of
# installed packages, so that it fetches every package the wanted ones depend on.
private_apt() {
  local architecture=$1 status=$2 others=() a
  shift 2
  # The build machine's installed set holds packages of its other architectures too (i386).
  if [ "$architecture" = amd64 ]; then
    for a in $(dpkg --print-foreign-architectures); do others+=(-o APT::Architectures::="$a"); done
  fi
  apt-get -q \
    -o APT::Architecture="$architecture" -o APT::Architectures::="$architecture" "${others[@]}" \
    -o Dir::State="$apt_dir" -o Dir::State::Lists="$apt_dir/lists/$architecture" \
    -o Dir::State::status="$status" -o Dir::Cache="$apt_dir/cache-$architecture" \
    -o Dir::Cache::archives="$apt_dir/archives-$architecture" \
    -o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts="$apt_dir/sources" \
    -o Dir::Etc::Preferences=/dev/null -o Dir::Etc::PreferencesParts="$apt_dir/preferences.d" \
    -o Dir::Etc::Parts="$apt_dir/conf.d" -o Acquire::Languages=none -o Debug::NoLocking=true \
    -o APT::Install-Recommends=false -o APT::Sandbox::User=root "$@"
}

# Unpacks every package in FOLDER into INTO, but for those named by the pattern SKIP.
unpack_all() {
  local folder=$1 into=$2 skip=${3:-} deb
  for deb in "$folder"/*.deb; do
    [ -n "$skip" ] && [[ $(basename "$deb") == $skip ]] && continue
    dpkg-deb -x "$deb" "$into"
  done
}

echo "cross-sysroot: $arch: fetching Debian's package lists into $apt_dir" >&2
for a in "$arch" amd64; do
  mkdir -p "$apt_dir/lists/$a/partial" "$apt_dir/cache-$a" "$apt_dir/archives-$a/partial"
  private_apt "$a" "$apt_dir/status" update >/dev/null || fail "cannot fetch Debian's package lists for $a"
done

# The target's packages: every dependency, as on a fresh system of that architecture.
echo "cross-sysroot: $arch: fetching the sysroot's packages" >&2
private_apt "$arch" "$apt_dir/status" install -y --download-only "${packages[@]}" >/dev/null ||
  fail "cannot fetch the sysroot's packages"
unpack_all "$apt_dir/archives-$arch" "$root/sysroot"

# The cross compiler: what installing it on this machine would add (packages already here are not
# fetched), worked out against the machine's own installed set but never installed.
echo "cross-sysroot: $arch: fetching the cross compiler g++-12-$triplet" >&2
private_apt amd64 /var/lib/dpkg/status install -y --download-only "g++-12-$triplet" >/dev/null ||
  fail "cannot fetch the cross compiler g++-12-$triplet"
# Its own copy of the target's C library and kernel headers is left out: the sysroot holds the
# same ones where the target's other packages expect them.
unpack_all "$apt_dir/archives-amd64" "$root/toolchain" '@(libc6|libc6-dev|linux-libc-dev)-*-cross_*'
# Unpacked rather than installed, the binutils do not find their own libraries (libbfd,
# libopcodes) on the system's path: each program and library is told their folder instead.
find "$root/toolchain/usr/bin" "$root/toolchain/usr/lib/x86_64-linux-gnu" -type f -print0 |
  while IFS= read -r -d '' file; do
    [ "$(head -c 4 "$file")" = $'\x7fELF' ] || continue
    case $file in
      */bin/*) patchelf --set-rpath '$ORIGIN/../lib/x86_64-linux-gnu' "$file" ;;
      *) patchelf --set-rpath '$ORIGIN' "$file" ;;
    esac
  done

# Merged /usr, as a Debian system of today has it: /lib a link to usr/lib. The target's dynamic
# linker, under qemu-user, then finds every library in the one folder it searches first.
for folder in lib bin sbin; do
  if [ -d "$root/sysroot/$folder" ] && [ ! -L "$root/sysroot/$folder" ]; then
    mkdir -p "$root/sysroot/usr/$folder"
    cp -a "$root/sysroot/$folder/." "$root/sysroot/usr/$folder/"
    rm -rf "${root:?}/sysroot/$folder"
  fi
  ln -sfn "usr/$folder" "$root/sysroot/$folder"
done

# Absolute symbolic links inside the sysroot point into the build machine's own folders: made
# relative, they point into the sysroot.
find "$root/sysroot" -type l -lname '/*' -print0 | while IFS= read -r -d '' link; do
  target=$(readlink "$link")
  ln -sfn "$(realpath -m --relative-to="$(dirname "$link")" "$root/sysroot$target")" "$link"
done
# Debian's -dev packages name libraries by absolute paths in linker scripts (libc.so): the linker
# finds them inside the sysroot, as it is given one.

# The dpkg database of the sysroot: each package installed, its files named where they are here
# (under the sysroot, and under usr/ where the merge moved them).
database=$root/dpkg
mkdir -p "$database/info" "$database/updates" "$database/triggers"
: >"$database/status"
echo 1 >"$database/info/format"  # names of multi-architecture packages qualified by architecture
for deb in "$apt_dir/archives-$arch"/*.deb; do
  control=$(mktemp -d)
  dpkg-deb -e "$deb" "$control"
  package=$(sed -n 's/^Package: //p' "$control/control")
  name=$package  # as dpkg names them: by architecture where several may be installed at once
  grep -qx 'Multi-Arch: same' "$control/control" && name=$package:$arch
  { sed '/^Package: /a Status: install ok installed' "$control/control"; echo; } >>"$database/status"
  dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./|/|; s|/$||' | grep -v '^/\?$' |
    awk -v root="$root/sysroot" '{ print root $0 } /^\/(lib|lib32|lib64|bin|sbin)(\/|$)/ { print root "/usr" $0 }' \
    >"$database/info/$name.list"
  for part in shlibs symbols; do
    [ -f "$control/$part" ] && cp "$control/$part" "$database/info/$name.$part"
  done
  rm -rf "$control"
done

rm -rf "$apt_dir"/archives-* "$apt_dir"/cache-*
echo "$wanted" >"$stamp"
echo "cross-sysroot: $arch: ready in $root ($(du -sh "$root" | cut -f1))" >&2
