#!/usr/bin/env bash
# Runs a cross-built Windows program under Wine (CTest's emulator for the Windows build).
# The prefix is $WINEPREFIX when the caller made one (scripts/test-windows.sh makes one per
# run), otherwise one under the temporary folder; either is made on first use.
#
# Wine runs as a Japanese system, as the launcher's users have: code page 932 for the ANSI
# functions. Wine takes its Windows locale from the Linux one, which must exist (with UTF-8,
# so that file names outside ASCII reach the Linux file system): a ja_JP.UTF-8 locale of
# the prefix's own is made beside it with localedef (package locales).
set -euo pipefail
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko installer dialogs: the tests need neither.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
export WINEPREFIX="${WINEPREFIX:-${TMPDIR:-/tmp}/kirlo-wine-$(id -u)}"
locales="$WINEPREFIX.locale"
export LOCPATH="$locales"
export LC_ALL=ja_JP.UTF-8

if [ ! -f "$WINEPREFIX/system.reg" ] || [ ! -d "$locales/ja_JP.UTF-8" ]; then
  mkdir -p "$WINEPREFIX" "$locales"
  (
    flock 9
    if [ ! -d "$locales/ja_JP.UTF-8" ]; then
      localedef -i ja_JP -f UTF-8 "$locales/ja_JP.UTF-8" > /dev/null 2>&1 \
        || { echo "wine-run.sh: cannot make the ja_JP.UTF-8 locale (package locales)" >&2; exit 1; }
    fi
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      DISPLAY= wineboot -i > "$WINEPREFIX.wineboot.log" 2>&1 || { cat "$WINEPREFIX.wineboot.log" >&2; exit 1; }
      wineserver -w
    fi
  ) 9> "$WINEPREFIX.lock"
fi
exec wine "$@"
