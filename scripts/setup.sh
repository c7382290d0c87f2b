#!/usr/bin/env bash
# Installs every Debian package that building, running and testing need, when it is missing.
# Safe to run again: packages already present are left alone.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config python3
  libgtest-dev libbenchmark-dev
  libfltk1.3-dev libx11-dev libxi-dev libxtst-dev libxft-dev libfontconfig-dev libncurses-dev
  fonts-dejavu-core locales desktop-file-utils dpkg-dev nsis
  xvfb xdotool xclip x11-utils twm xfonts-base imagemagick tmux valgrind strace
  g++-multilib g++-mingw-w64-i686-posix binutils-mingw-w64-i686 mingw-w64-i686-dev
  wine wine32:i386 fonts-wine
)
# The locales the keyboard tests run the program in, besides C and C.UTF-8 (always there).
locales=(en_US.UTF-8 de_DE.UTF-8 ru_RU.UTF-8 ja_JP.UTF-8 de_DE.ISO-8859-1)

# wine32 is a package of the i386 architecture: dpkg must know that architecture before apt can
# see it. Adding it is done once; a machine that has it already is left alone.
needs_i386=false
dpkg --print-foreign-architectures | grep -qx i386 || needs_i386=true

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
  [ "$status" = installed ] || missing+=("$package")
done
# `locale -a` names them in lower case without punctuation in the codeset: de_DE.iso88591.
normalised() { local name=$1; local codeset=${name#*.}; codeset=${codeset,,}; echo "${name%%.*}.${codeset//-/}"; }
missing_locales=()
if command -v locale >/dev/null 2>&1; then installed_locales=$(locale -a 2>/dev/null); else installed_locales=; fi
for name in "${locales[@]}"; do
  grep -qx "$(normalised "$name")" <<<"$installed_locales" || missing_locales+=("$name")
done
[ ${#missing[@]} -eq 0 ] && [ ${#missing_locales[@]} -eq 0 ] && ! $needs_i386 && exit 0

if [ "$(id -u)" -eq 0 ]; then
  run_as_root=()
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  run_as_root=(sudo)
else
  echo "setup: missing Debian packages: ${missing[*]:-none}; missing locales: ${missing_locales[*]:-none}" >&2
  echo "setup: installing them needs root; run this script as root or with sudo rights" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
if $needs_i386; then
  echo "setup: adding the i386 architecture (for wine32)" >&2
  "${run_as_root[@]}" dpkg --add-architecture i386
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}" >&2
  "${run_as_root[@]}" apt-get update -q >&2
  "${run_as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" >&2
fi
for name in "${missing_locales[@]}"; do
  echo "setup: generating the locale $name" >&2
  "${run_as_root[@]}" localedef -i "${name%%.*}" -f "${name#*.}" "$name" >&2
done
