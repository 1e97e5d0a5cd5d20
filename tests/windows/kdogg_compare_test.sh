#!/usr/bin/env bash
# The host tool built for Windows, run under Wine, gives the same output as
# the Linux build's for the same sample: info and tags (text, compared
# without the CR of the Windows line ends), the versions that --version
# reads from the module's file, and the decoded WAV file (byte for byte).
# The mono and stereo PCM is also held to what Debian's shared libvorbisfile
# decodes (the Linux build's pcm_dump_debian).
#
#   kdogg_compare_test.sh LINUX_BUILD_DIR KDOGG.exe WINE_RUN...
set -euo pipefail
linux=$(cd "$1" && pwd)
kdogg_exe=$2
shift 2
wine_run=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }
# A command that fails without a message of its own (Wine, a tool) names
# itself instead of ending the test in silence.
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND (status $?)" >&2' ERR

"$linux/oggsynth" sample.ogg --seconds 4 --channels 2 --rate 44100 --signal sweep \
  --comment ARTIST=Zoë --comment TITLE=Überschrift --comment GENRE=Test
"$linux/oggsynth" mono.ogg --seconds 2 --channels 1 --rate 22050 --signal noise --seed 7
"$linux/oggsynth" noise.ogg --seconds 3 --channels 2 --rate 44100 --signal noise --quality 0.6 --seed 3
"$linux/oggsynth" surround.ogg --seconds 2 --channels 6 --rate 48000 --signal noise --seed 5

debian=$linux/tests/fast_paths/pcm_dump_debian
[[ -x $debian ]] || echo "note: $debian is missing; the PCM is compared with the Linux build's only"
for file in sample.ogg mono.ogg noise.ogg; do
  [[ -x $debian ]] || break
  "$debian" --raw "$file" debian.raw
  "${wine_run[@]}" "$kdogg_exe" decode "$file" -o windows.wav > /dev/null
  raw=$(stat -c %s debian.raw)
  header=$(($(stat -c %s windows.wav) - raw))
  [[ $raw -gt 0 && $header -ge 44 && $header -le 80 ]] || fail "$file: $raw bytes from Debian's library, a WAV file $header bytes longer"
  tail -c "$raw" windows.wav | cmp - debian.raw || fail "the DLL's PCM of $file differs from Debian's library's"
done

for file in sample.ogg mono.ogg noise.ogg surround.ogg; do
  for command in "info $file" "info $file --json" "tags $file" "tags $file --json"; do
    # shellcheck disable=SC2086
    "$linux/kdogg" $command > linux.txt
    # shellcheck disable=SC2086
    "${wine_run[@]}" "$kdogg_exe" $command | tr -d '\r' > windows.txt
    diff -u linux.txt windows.txt || fail "kdogg $command differs"
  done
  "$linux/kdogg" decode "$file" -o linux.wav > /dev/null
  "${wine_run[@]}" "$kdogg_exe" decode "$file" -o windows.wav > /dev/null
  cmp linux.wav windows.wav || fail "the decoded $file differs"
  "$linux/kdogg" decode "$file" -o linux-part.wav --start 12345 --frames 20000 > /dev/null
  "${wine_run[@]}" "$kdogg_exe" decode "$file" -o windows-part.wav --start 12345 --frames 20000 > /dev/null
  cmp linux-part.wav windows-part.wav || fail "the decoded part of $file differs"
done
# --version: the tool's own, and the DLL's from its VERSIONINFO resource,
# the same as the Linux module's from its ELF note (the paths differ).
"$linux/kdogg" --version | sed 's/ (.*)$//' > linux.txt
"${wine_run[@]}" "$kdogg_exe" --version | tr -d '\r' | sed 's/ (.*)$//' > windows.txt
diff -u linux.txt windows.txt || fail "kdogg --version differs"
grep -qx "kd_ogg_reader [0-9][0-9.]*" windows.txt || fail "no module version under Wine: $(cat windows.txt)"
echo "info, tags, --version and decoded PCM agree with the Linux build"
