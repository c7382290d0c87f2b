#!/bin/sh
# Starts the X server that the tests, the benchmarks and the Windows tests' session run on: Xvfb
# with this project's options (no TCP, no reset when the last client leaves) and the caller's
# screen. The script becomes the server (exec), so that its caller's child process is the server
# itself: a test limits that process's memory, or kills it as a crashed server would end.
#
# Once the server accepts connections it writes its display number and a line break to the open
# descriptor FD. It picks a free number itself, unless --display names one.
#
# Usage: scripts/xvfb.sh FD [--display :N] [--screen WIDTHxHEIGHT] [--depth BITS] [--dpi N]
#                           [-- XVFB-ARGUMENT...]
# The screen is 1280x1024 at depth 24 unless given; without --dpi the server's own density holds.
set -eu

fail() {
  echo "xvfb.sh: $*" >&2
  exit 2
}

number() {
  case $2 in
    '' | *[!0-9]*) fail "$1 is \"$2\", not a whole number" ;;
  esac
}

[ $# -ge 1 ] || fail "no descriptor to report the display number to (usage: scripts/xvfb.sh FD [OPTION...])"
report=$1
shift
number "the descriptor" "$report"
display=""
screen=1280x1024
depth=24
dpi=""
while [ $# -gt 0 ]; do
  [ $# -ge 2 ] || [ "$1" = "--" ] || fail "$1 needs a value"
  case $1 in
    --display) display=$2 ;;
    --screen) screen=$2 ;;
    --depth) depth=$2 ;;
    --dpi) dpi=$2 ;;
    --) shift; break ;;
    *) fail "unknown option \"$1\" (--display, --screen, --depth, --dpi, then -- and Xvfb's own)" ;;
  esac
  shift 2
done
case $display in
  '') ;;
  :[0-9]*) number "the display number" "${display#:}" ;;
  *) fail "the display is \"$display\", not :NUMBER" ;;
esac
case $screen in
  [0-9]*x[0-9]*) number "the screen's width" "${screen%%x*}"; number "the screen's height" "${screen#*x}" ;;
  *) fail "the screen is \"$screen\", not WIDTHxHEIGHT (640x480)" ;;
esac
number "the depth" "$depth"
[ -z "$dpi" ] || number "the density" "$dpi"
command -v Xvfb >/dev/null 2>&1 || fail "Xvfb is not installed (scripts/setup.sh tests installs it)"

# With a display number given, -displayfd still reports it, once the server is ready.
exec Xvfb ${display:+"$display"} -displayfd "$report" -screen 0 "${screen}x${depth}" ${dpi:+-dpi "$dpi"} \
  -nolisten tcp -noreset "$@"
