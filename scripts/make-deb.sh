#!/usr/bin/env bash
# Builds the Debian package kd-ogg-reader_<version>-1_<arch>.deb: builds the
# project in build/ (or the folder given) and runs cpack's DEB generator,
# which strips the binaries and lets dpkg-shlibdeps declare the Debian
# dependencies. The package carries the HTML reference, so doxygen is
# required. Installs missing Debian packages first.
#
#   scripts/make-deb.sh [BUILD_DIR]     # the package lands in BUILD_DIR/packages/
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

build=${1:-build}
if [[ -f "$build/CMakeCache.txt" ]] && grep -qE '^KD_SANITIZE:STRING=.+' "$build/CMakeCache.txt"; then
    echo "make-deb: $build is a sanitizer build; package a normal one" >&2
    exit 2
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKD_DOCS=ON >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)"
log=$build/packages/cpack.log
mkdir -p "$build/packages"
rm -f "$build"/packages/*.deb
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$build/packages" >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
ls "$build"/packages/*.deb
