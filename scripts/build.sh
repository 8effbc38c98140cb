#!/usr/bin/env bash
# Configures and builds Kirlo into build/ (or $KIRLO_BUILD_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${KIRLO_BUILD_DIR:-build}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" > "$build.configure.log" 2>&1 \
  || { cat "$build.configure.log"; exit 1; }
cmake --build "$build" --parallel
