#!/usr/bin/env bash
# Builds the Windows release archive dist/kirlo-<version>-windows-x64.zip: kirlo.exe (built as
# scripts/build-windows.sh builds it, into build-release/ or $KIRLO_RELEASE_DIR), the Japanese
# read-me and the licence notices, packed by CPack. Installs what is missing first.
#
#   bash scripts/release-windows.sh          then dist/kirlo-<version>-windows-x64.zip
set -euo pipefail
cd "$(dirname "$0")/.."
build="${KIRLO_RELEASE_DIR:-build-release}"
KIRLO_WINDOWS_DIR="$build" KIRLO_WINDOWS_TESTS=0 bash scripts/build-windows.sh
mkdir -p "$build"
packages="$(cd "$build" && pwd)/packages"
rm -rf "$packages"
cpack --config "$build/CPackConfig.cmake" -B "$packages" > "$build.cpack.log" 2>&1 || { cat "$build.cpack.log"; exit 1; }
mkdir -p dist
for archive in "$packages"/kirlo-*-windows-x64.zip; do
  cp "$archive" dist/
  echo "dist/$(basename "$archive")"
done
