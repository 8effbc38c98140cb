#!/usr/bin/env bash
# Installs what is missing and cross-builds Kirlo for 64-bit Windows with mingw-w64 into
# build-windows/ (or $KIRLO_WINDOWS_DIR): the Qt-free core, its tests and kirlo.exe, one
# standalone program that needs no DLL but the system's.
#
#   bash scripts/build-windows.sh            then build-windows/kirlo.exe
set -euo pipefail
cd "$(dirname "$0")/.."
build="${KIRLO_WINDOWS_DIR:-build-windows}"
# The core's tests come too with KIRLO_WINDOWS_TESTS=1 (scripts/test-windows.sh runs them).
tests=OFF
if [ "${KIRLO_WINDOWS_TESTS:-0}" = 1 ]; then tests=ON; fi

bash scripts/setup.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" -DKIRLO_CORE_ONLY=ON -DKIRLO_BUILD_TESTS="$tests" "$@" \
  > "$build.configure.log" 2>&1 || { cat "$build.configure.log"; exit 1; }
cmake --build "$build" --parallel
