#!/usr/bin/env bash
# Builds the module optimised and runs the benchmarks: the reader against a
# plain libvorbisfile loop (sequential, random access, threads, open cost),
# the memory one reader holds, and the callgrind instruction counts.
# Arguments go to reader_bench (for example --repeat 5 or --only threads).
# Installs missing Debian packages first.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 2)" --target reader_bench reader_memory

build/bench/reader_bench "$@"
echo
build/bench/reader_memory
echo
build/bench/reader_bench --callgrind
