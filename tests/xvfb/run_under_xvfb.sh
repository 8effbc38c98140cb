#!/usr/bin/env bash
# Runs a test program in real X windows: starts Xvfb (1024 x 768) on a free display and runs
# the program on Qt's xcb platform there, with its arguments.
#
#   run_under_xvfb.sh PROGRAM [ARGUMENTS...]
set -euo pipefail
work="$(mktemp -d)"
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ] && kill -0 "$xvfb_pid" 2>/dev/null; then kill "$xvfb_pid"; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# A display of our own: Xvfb picks a free number itself and writes it to fd 3, so that tests
# started side by side (or by anyone else on the machine) never share one.
display=""
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3> "$work/display" > "$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  n="$(head -1 "$work/display" 2>/dev/null || true)"
  if [ -n "$n" ] && xdpyinfo -display ":$n" > /dev/null 2>&1; then display=":$n"; break; fi
  sleep 0.1
done
[ -n "$display" ] || { echo "FAIL: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }

mkdir -m 700 "$work/xdg"
DISPLAY="$display" XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=xcb "$@"
