#!/usr/bin/env bash
# Builds the libFuzzer targets (tests/fuzz) with clang into build-fuzz/ (or $KIRLO_FUZZ_DIR),
# replays their seeds and saved reproducers, then runs each target for FUZZ_SECONDS seconds
# (default 60) on top of its seeds. New inputs go to build-fuzz/corpus/<target>, so a later
# run goes on from there; a failing input is saved as build-fuzz/artifacts/<target>-*.
#   FUZZ_SECONDS=600 bash scripts/fuzz.sh          ten minutes per target
#   bash scripts/fuzz.sh profile                   only the named targets
set -euo pipefail
cd "$(dirname "$0")/.."
build="${KIRLO_FUZZ_DIR:-build-fuzz}"
seconds="${FUZZ_SECONDS:-60}"
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then targets=(profile picture pattern); fi

cxx=clang++-14
command -v "$cxx" > /dev/null || { echo "fuzz.sh: $cxx is missing (scripts/setup.sh installs it)"; exit 1; }

# The libraries get the fuzzer's coverage hooks and the sanitizers; the targets link libFuzzer.
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIRLO_FUZZ=ON \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$flags" \
  > "$build.configure.log" 2>&1 || { cat "$build.configure.log"; exit 1; }
cmake --build "$build" --parallel --target "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen
# The targets write their files into a private folder under TMPDIR; on a memory file system
# the saves' fsync calls cost nothing, so many more inputs run in the same time.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi

status=0
summary=()
total=0
for t in "${targets[@]}"; do
  seeds=(tests/fuzz/seeds/"$t")
  if [ -d tests/fuzz/regressions/"$t" ]; then seeds+=(tests/fuzz/regressions/"$t"); fi
  corpus="$build/corpus/$t"
  mkdir -p "$corpus" "$build/artifacts"
  log="$build/fuzz-$t.log"
  echo "== fuzz_$t: ${seconds}s"
  if "$build/tests/fuzz/fuzz_$t" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
       -print_final_stats=1 -artifact_prefix="$build/artifacts/$t-" \
       "$corpus" "${seeds[@]}" > "$log" 2>&1; then
    result=ok
  else
    result=FAILED
    status=1
    tail -n 60 "$log"
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  runs=${runs:-0}
  total=$((total + runs))
  summary+=("fuzz_$t: $result, $runs inputs in ${seconds}s, corpus $(ls "$corpus" | wc -l) files")
done
printf '%s\n' "${summary[@]}" "total: $total inputs"
exit $status
