#!/usr/bin/env bash
# Builds dist/arrays.exe and runs it under Wine on this machine's display, in a Wine prefix of
# its own (build-windows/run-prefix), made on the first run: the user's own ~/.wine is left
# alone. Ends with the program's exit status.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh
scripts/build-windows.sh >/dev/null
if [ -z "${DISPLAY:-}" ]; then
  echo "run-windows: no display (DISPLAY is not set): Wine shows Windows programs on an X display" >&2
  exit 1
fi
wine_settings "$PWD/build-windows/run-prefix"
if [ ! -d "$WINEPREFIX/drive_c/windows" ]; then
  echo "run-windows: making the Wine prefix $WINEPREFIX" >&2
  wine_make_prefix "$PWD/build-windows/run-prefix.log"
  wineserver --wait
fi
exec wine dist/arrays.exe
