#!/usr/bin/env bash
# Runs the example host (examples/decode_host, the host guide's program) on
# generated files and checks what it prints: the module it loaded, format,
# description, length, tags, the frames decoded and the CRC-32 of their PCM
# against oggdec's decode of the same file (put in WAV channel order here,
# from the order table of the public header), the random reads, the
# threads, and the unload; also that a missing file fails with its reason
# and that a file name beyond ASCII opens.
#
#   check_decode_host.sh DECODE_HOST MODULE VERSION OGGSYNTH [RUNNER...]
#
# RUNNER runs DECODE_HOST (scripts/wine-run.sh for the Windows build);
# OGGSYNTH is a generator of this machine, since Wine would hand a Windows
# one its arguments in the ANSI code page. Used by the build tree's test and
# by the staged-install test.
source "$(dirname "$0")/../package/lib.sh"

decode_host=$(realpath "$1")
module=$2
version=$3
oggsynth=$(realpath "$4")
shift 4
runner=("$@")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Under a UTF-8 locale, so that Wine hands a Windows program its file names
# beyond ASCII as they are.
run() { LC_ALL=C.UTF-8 "${runner[@]}" "$@"; }

# crc32_of_pcm FILE.ogg CHANNELS: CRC-32 of oggdec's PCM in WAV order.
crc32_of_pcm() {
    oggdec --quiet --raw -o pcm.raw "$1"
    python3 - "$2" <<'PY'
import sys, zlib
channels = int(sys.argv[1])
# Sample i of a WAV-ordered frame is sample ORDER[i] of the Vorbis frame.
ORDER = {3: [0, 2, 1], 4: [0, 1, 2, 3], 5: [0, 2, 1, 3, 4], 6: [0, 2, 1, 5, 3, 4],
         7: [0, 2, 1, 6, 5, 3, 4], 8: [0, 2, 1, 7, 5, 6, 3, 4]}.get(channels, list(range(channels)))
data = open("pcm.raw", "rb").read()
frame = 2 * channels
out = bytearray(len(data))
for f in range(0, len(data), frame):
    for i, s in enumerate(ORDER):
        out[f + 2 * i:f + 2 * i + 2] = data[f + 2 * s:f + 2 * s + 2]
print("%08x" % zlib.crc32(bytes(out)))
PY
}

# check_run FILE CHANNELS RATE FRAMES TAGS: one run and every line of it.
check_run() {
    local file=$1 channels=$2 rate=$3 frames=$4 tags=$5 output code=0
    output=$(run "$decode_host" "$file" 2>&1 | tr -d '\r') || code=$?
    echo "$output"
    check_eq "$file: exit code" 0 "$code"
    check_eq "$file: module" "kd_ogg_reader $version: $module" "$(sed -n 1p <<<"$output")"
    check_eq "$file: format" "format: $channels channels, $rate Hz, 16-bit" "$(grep '^format:' <<<"$output")"
    local layout=Stereo
    [[ $channels == 1 ]] && layout=Mono
    grep -qE "^description: $rate Hz, $layout, -?[0-9]+ kBit/s\$" <<<"$output" ||
        fail "$file: description: $(grep '^description' <<<"$output")"
    check_eq "$file: length" "length: $frames frames" "$(grep '^length:' <<<"$output")"
    check_eq "$file: tags" "$tags" "$(grep -E '^(album|artist|title|tag):' <<<"$output")"
    check_eq "$file: frames decoded" "frames decoded: $frames" "$(grep '^frames decoded:' <<<"$output")"
    check_eq "$file: PCM" "crc32: $(crc32_of_pcm "$file" "$channels")" "$(grep '^crc32:' <<<"$output")"
    grep -qE '^random reads: ([0-9]+) of \1 match' <<<"$output" || fail "$file: random reads"
    grep -q '^threads: 4 readers on 4 threads decoded the same PCM$' <<<"$output" || fail "$file: threads"
    check_eq "$file: unloaded" "unloaded" "$(tail -n 1 <<<"$output")"
}

"$oggsynth" stereo.ogg --seconds 3 --channels 2 --rate 44100 --signal sweep --quality 0.3 \
    --comment "ARTIST=KALDO Test Ensemble" --comment "TITLE=Überschrift ♪" --comment GENRE=Test \
    --comment DATE=2001 >/dev/null
"$oggsynth" mono.ogg --seconds 2 --channels 1 --rate 22050 --signal noise --seed 7 >/dev/null
"$oggsynth" surround.ogg --seconds 1 --channels 6 --rate 48000 --signal noise --seed 3 >/dev/null

check_run stereo.ogg 2 44100 132300 $'album: \nartist: KALDO Test Ensemble\ntitle: Überschrift ♪\ntag: GENRE=Test\ntag: DATE=2001'
check_run mono.ogg 1 22050 44100 $'album: \nartist: \ntitle: '
check_run surround.ogg 6 48000 48000 $'album: \nartist: \ntitle: '
grep -q '^wav order: 0 2 1 5 3 4, channel mask 0x3f$' <<<"$(run "$decode_host" surround.ogg | tr -d '\r')" ||
    fail "surround.ogg: the WAV order of 5.1"

# The host hands the module UTF-16 paths, on Linux made from the command
# line's UTF-8.
cp stereo.ogg "Grö ♪ 🎵.ogg"
check_eq "a file name beyond ASCII" "crc32: $(crc32_of_pcm stereo.ogg 2)" \
    "$(run "$decode_host" "Grö ♪ 🎵.ogg" | tr -d '\r' | grep '^crc32')"

set +e
missing=$(run "$decode_host" no-such.ogg 2>&1)
code=$?
set -e
check_eq "a missing file: exit code" 1 "$code"
grep -q "cannot open" <<<"$missing" || fail "a missing file: no reason given: $missing"

finish
