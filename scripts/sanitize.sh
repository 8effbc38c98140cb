#!/usr/bin/env bash
# Builds the Qt-free core and its tests with AddressSanitizer and UndefinedBehaviorSanitizer
# into build-asan/ (or $KIRLO_ASAN_DIR) and runs the tests. Any sanitizer report stops the
# test that made it and so fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${KIRLO_ASAN_DIR:-build-asan}"

if command -v clang++-14 > /dev/null; then
  cxx=clang++-14
else
  cxx=g++
fi
flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -g"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKIRLO_CORE_ONLY=ON \
  -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  > "$build.configure.log" 2>&1 || { cat "$build.configure.log"; exit 1; }
cmake --build "$build" --parallel

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" --timeout 900 "$@"
