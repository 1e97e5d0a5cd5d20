#!/usr/bin/env bash
# Builds kd_ogg_reader.dll and the Windows tests with mingw-w64 and runs the
# tests under Wine, headless. Installs what it needs first (the cross
# compiler, Wine, dpkg-dev for the dependency sources, clang for the fault
# guard's exception frame), then cross-builds the dependencies once
# (scripts/build-windows-deps.sh, cached in build-windows/deps/).
#
#   scripts/run-windows-tests.sh [LINUX_BUILD_DIR]
#
# With a Linux build of the same sources (default build/, when it holds
# kdogg), the Windows host tool is also compared with the Linux one.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
scripts/install-deps.sh g++-mingw-w64-x86-64-posix wine wine64 dpkg-dev clang

jobs=$(nproc 2>/dev/null || echo 2)
build=build-windows/build
linux=${1:-build}

step() { printf '\n==== %s\n' "$*"; }

step "Windows dependencies (build-windows/deps/)"
scripts/build-windows-deps.sh build-windows/deps

step "build kd_ogg_reader.dll and the tests ($build/)"
linux_option=()
[[ -x $linux/kdogg && -x $linux/oggsynth ]] && linux_option=(-DKD_LINUX_BUILD_DIR="$root/$linux")
cmake -S . -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DKD_WINDOWS_DEPS="$root/build-windows/deps/prefix" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKD_BUILD_BENCHMARKS=OFF \
  "${linux_option[@]}"
cmake --build "$build" -j "$jobs"

step "tests under Wine"
# A prefix of its own in a temporary folder, made once. Wine's helper
# processes (wineserver and the services wineboot starts) inherit the
# output they were started with: /dev/null, so that none of them holds
# CTest's pipes open. The server is started first and stays up for the
# whole run (a server that quits between two tests races with the next
# one's start); it is stopped at the end.
source scripts/wine-tools.sh
export WINEDEBUG=-all
export WINEDLLOVERRIDES=mscoree,mshtml=
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/kd-wine.XXXXXX")
export WINEPREFIX
cleanup() {
  "$KD_WINESERVER" -k > /dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
"$KD_WINESERVER" -p < /dev/null > /dev/null 2>&1
"$KD_WINE" wineboot -i < /dev/null > /dev/null 2>&1
# The labels scripts/run-tests.sh leaves out, when it started this run.
ctest --test-dir "$build" --output-on-failure -j "$jobs" -LE "^(${KD_SKIPPED_LABELS:-})\$"

step "Windows tests passed"
