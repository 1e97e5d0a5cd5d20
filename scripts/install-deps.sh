#!/usr/bin/env bash
# Sets up the machine for the build, the tests and the sample: installs the
# Debian packages they need when they are missing (extra package names may
# be passed as arguments), and downloads Debian's sources of the decoder
# libraries into .cache/decoder/ (decoder/fetch-sources.sh), adding a
# deb-src entry to apt's sources first when the system has none. This is
# the one step that changes the system; configuring the build only reads.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

packages=(
  build-essential cmake ninja-build pkg-config
  libvorbis-dev libogg-dev liblog4cplus-dev libsqlite3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  dpkg-dev file binutils debootstrap lintian man-db   # the package tests (lintian, man, lexgrog)
  clang libclang-rt-14-dev   # libFuzzer and clang's sanitizer runtimes (scripts/run-fuzz.sh)
  clang-format-14            # the formatting check (scripts/format.sh), at its pinned version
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
if [[ ${#missing[@]} -gt 0 ]]; then
  echo "installing: ${missing[*]}" >&2
  sudo=()
  [[ $(id -u) -eq 0 ]] || sudo=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  if ! "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"; then
    "${sudo[@]}" apt-get update
    "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
  fi
fi

# The decoder's sources, unless the clone has them already.
if ! "$root/decoder/fetch-sources.sh" --check; then
  source "$root/scripts/deb-src.sh"
  kd_ensure_deb_src
  "$root/decoder/fetch-sources.sh"
fi
