#!/usr/bin/env bash
# Makes docs/screenshots/*.png: the main window and a message, under Xvfb with twm.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target arrays x_close
cd tests/gui
ARRAYS_BIN=../../build/app/arrays X_CLOSE=../../build/tests/x_close PYTHONPATH=.. PYTHONDONTWRITEBYTECODE=1 \
  exec python3 make_screenshots.py ../../docs/screenshots
