#!/usr/bin/env bash
# Runs the whole test command ROUNDS times in a row (2 by default) with the machine loaded beside
# it: stress-ng keeps every core busy (and some memory and disk traffic going) for as long as the
# rounds last. A test whose result hangs on the machine's load fails here where it passes alone.
# Usage: scripts/test-loaded.sh [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-2}
scripts/setup.sh tests
stress-ng --cpu "$(nproc)" --vm 2 --vm-bytes 512M --hdd 1 --hdd-bytes 256M --quiet &
load=$!
trap 'kill "$load" 2>/dev/null; wait "$load" 2>/dev/null || true' EXIT
for round in $(seq "$rounds"); do
  echo "test-loaded.sh: round $round of $rounds, beside stress-ng on $(nproc) cores" >&2
  started=$SECONDS
  scripts/test.sh
  echo "test-loaded.sh: round $round passed in $((SECONDS - started)) s" >&2
done
