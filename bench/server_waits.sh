#!/bin/sh
# Counts how often a program's main thread waits for the X server's answers before its event
# loop first waits, which it does just after drawing its first picture: each such wait is a
# round trip the first picture waits for. It runs the program under strace on the display
# DISPLAY names, lets it start, ends it, and counts the main thread's blocking reads of the
# connection (poll for input alone) up to its first select.
# Usage: DISPLAY=:N bench/server_waits.sh PROGRAM [SECONDS-TO-START]
set -eu
[ $# -ge 1 ] || { echo "usage: DISPLAY=:N bench/server_waits.sh PROGRAM [SECONDS-TO-START]" >&2; exit 2; }
trace=$(mktemp)
trap 'rm -f "$trace"' EXIT
strace -f -o "$trace" -e trace=poll,pselect6,select "$1" >/dev/null 2>&1 &
tracer=$!
sleep "${2:-2}"
program=$(pgrep -P "$tracer")
kill "$program"
wait "$tracer" || true
awk -v main="$program" '
  $1 == main && /pselect6\(|select\(/ { exit }
  $1 == main && /poll\(\[\{fd=[0-9]+, events=POLLIN\}/ { waits++ }
  END { print waits + 0 }' "$trace"
