#!/usr/bin/env bash
# Runs a cross-built Windows program under Wine (CTest's emulator for the Windows build).
# The prefix is $WINEPREFIX when the caller made one (scripts/test-windows.sh makes one per
# run); otherwise one of the build's own beside this build's tests, made on first use.
set -euo pipefail
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko installer dialogs: the tests need neither.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
if [ -z "${WINEPREFIX:-}" ]; then
  export WINEPREFIX="${TMPDIR:-/tmp}/kirlo-wine-$(id -u)"
fi
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  wineboot -i > /dev/null 2>&1 || true
  wineserver -w
fi
exec wine "$@"
