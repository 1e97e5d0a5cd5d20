#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan) in build-fuzz/
# and runs each of them for a bounded time, starting from its generated
# seeds and the committed regression inputs.
#
#   scripts/run-fuzz.sh [SECONDS_PER_TARGET]     (default 60)
#
# A finding is written to build-fuzz/artifacts/<target>/ and fails the run.
# Once the fault is fixed, copy the input into fuzz/regressions/<target>/:
# every build replays that folder as a test.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}

build=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKD_FUZZ=ON \
  -DBUILD_TESTING=OFF -DKD_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)"

# The targets count leftover allocations against the decoder library's own
# losses; LeakSanitizer would blame the module for those (see reader_fuzz.cpp).
export ASAN_OPTIONS=allow_user_segv_handler=1:detect_leaks=0:quarantine_size_mb=64
export UBSAN_OPTIONS=print_stacktrace=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp

status=0
for fuzzer in "$build"/fuzz/*_fuzz; do
  name=$(basename "$fuzzer" _fuzz)
  corpus=$build/corpus/$name artifacts=$build/artifacts/$name
  mkdir -p "$corpus" "$artifacts"
  inputs=("$corpus" "fuzz/regressions/$name")
  if [[ -x $build/fuzz/${name}_seeds ]]; then
    "$build/fuzz/${name}_seeds" "$build/seeds/$name"
    inputs+=("$build/seeds/$name")
  fi
  printf '\n==== fuzzing %s for %s s\n' "$name" "$seconds"
  if ! "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 -detect_leaks=0 \
      -print_final_stats=1 -artifact_prefix="$artifacts/" "${inputs[@]}" 2>"$build/fuzz-$name.log"; then
    tail -n 60 "$build/fuzz-$name.log" >&2
    echo "fuzzing $name found a fault: $(ls "$artifacts")" >&2
    echo "fix it, then keep the input in fuzz/regressions/$name/" >&2
    status=1
  else
    grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|Done)' "$build/fuzz-$name.log" || true
  fi
done
exit $status
