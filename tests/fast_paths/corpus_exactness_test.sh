#!/usr/bin/env bash
# The project's decoder build, fast paths and all, on a corpus: generated
# files of many shapes (1 to 8 channels, 8 to 96 kHz, every quality,
# clipping, near-silence, a chain), the reader's fuzz seeds (which include
# damaged files) and the committed fuzz regressions. pcm_dump is built three
# times: against the project's build, against the same build without its
# fast paths, and against Debian's shared libraries. It prints the 16-bit
# PCM, the floats, the results and the seeks.
#
# - The project's build must print what the build without the fast paths
#   prints, on every file: the fast paths change nothing.
# - It must print what Debian's library prints on every generated file, and
#   on every seed and regression that the project's fixes leave alone. A
#   seed or regression that the fixes decode differently (a chain whose
#   first link Debian's library skips or whose seeks land late, damaged
#   pages; decoder/README.md) is listed, not failed: there the build
#   without the fast paths is the reference.
#
#   corpus_exactness_test.sh PCM_DUMP_PROJECT PCM_DUMP_PLAIN PCM_DUMP_DEBIAN OGGSYNTH READER_SEEDS REGRESSIONS_DIR
#
# Left out from the comparison with Debian's library, and listed: a file
# that Debian's library itself cannot get through (it crashes or hangs on
# some of the regressions, which the project's patches mend).
set -euo pipefail
project=$1 plain=$2 debian=$3 oggsynth=$4 seeds=$5 regressions=$6
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/generated" "$work/seeds"

make() { "$oggsynth" "$work/generated/$1.ogg" "${@:2}" > /dev/null; }
make mono-noise --channels 1 --signal noise --seconds 6
make mono-sweep-q10 --channels 1 --signal sweep --seconds 4 --quality 1.0
make stereo-noise --channels 2 --signal noise --seconds 6
make stereo-sweep-low --channels 2 --signal sweep --seconds 5 --quality -0.1
make stereo-sine-q5 --channels 2 --signal sine --seconds 4 --quality 0.5
make stereo-clipping --channels 2 --signal noise --seconds 3 --amplitude 4
make stereo-near-silence --channels 2 --signal noise --seconds 3 --amplitude 0.00002
make stereo-silence --channels 2 --signal silence --seconds 2
make 8k --channels 1 --rate 8000 --signal sweep --seconds 4
make 22k --channels 2 --rate 22050 --signal noise --seconds 4
make 48k-5.1 --channels 6 --rate 48000 --signal noise --seconds 4
make 96k --channels 2 --rate 96000 --signal sweep --seconds 3 --quality 0.8
make 3ch --channels 3 --signal sine --seconds 3
make 4ch --channels 4 --signal sweep --seconds 3
make 5ch --channels 5 --signal noise --seconds 3
make 5.1 --channels 6 --signal noise --seconds 5
make 7ch --channels 7 --signal sweep --seconds 2
make 7.1 --channels 8 --signal noise --seconds 2 --quality 0.9
make chain --channels 2 --signal noise --seconds 2 --link --channels 1 --rate 22050 --signal sweep --seconds 2 \
  --link --channels 6 --signal sine --seconds 1
"$seeds" "$work/seeds" > /dev/null

compared=0 skipped=0 fixed=0 failed=0
while IFS= read -r -d '' file; do
  name=${file#"$work/"}
  status=0
  timeout 120 "$project" "$file" > "$work/project.txt" 2> "$work/project.err" || status=$?
  if [[ $status -ne 0 ]]; then
    echo "FAIL: $name: the project's build ended with status $status" >&2
    cat "$work/project.err" >&2
    failed=$((failed + 1))
    continue
  fi
  status=0
  timeout 120 "$plain" "$file" > "$work/plain.txt" 2> /dev/null || status=$?
  if [[ $status -ne 0 ]]; then
    echo "FAIL: $name: the build without the fast paths ended with status $status" >&2
    failed=$((failed + 1))
    continue
  fi
  compared=$((compared + 1))
  if ! diff -u "$work/plain.txt" "$work/project.txt" > "$work/diff.txt"; then
    echo "FAIL: $name: the fast paths change the decode (- without, + with):" >&2
    cat "$work/diff.txt" >&2
    failed=$((failed + 1))
    continue
  fi
  status=0
  (timeout 120 "$debian" "$file" > "$work/debian.txt" 2> /dev/null) 2> /dev/null || status=$?
  if [[ $status -ne 0 ]]; then
    echo "left out (Debian's library: status $status): $name"
    skipped=$((skipped + 1))
  elif ! diff -u "$work/debian.txt" "$work/project.txt" > "$work/diff.txt"; then
    if [[ $name != generated/* ]]; then
      echo "decoded as the project's fixes decode it, not as Debian's library does: $name"
      fixed=$((fixed + 1))
      continue
    fi
    echo "FAIL: $name decodes differently (- Debian's, + the project's):" >&2
    cat "$work/diff.txt" >&2
    failed=$((failed + 1))
  fi
done < <(find "$work/generated" "$work/seeds" "$regressions" -type f -print0 | sort -z)

echo "$compared files compared with the build without the fast paths, $fixed of them decoded otherwise by Debian's library, $skipped that it cannot decode; $failed differ"
[[ $compared -gt 100 && $failed -eq 0 ]]
