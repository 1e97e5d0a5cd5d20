#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the sample need,
# when they are missing. Extra package names may be passed as arguments.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libvorbis-dev libogg-dev liblog4cplus-dev libsqlite3-dev
  libsoxr-dev                # the resampler of chained links at another rate
  libgtest-dev libgmock-dev libbenchmark-dev
  dpkg-dev file binutils debootstrap lintian man-db   # the package tests (lintian, man, lexgrog)
  clang libclang-rt-14-dev   # libFuzzer and clang's sanitizer runtimes (scripts/run-fuzz.sh)
  vorbis-tools ffmpeg        # oggdec and FFmpeg, the independent decoders of the tests
  valgrind                   # memcheck test, callgrind mode of the benchmark
  doxygen                    # the HTML reference (docs target, built by CI and the package)
  python3                    # small checks of the tests (the example host's PCM, the guide's code)
  "$@"
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "installing: ${missing[*]}" >&2
sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
if ! "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"; then
  "${sudo[@]}" apt-get update
  "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
