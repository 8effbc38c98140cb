#!/usr/bin/env bash
# Builds Kirlo a second time, whole (the core, the Qt window, the tests, the benchmark), with
# clang (clang++-14) instead of GCC, every warning in the project's own code an error, and
# the portable branch in place of every SSE2 / SSSE3 loop (KIRLO_SIMD=OFF), into
# build-clang/ (or $KIRLO_CLANG_DIR); then runs the tests there, so that the portable code
# is shown to give the same pixels and bytes as the fast paths. Extra arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${KIRLO_CLANG_DIR:-build-clang}"

# The switch reaches every vector loop only if the code tests the names of profile/simd.h,
# never the compiler's own. (A file that tests them without including the header fails the
# build below: -Wundef.)
status=0
for f in $(find app canvas making profile settings state window win32 -name '*.cpp' -o -name '*.h'); do
  [ "$f" = profile/simd.h ] && continue
  if grep -qE '__SSE[0-9_]*__|__AVX|__x86_64__' "$f"; then
    echo "$f: tests the compiler's own processor names; use those of profile/simd.h"
    status=1
  fi
done
[ $status -eq 0 ] || exit 1

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
  -DKIRLO_WERROR=ON -DKIRLO_SIMD=OFF > "$build.configure.log" 2>&1 \
  || { cat "$build.configure.log"; exit 1; }
grep -q -- -DKIRLO_NO_SIMD "$build/compile_commands.json" || { echo "clang-portable.sh: KIRLO_SIMD=OFF did not reach the compiler"; exit 1; }
cmake --build "$build" --parallel
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" --timeout 600 "$@"
