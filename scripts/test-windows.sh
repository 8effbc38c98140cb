#!/usr/bin/env bash
# Cross-builds the Qt-free core and its tests for Windows (scripts/build-windows.sh) and runs
# the tests under Wine, in a Wine prefix of this run's own under a temporary folder, made
# once and removed at the end. Extra arguments go to ctest (e.g. -R profile).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${KIRLO_WINDOWS_DIR:-build-windows}"
KIRLO_WINDOWS_TESTS=1 bash scripts/build-windows.sh

scratch="$(mktemp -d "${TMPDIR:-/tmp}/kirlo-wine.XXXXXX")"
export WINEPREFIX="$scratch/prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="   # neither Mono nor Gecko is needed or installed
export WINEARCH=win64
cleanup() {
  wineserver -k > /dev/null 2>&1 || true
  rm -rf "$scratch"
}
trap cleanup EXIT
# The prefix (and the Japanese locale Wine runs in) is made by the first program Wine runs;
# no display is needed: the tests open no window.
DISPLAY= bash cmake/wine-run.sh cmd /c exit > /dev/null < /dev/null
wineserver -w
# One server for the whole run, so that each test program starts quickly. Wine's own
# services start with the first program and outlive it; started here, they keep no test's
# output pipe open.
wineserver -p
DISPLAY= bash cmake/wine-run.sh cmd /c exit > /dev/null 2>&1 < /dev/null
DISPLAY= ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" --timeout 600 "$@"
