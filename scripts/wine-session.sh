#!/usr/bin/env bash
# Runs COMMAND inside a Wine session of its own, for the Windows build's tests:
# - a fresh Wine prefix inside the build tree (BUILD-DIR/wine/prefix), with the settings and
#   fonts of every prefix of this project (scripts/common.sh);
# - its own Xvfb (scripts/xvfb.sh) on a free display number, 1280 by 1024 pixels, or
#   ARRAYS_WINE_SCREEN (WIDTHxHEIGHT);
# - one persistent wineserver for the whole run, started before COMMAND and stopped after it:
#   a server started by the first test would inherit that test's output pipe and keep CTest
#   waiting for seconds after every test;
# - 120 pixels per inch (HKCU\Control Panel\Desktop LogPixels); a test may set another value.
# The session's settings reach COMMAND through the environment (WINEPREFIX, DISPLAY, ...), and
# scripts/wine-run.sh, the build's emulator, runs the test programs in it.
# Once COMMAND has ended, the session's folder (the prefix, some hundreds of megabytes, and the
# logs) is removed, unless ARRAYS_KEEP_WINE_PREFIX is set to 1: then it stays for a look inside.
# A session that could not be set up keeps it too, for its logs.
#
# Usage: scripts/wine-session.sh BUILD-DIR COMMAND [ARG...]
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: scripts/wine-session.sh BUILD-DIR COMMAND [ARG...]" >&2
  exit 2
fi
build=$(realpath "$1")
shift
session="$build/wine"

. "$(dirname "$0")/common.sh"
wine_settings "$session/prefix"

fail() {
  echo "wine-session: $*" >&2
  exit 1
}

xvfb_pid=""
server_started=""
command_ran=""
keeper=""
stop() {
  if [ -n "$keeper" ]; then exec {keeper}>&-; fi
  if [ -n "$server_started" ]; then
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
  fi
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  if [ "${ARRAYS_KEEP_WINE_PREFIX:-0}" = 1 ] || [ -z "$command_ran" ]; then
    # Kept on request, and where the session could not be set up: its logs say why.
    echo "wine-session: the session's prefix and logs are kept in $session" >&2
  else
    rm -rf "$session"
  fi
}
trap stop EXIT
trap 'exit 130' INT TERM

# A server left behind by an interrupted run would serve the old prefix's registry.
if [ -d "$WINEPREFIX" ]; then wineserver -k 2>/dev/null || true; fi
rm -rf "$session"
mkdir -p "$WINEPREFIX"

# The X server writes its display number to descriptor 3 once it accepts connections.
screen=${ARRAYS_WINE_SCREEN:-1280x1024}
[[ $screen =~ ^[0-9]+x[0-9]+$ ]] || fail "ARRAYS_WINE_SCREEN is \"$screen\", not WIDTHxHEIGHT (640x480)"
"$(dirname "$0")/xvfb.sh" 3 --screen "$screen" 3>"$session/display" >"$session/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$session/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start (see $session/xvfb.log)"
  sleep 0.1
done
[ -s "$session/display" ] || fail "Xvfb gave no display number within 10 seconds"
export DISPLAY=":$(head -n1 "$session/display")"

# The server goes to the background once its socket accepts clients; it stays until
# wineserver -k, however many programs come and go.
wineserver --persistent >"$session/wineserver.log" 2>&1 </dev/null || fail "wineserver did not start (see $session/wineserver.log)"
server_started=yes
wine_make_prefix "$session/wineboot.log" || exit 1

wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 120 /f >>"$session/wineboot.log" 2>&1 </dev/null ||
  fail "cannot set LogPixels in the prefix's registry"
# Windows are X windows, each placed and drawn by Wine itself (caption, frame, close box), as
# there is no window manager: no waiting for one to confirm that a window was hidden.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >>"$session/wineboot.log" 2>&1 </dev/null ||
  fail "cannot set the X11 driver's Managed setting in the prefix's registry"

# One Windows process for the whole run, a command interpreter waiting for input that never
# comes: while one is there, the desktop and its process stay, instead of closing a few seconds
# after each program and making the next one that starts meanwhile wait ten seconds.
mkfifo "$session/keeper"
wine cmd.exe <"$session/keeper" >"$session/keeper.log" 2>&1 &
exec {keeper}>"$session/keeper"
touch "$WINEPREFIX/.arrays-session"

set +e
command_ran=yes
"$@"
status=$?
set -e
exit "$status"
