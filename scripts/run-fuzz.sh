#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan) in build-fuzz/
# and runs each of them, starting from its generated seeds and the committed
# regression inputs; the reader's also from real files, the Ogg Vorbis
# sounds of some Debian packages (scripts/fetch-sound-seeds.sh, cached in
# build-fuzz/sound-seeds/; the fixed run takes an even sample of them).
# The reader's inputs may be 1 MiB long, so that a seek's bisection (which
# needs 64 KiB of pages between its ends) is reached.
#
#   scripts/run-fuzz.sh [SECONDS_PER_TARGET] [WORKERS]     (default 60, 1)
#       explores: each target for that long on that many workers, keeping
#       its corpus in build-fuzz/corpus/ from one session to the next.
#   scripts/run-fuzz.sh --fixed
#       the run CI makes: each target in one process from seed 1 for a set
#       number of inputs (fixed_runs below), from a fresh corpus, so that
#       the work is the same on a slow machine as on a fast one. The engine
#       still steers by what it observes, so two such runs drift apart
#       after the first few hundred inputs: a finding here is a real fault,
#       and its input is kept in build-fuzz/artifacts/ to replay.
#
# The module, and the decoder libraries built into it, are instrumented
# alike, so a fault inside libvorbis or libogg is reported where it happens.
# Findings are written to build-fuzz/artifacts/<target>/, each is replayed
# for its report, and any finding fails the run. Once a fault is mended,
# copy its input into fuzz/regressions/<target>/ (a fault of the decoder
# libraries into fuzz/regressions/<target>/library/): every build replays
# those folders as a test.
set -euo pipefail
cd "$(dirname "$0")/.."
fixed=0
if [[ ${1:-} == --fixed ]]; then
  fixed=1
  shift
fi
seconds=${1:-60}
workers=${2:-1}

# Inputs per target in the fixed run: under a minute each on one core; the
# reader's take about three and a half (inputs of up to 1 MiB, real files
# among them, and the truth oracle's decodes of every damage recipe).
fixed_runs() {
  case $1 in
    kdstring) echo 10000 ;;
    path) echo 100000 ;;
    reader) echo 8000 ;;
    *) echo 20000 ;;
  esac
}

build=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKD_FUZZ=ON \
  -DBUILD_TESTING=OFF -DKD_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)"

# The targets count leftover allocations against the decoder library's own
# losses; LeakSanitizer would blame the module for those (see reader_fuzz.cpp).
export ASAN_OPTIONS=allow_user_segv_handler=1:detect_leaks=0:quarantine_size_mb=64
export UBSAN_OPTIONS=print_stacktrace=1

status=0
for fuzzer in "$build"/fuzz/*_fuzz; do
  name=$(basename "$fuzzer" _fuzz)
  corpus=$build/corpus/$name artifacts=$build/artifacts/$name
  [[ $fixed -eq 1 ]] && corpus=$build/fixed-corpus/$name && rm -rf "$corpus"
  rm -rf "$artifacts"
  mkdir -p "$corpus" "$artifacts"
  inputs=("$corpus" "fuzz/regressions/$name")
  if [[ -x $build/fuzz/${name}_seeds ]]; then
    "$build/fuzz/${name}_seeds" "$build/seeds/$name"
    inputs+=("$build/seeds/$name")
  fi
  max_len=65536
  if [[ $name == reader ]]; then
    max_len=1048576
    sounds=$build/sound-seeds/all
    [[ $fixed -eq 1 ]] && sounds=$build/sound-seeds/sample
    sample=()
    [[ $fixed -eq 1 ]] && sample=(--sample 40)
    rm -rf "$sounds"
    scripts/fetch-sound-seeds.sh "$sounds" "$build/sound-seeds/debs" "${sample[@]}"
    inputs+=("$sounds")
  fi
  log=$build/fuzz-$name.log
  # An input counts as slow past 15 s (libFuzzer's default is 10): a damaged
  # file of 255 channels decodes slowly in this instrumented build.
  common=(-timeout=20 -report_slow_units=15 -rss_limit_mb=2048 -max_len=$max_len -detect_leaks=0
          -artifact_prefix="$artifacts/")
  if [[ $fixed -eq 1 ]]; then
    runs=$(fixed_runs "$name")
    printf '\n==== fuzzing %s: %s inputs from seed 1\n' "$name" "$runs"
    "$fuzzer" -seed=1 -runs="$runs" "${common[@]}" "${inputs[@]}" >"$log" 2>&1 || true
  else
    printf '\n==== fuzzing %s for %s s with %s worker(s)\n' "$name" "$seconds" "$workers"
    "$fuzzer" -fork="$workers" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 -max_total_time="$seconds" \
      "${common[@]}" "${inputs[@]}" >"$log" 2>&1 || true
  fi
  grep -E '^#[0-9]+.*cov: ' "$log" | tail -n 1 || true
  grep -E 'INFO: (fuzzed|exiting)|^Done [0-9]+ runs' "$log" | tail -n 2 || true
  for finding in "$artifacts"/*; do
    [[ -e $finding ]] || continue
    report=$finding.report
    "$fuzzer" -timeout=20 "$finding" >"$report" 2>&1 || true
    echo "FINDING: $finding" >&2
    grep -E 'ERROR|kdfuzz:|#[0-9]+ ' "$report" | head -n 20 >&2 || true
    status=1
  done
done
[[ $status -eq 0 ]] || echo "fix the fault, then keep the input in fuzz/regressions/<target>/" >&2
exit $status
