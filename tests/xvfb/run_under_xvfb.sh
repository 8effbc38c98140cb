#!/usr/bin/env bash
# Runs a test program in real X windows: starts Xvfb (1024 x 768) on a free display and runs
# the program on Qt's xcb platform there, with its arguments.
#
#   run_under_xvfb.sh PROGRAM [ARGUMENTS...]
set -euo pipefail
work="$(mktemp -d)"
. "$(cd "$(dirname "$0")" && pwd)/xvfb_server.sh"
cleanup() {
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT

start_xvfb "$work"
mkdir -m 700 "$work/xdg"
XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=xcb "$@"
