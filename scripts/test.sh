#!/usr/bin/env bash
# Sets everything up, builds, and runs all tests, the sanitizer build and the fuzzers.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
ctest --test-dir build --output-on-failure --parallel "$(nproc)" --timeout 600
# The core and its tests again under AddressSanitizer and UndefinedBehaviorSanitizer, then
# each fuzz target for a minute (FUZZ_SECONDS) on top of its seeds.
bash scripts/sanitize.sh
bash scripts/fuzz.sh
