#!/usr/bin/env bash
# Fixture of the Debian package tests: makes the .deb from this build with
# cpack, into KD_DEB_DIR, as scripts/make-deb.sh does.
source "$(dirname "$0")/lib.sh"
rm -rf "$KD_DEB_DIR"
mkdir -p "$KD_DEB_DIR"
"$KD_CPACK" --config "$KD_BUILD_DIR/CPackConfig.cmake" -G DEB -B "$KD_DEB_DIR" >"$KD_DEB_DIR/cpack.log" 2>&1 ||
    { cat "$KD_DEB_DIR/cpack.log"; exit 1; }
ls "$KD_DEB_DIR"/*.deb
