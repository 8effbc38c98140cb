#!/usr/bin/env bash
# Runs a Windows test program under Wine with a display: an Xvfb of its own, a Wine prefix of
# its own, and an English system, so that whatever Japanese the program's windows show is
# the program's own doing.
#
#   on_display.sh PROGRAM.exe [ARGUMENTS...]
set -euo pipefail
work="$(mktemp -d)"
xvfb_pid=""
export LC_ALL=C.UTF-8
export WINEPREFIX="$work/prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  if [ -d "$WINEPREFIX" ]; then wineserver -k 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ] && kill -0 "$xvfb_pid" 2>/dev/null; then kill "$xvfb_pid"; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

display=""
for n in $(seq 301 399); do
  [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
  Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do xdpyinfo -display ":$n" > /dev/null 2>&1 && { display=":$n"; break; }; sleep 0.1; done
  [ -n "$display" ] && break
  kill "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=""
done
[ -n "$display" ] || { echo "no free display for Xvfb" >&2; exit 1; }
export DISPLAY="$display"
wineboot -i > "$work/wineboot.log" 2>&1
wineserver -w
wine "$@"
