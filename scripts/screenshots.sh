#!/usr/bin/env bash
# Makes docs/screenshots/*.png: the main window and a message, under Xvfb with twm (also in the two
# high-contrast schemes, high-contrast-*.png), and the same of the Windows build under Wine
# (windows-*.png), with the captions Wine draws.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target arrays x_close x_settings_owner
(cd tests/x11 && ARRAYS_BIN=../../build/bin/arrays X_CLOSE=../../build/bin/x_close \
  X_SETTINGS_OWNER=../../build/bin/x_settings_owner PYTHONPATH=../support \
  PYTHONDONTWRITEBYTECODE=1 python3 make_screenshots.py ../../docs/screenshots)

cmake --preset windows >/dev/null
cmake --build --preset windows --target arrays wininspect
scripts/wine-session.sh build-windows env \
  WINE_RUN="$PWD/scripts/wine-run.sh" ARRAYS_EXE="$PWD/build-windows/bin/arrays.exe" \
  WININSPECT="$PWD/build-windows/bin/wininspect.exe" PYTHONPATH="$PWD/tests/support" PYTHONDONTWRITEBYTECODE=1 \
  sh -c 'cd tests/wine && exec python3 make_screenshots.py ../../docs/screenshots'
