#!/usr/bin/env bash
# The Windows build's emulator: runs one Windows program under Wine, in the session that
# scripts/wine-session.sh has set up (its prefix, display and persistent wineserver), and passes
# on the program's exit status. CTest and GoogleTest's test discovery run test programs through it.
# Usage: scripts/wine-run.sh PROGRAM.exe [ARG...]
set -euo pipefail
if [ -z "${WINEPREFIX:-}" ] || [ ! -e "$WINEPREFIX/.arrays-session" ]; then
  echo "wine-run: no Wine session for $1: run the tests with scripts/wine-session.sh BUILD-DIR ctest ..." >&2
  exit 1
fi
exec wine "$@"
