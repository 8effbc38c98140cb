#!/usr/bin/env bash
# Sets everything up, checks the sources' format, builds, and runs all tests, the sanitizer
# build, the clang build of the portable code and the fuzzers.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# The C++ sources as .clang-format lays them out (bash scripts/check-format.sh --fix formats them).
bash scripts/check-format.sh
bash scripts/build.sh
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
ctest --test-dir build --output-on-failure --parallel "$(nproc)" --timeout 600 | tee "$log"
# The core and its tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
bash scripts/sanitize.sh | tee -a "$log"
# The whole project again with clang, warnings as errors, and the portable code in place of
# the SSE2 / SSSE3 loops.
bash scripts/clang-portable.sh | tee -a "$log"
# Each fuzz target for a minute (FUZZ_SECONDS) on top of its seeds.
bash scripts/fuzz.sh
# The core and its tests cross-built for Windows and run under Wine.
bash scripts/test-windows.sh | tee -a "$log"

# One closing line for all ctest runs: "N passed, N failed".
passed=0
total=0
while read -r n; do total=$((total + n)); done < <(sed -n 's/.*tests passed, [0-9]* tests failed out of \([0-9]*\).*/\1/p' "$log")
failed=0
while read -r n; do failed=$((failed + n)); done < <(sed -n 's/.*tests passed, \([0-9]*\) tests failed out of.*/\1/p' "$log")
passed=$((total - failed))
echo "tests: $passed passed, $failed failed"
