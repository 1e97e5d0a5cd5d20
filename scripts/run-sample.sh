#!/usr/bin/env bash
# The main job: builds the module and the host tool, makes a sample Ogg
# Vorbis file of the project's own, and runs the host tool on it.
# Installs missing Debian packages first.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 2)" --target kdogg oggsynth_cli kd_ogg_reader

sample=build/sample.ogg
build/oggsynth "$sample" --seconds 12 --channels 2 --rate 44100 --signal sweep --quality 0.5 \
  --comment "ARTIST=KALDO Test Ensemble" --comment "ALBUM=Samples" --comment "TITLE=Sweep in Stereo" \
  --comment "GENRE=Test" --comment "DATE=2026"

set -x
build/kdogg info "$sample"
build/kdogg tags "$sample"
build/kdogg tags --json "$sample"
build/kdogg decode "$sample" -o build/sample.wav
build/kdogg decode "$sample" -o build/sample-excerpt.wav --start 44100 --frames 88200
