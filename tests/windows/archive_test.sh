#!/usr/bin/env bash
# The Windows archive, as a host author gets it: made with cpack -G ZIP
# into <build>/packages/, its name carrying the version; unpacked into a
# fresh folder, where it holds the DLL, kdogg.exe, the header, the CMake
# package, the example host, the licences and the documents; the example
# host built against the unpacked folder alone with the mingw-w64 cross
# compiler and a toolchain file of a consumer's own; and that host, and the
# archive's kdogg.exe, run under Wine on generated files.
#
#   archive_test.sh CPACK BUILD_DIR VERSION CMAKE GENERATOR MAKE_PROGRAM WINE_RUN LINUX_BUILD_DIR WORK
source "$(dirname "$0")/../package/lib.sh"
cpack=$1 build=$2 version=$3 cmake=$4 generator=$5 make_program=$6 wine_run=$7 linux=$8
KD_WORK=$9
start_work
source_dir=$(cd "$(dirname "$0")/../.." && pwd)

echo "== the archive"
name=kd_ogg_reader-$version-win64
"$cpack" --config "$build/CPackConfig.cmake" -G ZIP -B "$build/packages" >"$KD_WORK/cpack.log" 2>&1 ||
    { cat "$KD_WORK/cpack.log"; fail "cpack -G ZIP failed"; finish; }
archive=$build/packages/$name.zip
check_file "the archive, named with the version" "$archive"
mkdir -p "$KD_WORK/unpacked"
(cd "$KD_WORK/unpacked" && "$cmake" -E tar xf "$archive")
root=$KD_WORK/unpacked/$name
for file in bin/kd_ogg_reader.dll bin/kdogg.exe include/kd_ogg_reader/kd_ogg_reader.h \
    include/kd_ogg_reader/com_base.h lib/cmake/kd_ogg_reader/kd_ogg_readerConfig.cmake \
    lib/cmake/kd_ogg_reader/kd_ogg_readerConfigVersion.cmake examples/decode_host/CMakeLists.txt \
    examples/decode_host/decode_host.cpp README.md LICENSE CHANGELOG.md docs/host-guide.md docs/windows.md \
    licences/kd_ogg_reader-libogg-libvorbis-libsoxr.txt licences/log4cplus.txt licences/mingw-w64-runtime.txt \
    licences/gcc-runtime.txt; do
    check_file "$file" "$root/$file"
done
unexpected=$(cd "$root" && find . -type f \( -name '*.a' -o -name '*test*' -o -name 'oggsynth*' \))
check_eq "nothing of the build besides" "" "$unexpected"

if [[ ! -x $linux/oggsynth ]]; then
    ((failures == 0)) || finish
    skip "no Linux build with oggsynth to make the samples (KD_LINUX_BUILD_DIR)"
fi

echo "== a host built against the unpacked archive"
# What a consumer who cross-builds with Debian's mingw-w64 writes; linked
# statically, so that the program needs no runtime DLLs beside it.
cat >"$KD_WORK/consumer-toolchain.cmake" <<'TOOLCHAIN'
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
TOOLCHAIN
host=$KD_WORK/host
code=0
{
    "$cmake" -S "$root/examples/decode_host" -B "$host" -G "$generator" -DCMAKE_MAKE_PROGRAM="$make_program" \
        -DCMAKE_TOOLCHAIN_FILE="$KD_WORK/consumer-toolchain.cmake" -DCMAKE_PREFIX_PATH="$root" &&
        "$cmake" --build "$host"
} >"$KD_WORK/host.log" 2>&1 || code=$?
check_eq "the example host configures and builds" 0 "$code"
[[ $code -eq 0 ]] || { cat "$KD_WORK/host.log"; finish; }

echo "== under Wine"
bash "$source_dir/tests/examples/check_decode_host.sh" "$host/decode_host.exe" "$root/bin/kd_ogg_reader.dll" \
    "$version" "$linux/oggsynth" "$wine_run" >"$KD_WORK/check.log" 2>&1 &&
    echo "ok: the host passes the example's checks" || { cat "$KD_WORK/check.log"; fail "the example host under Wine"; }
make_sample() { "$linux/oggsynth" "$1" --seconds 3 --channels 2 --rate 44100 --signal sweep --quality 0.3 >/dev/null; }
make_sample "$KD_WORK/sample.ogg"
frames=$(cd "$KD_WORK" && "$wine_run" "$root/bin/kdogg.exe" info sample.ogg --json | tr -d '\r' | json_number totalFrames)
check_eq "the archive's kdogg.exe reads a file with the DLL beside it" 132300 "$frames"

finish
