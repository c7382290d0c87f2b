# What several scripts share; sourced, not run: `. scripts/common.sh` from the project's folder.

# Runs a command as root: directly when this is root, else through sudo when it may be used
# without a password prompt; otherwise says so, naming WHAT needs root, and fails.
# Usage: as_root WHAT COMMAND [ARG...]
as_root() {
  local what=$1
  shift
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    sudo "$@"
  else
    echo "$(basename "$0"): $what needs root; run this script as root or with sudo rights" >&2
    return 1
  fi
}

# Builds the Windows program (the windows preset) and copies what it made into dist/, printing
# each file's size. Usage: build_windows_into_dist "TARGET..." BUILT-FILE... (paths in
# build-windows/)
build_windows_into_dist() {
  local -a targets
  read -ra targets <<<"$1"
  shift
  scripts/setup.sh windows
  cmake --preset windows >/dev/null
  cmake --build --preset windows --target "${targets[@]}"
  mkdir -p dist
  local file
  for file in "$@"; do
    cp "build-windows/$file" "dist/$(basename "$file")"
    echo "dist/$(basename "$file"): $(stat -c %s "dist/$(basename "$file")") bytes"
  done
}

# The settings every Wine prefix of this project runs with: 32-bit, quiet, and with the .NET
# runtime, the HTML engine and the menu builder disabled, so nothing is downloaded and nothing
# lands in the desktop's menus. Usage: wine_settings PREFIX
wine_settings() {
  export WINEPREFIX=$1
  export WINEARCH=win32
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe="
  unset WINESERVER WINELOADER
}

# Makes the prefix of wine_settings with wineboot and copies Wine's fonts into it, so that
# "MS Sans Serif" and the other classic fonts are the ones a Windows program finds. wineboot's
# output goes to LOG. Fails with one line naming what did not work.
# Usage: wine_make_prefix LOG
wine_make_prefix() {
  local log=$1
  mkdir -p "$WINEPREFIX"
  if ! wineboot --init >"$log" 2>&1 </dev/null || [ ! -d "$WINEPREFIX/drive_c/windows" ]; then
    echo "$(basename "$0"): wineboot could not make the Wine prefix $WINEPREFIX (see $log)" >&2
    return 1
  fi
  local fonts="$WINEPREFIX/drive_c/windows/Fonts"
  mkdir -p "$fonts"
  if ! cp /usr/share/wine/fonts/* "$fonts/"; then
    echo "$(basename "$0"): cannot copy Wine's fonts into $fonts" >&2
    return 1
  fi
}
