#!/usr/bin/env bash
# Cross-builds the libraries that the Windows build links, as static
# libraries for x86_64-w64-mingw32, from Debian's own source packages
# (Debian ships none of them for mingw): log4cplus in its wide-character
# build, and GoogleTest with GoogleMock for the tests. libogg, libvorbis and
# libsoxr are not built here: the project's build compiles them from
# decoder/, with the same sources, flags and patches as the Linux build.
#
#   scripts/build-windows-deps.sh [DEPS_DIR]     (default build-windows/deps)
#
# Sources go to DEPS_DIR/src, builds to DEPS_DIR/build, the results to
# DEPS_DIR/prefix. Each library is built once: a stamp that names its
# source version and a hash of this script and the toolchain file marks it
# done, so a second run returns at once and a changed option rebuilds.
#
# Needs dpkg-dev (apt-get source) and a deb-src entry for Debian's archive;
# when the system has none, one is added (scripts/deb-src.sh) and the lists
# are updated.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
deps=$(mkdir -p "${1:-$root/build-windows/deps}" && cd "${1:-$root/build-windows/deps}" && pwd)
prefix=$deps/prefix
toolchain=$root/cmake/mingw-w64-x86_64.cmake
jobs=$(nproc 2>/dev/null || echo 2)
fingerprint=$(cat "$0" "$toolchain" | sha256sum | cut -c1-16)

mkdir -p "$deps/src" "$deps/build" "$prefix"

log() { printf '[windows-deps] %s\n' "$*" >&2; }

source "$root/scripts/deb-src.sh"

# Unpacks Debian's source of package $1 into src/ (once) and prints its
# folder.
fetch_source() {
  local package=$1 dir
  dir=$(find "$deps/src" -maxdepth 1 -mindepth 1 -type d -name "$package-*" | sort | tail -n 1)
  if [[ -z $dir ]]; then
    kd_ensure_deb_src
    log "apt-get source $package"
    (cd "$deps/src" && apt-get source -qq "$package" > /dev/null)
    dir=$(find "$deps/src" -maxdepth 1 -mindepth 1 -type d -name "$package-*" | sort | tail -n 1)
  fi
  [[ -n $dir ]] || { log "no source folder for $package"; exit 1; }
  printf '%s\n' "$dir"
}

# cmake_build NAME SOURCE_DIR [cmake options...]: configure, build and
# install one library into the prefix unless its stamp says it is there.
cmake_build() {
  local name=$1 source=$2
  shift 2
  local stamp="$prefix/.built-$name-$(basename "$source")-$fingerprint"
  [[ -f $stamp ]] && return 0
  log "building $name from $(basename "$source")"
  rm -rf "$deps/build/$name"
  cmake -S "$source" -B "$deps/build/$name" -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DKD_WINDOWS_DEPS="$prefix" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_PREFIX_PATH="$prefix" \
    -DBUILD_SHARED_LIBS=OFF \
    "$@" > "$deps/build/$name.configure.log"
  cmake --build "$deps/build/$name" -j "$jobs" > "$deps/build/$name.build.log"
  cmake --install "$deps/build/$name" > "$deps/build/$name.install.log"
  rm -f "$prefix"/.built-"$name"-*
  touch "$stamp"
}

log4cplus=$(fetch_source log4cplus)

# Wide characters (tstring is std::wstring), as the module expects. The
# thread pool stays off: with it, unloading the DLL was seen to hang while
# the pool's threads were being joined from inside the loader's lock. The
# library's file streams take wide file names (mingw's libstdc++ opens
# them with _wfopen); without that it narrows names to 8 bits and cannot
# open a log file whose path goes beyond ASCII.
cmake_build log4cplus "$log4cplus" \
  -DCMAKE_CXX_FLAGS="-DLOG4CPLUS_FSTREAM_ACCEPTS_WCHAR_T=1" \
  -DUNICODE=ON \
  -DLOG4CPLUS_ENABLE_THREAD_POOL=OFF \
  -DLOG4CPLUS_BUILD_TESTING=OFF \
  -DWITH_UNIT_TESTS=OFF \
  -DLOG4CPLUS_BUILD_LOGGINGSERVER=OFF \
  -DLOG4CPLUS_ENABLE_DECORATED_LIBRARY_NAME=OFF
# Its licence, for the Windows archive (packaging/windows.cmake).
install -D -m 644 "$log4cplus/LICENSE" "$prefix/share/doc/log4cplus/LICENSE"
# GoogleTest from the sources that libgtest-dev installs (Debian's
# googletest source package, unpacked).
cmake_build googletest /usr/src/googletest -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON

log "dependencies ready in $prefix"
