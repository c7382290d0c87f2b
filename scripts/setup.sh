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
#   cross    build for arm64, armhf and s390x, and run what was built under emulation: qemu-user
#            and what scripts/cross-sysroot.sh unpacks Debian's cross compilers with
#   tests    everything: all of the above, and what the tests and benchmarks drive the
#            program with (Xvfb, tmux, xdotool, valgrind, strace, locales, clang, ...)
# The Windows build and the cross builds are made on amd64 alone; on another architecture the
# windows and cross groups say so, and tests leaves them out.
set -euo pipefail

run_packages=(
  cmake ninja-build g++ pkg-config dpkg-dev
  libfltk1.3-dev libx11-dev libx11-xcb-dev libxi-dev libxft-dev libfontconfig-dev libncurses-dev
  fonts-dejavu-core
  libatk1.0-dev libatk-bridge2.0-dev libglib2.0-dev libdbus-1-dev
  libwayland-dev wayland-protocols libxkbcommon-dev libdecor-0-dev libcairo2-dev  # the Wayland backend,
  libdecor-0-plugin-1-cairo  # and the frame it draws where the compositor draws none
  debhelper fakeroot man-db  # the Debian package is made with dpkg-buildpackage, and its page read with man
)
# The cross build also makes its own GoogleTest from Debian's sources, and the host tools it
# needs (icon encoders, the X test driver) with the host compiler.
host_tool_packages=(libgtest-dev libxtst-dev python3)
windows_packages=(
  "${run_packages[@]}" "${host_tool_packages[@]}"
  g++-mingw-w64-i686-posix binutils-mingw-w64-i686 mingw-w64-i686-dev nsis
  wine wine32:i386 fonts-wine
  osslsigncode openssl  # Authenticode signatures, and the tests' own certificates
)
# The cross compilers themselves are not installed (scripts/cross-sysroot.sh unpacks them): they
# would remove g++-multilib.
cross_packages=("${run_packages[@]}" "${host_tool_packages[@]}" qemu-user-static patchelf xvfb tmux)
tests_packages=(
  "${run_packages[@]}" "${host_tool_packages[@]}" libbenchmark-dev
  libxrandr2  # the benchmarks' second floor links the RandR library the toolkit loads as it starts
  locales desktop-file-utils clang
  lintian appstream git  # the package's checks: lintian, the metainfo's validator, the builds from clones
  xvfb xdotool xclip x11-utils x11-xserver-utils twm xfonts-base imagemagick tmux valgrind strace
  iproute2  # ss: which sockets of the program lead to the X server
  dbus at-spi2-core python3-pyatspi orca speech-dispatcher
  sway grim weston wl-clipboard xwayland  # the Wayland tests' compositors, screenshots and clipboard
  python3-dbus  # a client of the accessibility bus in the tests of what peers on it can do
  libgtk-3-dev  # the Wayland benchmark's GTK 3 program beside the program
  clang libclang-rt-dev  # clang with libFuzzer (a recommendation only), for the accessibility watch's fuzz target
  stress-ng  # the load beside the test command in scripts/test-loaded.sh
)
amd64_only_packages=("${windows_packages[@]}" "${cross_packages[@]}" g++-multilib)
host_arch=$(dpkg --print-architecture)
[ "$host_arch" = amd64 ] && tests_packages+=("${amd64_only_packages[@]}")
# The locales the keyboard tests run the program in, besides C and C.UTF-8 (always there).
tests_locales=(en_US.UTF-8 de_DE.UTF-8 ru_RU.UTF-8 ja_JP.UTF-8 de_DE.ISO-8859-1)

[ $# -eq 0 ] && set -- tests
wanted=() wanted_locales=()
for group in "$@"; do
  case $group in
    run) wanted+=("${run_packages[@]}") ;;
    windows | cross)
      if [ "$host_arch" != amd64 ]; then
        echo "setup: the $group group needs an amd64 machine (this one is $host_arch)" >&2
        exit 2
      fi
      if [ "$group" = windows ]; then wanted+=("${windows_packages[@]}"); else wanted+=("${cross_packages[@]}"); fi ;;
    tests)
      wanted+=("${tests_packages[@]}"); wanted_locales+=("${tests_locales[@]}")
      [ "$host_arch" = amd64 ] || echo "setup: on $host_arch, without the Windows and cross builds' packages (they need amd64)" >&2 ;;
    *) echo "setup: unknown group \"$group\" (the groups are run, windows, cross and tests)" >&2; exit 2 ;;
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
