#!/usr/bin/env bash
# Configures the project in fresh build trees and checks that configuring
# only reads the machine:
#   - without the decoder's sources it fails with one message that names
#     scripts/install-deps.sh and -DKD_DECODER_SOURCES=DIR;
#   - a source folder with a file that lacks its pinned sum fails alike,
#     naming the file;
#   - -DKD_DECODER_SOURCES=DIR with the pinned files configures;
# and that none of them writes outside its build tree: not in apt's
# configuration, the source tree, the sources' folder, HOME or TMPDIR.
#
# CTest hands it KD_CMAKE, KD_GENERATOR, KD_MAKE_PROGRAM, KD_CC, KD_CXX,
# KD_SOURCE_DIR, KD_DECODER_DOWNLOADS (the checked files of this build) and
# KD_WORK.
source "$(dirname "$0")/../package/lib.sh"
start_work

# A folder of its own for each thing that must stay untouched.
mkdir -p "$KD_WORK/home" "$KD_WORK/tmp"
stamp=$KD_WORK/stamp
sleep 1  # file times of a coarse clock: what is written after this is newer
touch "$stamp"

# configure BUILD [OPTIONS...]: configures a fresh build tree; the output in
# BUILD.log, the exit code in $configured.
configure() {
    local build=$1
    shift
    configured=0
    HOME=$KD_WORK/home TMPDIR=$KD_WORK/tmp "$KD_CMAKE" -S "$KD_SOURCE_DIR" -B "$build" -G "$KD_GENERATOR" \
        -DCMAKE_MAKE_PROGRAM="$KD_MAKE_PROGRAM" -DCMAKE_C_COMPILER="$KD_CC" -DCMAKE_CXX_COMPILER="$KD_CXX" \
        "$@" >"$build.log" 2>&1 || configured=$?
}

# untouched WHAT: nothing newer than the stamp outside the work folder.
untouched() {
    local written
    written=$(
        find /etc/apt "$KD_DECODER_DOWNLOADS" -newer "$stamp" 2>/dev/null
        # The source tree, less its build trees and git's own folder.
        find "$KD_SOURCE_DIR" \( -path "$KD_SOURCE_DIR/.git" -o -path "$KD_SOURCE_DIR/build*" \
            -o -path "$KD_WORK" \) -prune -o -newer "$stamp" -print
        # Temporary files of the compiler checks come and go; none stays.
        find "$KD_WORK/home" "$KD_WORK/tmp" -mindepth 1
    )
    check_eq "$1: nothing written outside the build tree" "" "$written"
}

# fails_with_one_message BUILD WHAT TEXT...: the configure failed with one
# error, and the error holds each TEXT.
fails_with_one_message() {
    local log=$1.log what=$2 text
    shift 2
    [[ $configured -ne 0 ]] && echo "ok: $what: configure fails" || fail "$what: configure succeeded"
    check_eq "$what: one error" 1 "$(grep -c '^CMake Error' "$log")"
    for text in "$@"; do
        grep -qF -- "$text" <(tr -s ' \n' ' ' <"$log") && echo "ok: $what: the message names $text" ||
            fail "$what: no '$text' in: $(cat "$log")"
    done
}

echo "== no sources"
configure "$KD_WORK/none" -DKD_DECODER_CACHE="$KD_WORK/no-cache"
fails_with_one_message "$KD_WORK/none" "no sources" scripts/install-deps.sh -DKD_DECODER_SOURCES=DIR \
    "libogg_1.3.5-3.dsc: missing"
[[ -e $KD_WORK/no-cache ]] && fail "the cache folder was made" || echo "ok: no cache folder made"
untouched "no sources"

echo "== a source file without its pinned sum"
mkdir -p "$KD_WORK/damaged"
cp "$KD_DECODER_DOWNLOADS"/* "$KD_WORK/damaged/"
printf 'x' >>"$KD_WORK/damaged/libvorbis_1.3.7.orig.tar.gz"
configure "$KD_WORK/wrong" -DKD_DECODER_SOURCES="$KD_WORK/damaged"
fails_with_one_message "$KD_WORK/wrong" "a changed tarball" -DKD_DECODER_SOURCES=DIR "libvorbis_1.3.7.orig.tar.gz: SHA-256"
untouched "a changed tarball"

echo "== sources fetched elsewhere"
mkdir -p "$KD_WORK/elsewhere"
cp "$KD_DECODER_DOWNLOADS"/* "$KD_WORK/elsewhere/"
touch -d '@1' "$KD_WORK/elsewhere"/*   # older than the stamp, as the rest
touch -d '@1' "$KD_WORK/elsewhere"
configure "$KD_WORK/ok" -DKD_DECODER_SOURCES="$KD_WORK/elsewhere" -DKD_DECODER_CACHE="$KD_WORK/no-cache" \
    -DBUILD_TESTING=OFF -DKD_BUILD_BENCHMARKS=OFF -DKD_DOCS=OFF
check_eq "KD_DECODER_SOURCES: configures" 0 "$configured"
[[ $configured -eq 0 ]] || cat "$KD_WORK/ok.log"
check_file "KD_DECODER_SOURCES: the build tree has its unpacked copy" \
    "$KD_WORK/ok/decoder/pristine/libvorbis-1.3.7-1/lib/vorbisfile.c"
check_eq "KD_DECODER_SOURCES: the folder is left as it was" "" "$(find "$KD_WORK/elsewhere" -newer "$stamp")"
untouched "KD_DECODER_SOURCES"

finish
