#!/usr/bin/env bash
# Runs a Windows test program under Wine with a display: an Xvfb of its own, a Wine prefix of
# its own, and an English system, so that whatever Japanese the program's windows show is
# the program's own doing.
#
#   on_display.sh PROGRAM.exe [ARGUMENTS...]
set -euo pipefail
work="$(mktemp -d)"
. "$(cd "$(dirname "$0")" && pwd)/../xvfb/xvfb_server.sh"
export LC_ALL=C.UTF-8
export WINEPREFIX="$work/prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  if [ -d "$WINEPREFIX" ]; then wineserver -k 2>/dev/null || true; fi
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT

start_xvfb "$work"
wineboot -i > "$work/wineboot.log" 2>&1
wineserver -w
wine "$@"
