#!/usr/bin/env bash
# The manifest of the decoder's changes (decoder/changes.txt): the README's
# table is the one made from it, and a patch without its row, or a row
# without its patch, stops the manifest from being read (and so the
# configure) with a message that names the file.
#
# CTest hands it KD_CMAKE, KD_SOURCE_DIR and KD_WORK.
source "$(dirname "$0")/../package/lib.sh"
start_work

echo "== the README's table"
"$KD_CMAKE" -DCHECK=ON -P "$KD_SOURCE_DIR/decoder/changes-table.cmake" && echo "ok: the table is current" ||
    fail "decoder/README.md's table is stale"

# read_changes DECODER: reads the manifest of the decoder folder copy
# DECODER; the output in $read_output, the exit code in $read_code.
read_changes() {
    printf 'cmake_minimum_required(VERSION 3.20)\ninclude(%s/changes.cmake)\nkd_read_decoder_changes()\n' "$1" >"$1/read.cmake"
    read_code=0
    read_output=$("$KD_CMAKE" -P "$1/read.cmake" 2>&1) || read_code=$?
}

# copy NAME: a copy of what the manifest is checked against.
copy() {
    local to=$KD_WORK/$1
    mkdir -p "$to"
    cp -r "$KD_SOURCE_DIR/decoder/changes.cmake" "$KD_SOURCE_DIR/decoder/changes.txt" \
        "$KD_SOURCE_DIR/decoder/patches" "$KD_SOURCE_DIR/decoder/boundary" "$to/"
    echo "$to"
}

# refused WHAT TEXT: the last read failed with TEXT in its message.
refused() {
    [[ $read_code -ne 0 ]] && grep -qF -- "$2" <(tr -s ' \n' ' ' <<<"$read_output") && echo "ok: $1" ||
        fail "$1: want a failure naming '$2', got ($read_code) $read_output"
}

echo "== the manifest against the folders"
same=$(copy same)
read_changes "$same"
check_eq "the committed manifest reads" "0" "$read_code"

extra=$(copy extra)
printf -- '--- a/x\n+++ b/x\n' >"$extra/patches/0300-libvorbisfile-a-new-fix.patch"
read_changes "$extra"
refused "a patch without its row" "patches/0300-libvorbisfile-a-new-fix.patch has no row"

gone=$(copy gone)
first=$(cd "$gone" && ls patches | head -n 1)
rm "$gone/patches/$first"
read_changes "$gone"
refused "a row without its patch" "names patches/$first, which is not in decoder/"

kind=$(copy kind)
sed -i '0,/ | fault | /s// | speed | /' "$kind/changes.txt"
read_changes "$kind"
refused "an unknown kind" 'kind "speed" is none of'

finish
