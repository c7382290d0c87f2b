#!/usr/bin/env bash
# Installs the Debian packages (and locales) that a command of this project needs, when they are
# missing. Packages already present are left alone, so it is safe to run again.
#
# Usage: scripts/setup.sh [GROUP...]   (no group: tests, which is everything)
#   run      build and run the program, and make and install its Debian package: the compiler,
#            CMake, Ninja, FLTK, ncurses, fonts, debhelper and man-db
#   windows  build, package, sign and run the Windows program: run's build tools, the 32-bit
#            mingw-w64 cross compiler, NSIS, osslsigncode and Wine (with dpkg's i386
#            architecture, for wine32)
#   tests    everything: both of the above, and what the tests and benchmarks drive the
#            program with (Xvfb, tmux, xdotool, valgrind, strace, locales, ...)
set -euo pipefail

run_packages=(
  cmake ninja-build g++ pkg-config dpkg-dev
  libfltk1.3-dev libx11-dev libx11-xcb-dev libxi-dev libxft-dev libfontconfig-dev libncurses-dev
  fonts-dejavu-core
  libatk1.0-dev libatk-bridge2.0-dev libglib2.0-dev libdbus-1-dev
  debhelper fakeroot man-db  # the Debian package is made with dpkg-buildpackage, and its page read with man
)
# The cross build also makes its own GoogleTest from Debian's sources, and the host tools it
# needs (icon encoders, the X test driver) with the host compiler.
windows_packages=(
  "${run_packages[@]}" libgtest-dev libxtst-dev python3
  g++-mingw-w64-i686-posix binutils-mingw-w64-i686 mingw-w64-i686-dev nsis
  wine wine32:i386 fonts-wine
  osslsigncode openssl  # Authenticode signatures, and the tests' own certificates
)
tests_packages=(
  "${windows_packages[@]}" libbenchmark-dev
  libxrandr2  # the benchmarks' second floor links the RandR library the toolkit loads as it starts
  locales desktop-file-utils
  lintian appstream git  # the package's checks: lintian, the metainfo's validator, the builds from clones
  xvfb xdotool xclip x11-utils x11-xserver-utils twm xfonts-base imagemagick tmux valgrind strace g++-multilib
  iproute2  # ss: which sockets of the program lead to the X server
  dbus at-spi2-core python3-pyatspi orca speech-dispatcher
)
# The locales the keyboard tests run the program in, besides C and C.UTF-8 (always there).
tests_locales=(en_US.UTF-8 de_DE.UTF-8 ru_RU.UTF-8 ja_JP.UTF-8 de_DE.ISO-8859-1)

[ $# -eq 0 ] && set -- tests
wanted=() wanted_locales=()
for group in "$@"; do
  case $group in
    run) wanted+=("${run_packages[@]}") ;;
    windows) wanted+=("${windows_packages[@]}") ;;
    tests) wanted+=("${tests_packages[@]}"); wanted_locales+=("${tests_locales[@]}") ;;
    *) echo "setup: unknown group \"$group\" (the groups are run, windows and tests)" >&2; exit 2 ;;
  esac
done

# wine32 is a package of the i386 architecture: dpkg must know that architecture before apt can
# see it. Adding it is done once, and only for a group that has wine32.
needs_i386=false
if printf '%s\n' "${wanted[@]}" | grep -q ':i386$'; then
  dpkg --print-foreign-architectures | grep -qx i386 || needs_i386=true
fi

missing=()
for package in $(printf '%s\n' "${wanted[@]}" | sort -u); do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
  [ "$status" = installed ] || missing+=("$package")
done
# `locale -a` names them in lower case without punctuation in the codeset: de_DE.iso88591.
normalised() { local name=$1; local codeset=${name#*.}; codeset=${codeset,,}; echo "${name%%.*}.${codeset//-/}"; }
missing_locales=()
if [ ${#wanted_locales[@]} -gt 0 ]; then
  if command -v locale >/dev/null 2>&1; then installed_locales=$(locale -a 2>/dev/null); else installed_locales=; fi
  for name in "${wanted_locales[@]}"; do
    grep -qx "$(normalised "$name")" <<<"$installed_locales" || missing_locales+=("$name")
  done
fi
[ ${#missing[@]} -eq 0 ] && [ ${#missing_locales[@]} -eq 0 ] && ! $needs_i386 && exit 0

. "$(dirname "$0")/common.sh"
what="installing the missing Debian packages (${missing[*]:-none}) and locales (${missing_locales[*]:-none})"
export DEBIAN_FRONTEND=noninteractive
if $needs_i386; then
  echo "setup: adding the i386 architecture (for wine32)" >&2
  as_root "$what" dpkg --add-architecture i386
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}" >&2
  # Another setup run may hold dpkg's lock (two builds started at once): wait for it a while
  # rather than fail at once.
  as_root "$what" apt-get -o DPkg::Lock::Timeout=600 update -q >&2
  as_root "$what" apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}" >&2
fi
for name in "${missing_locales[@]}"; do
  echo "setup: generating the locale $name" >&2
  as_root "$what" localedef -i "${name%%.*}" -f "${name#*.}" "$name" >&2
done
