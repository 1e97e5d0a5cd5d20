#!/usr/bin/env bash
# The host tool decodes a 5-minute file under valgrind's memcheck: no
# invalid access, no use of uninitialised memory, no leak (definite,
# indirect or possible); memory still reachable at exit (the C library's
# and the loader's own) is allowed.
#
#   memcheck_decode.sh OGGSYNTH KDOGG WORK_FOLDER
set -euo pipefail
oggsynth=$1 kdogg=$2 work=$3
if ! command -v valgrind >/dev/null; then
  echo "valgrind is not installed (scripts/install-deps.sh installs it)"
  exit 77  # skipped
fi
mkdir -p "$work"
file=$work/five-minutes.ogg
[[ -s $file ]] || "$oggsynth" "$file" --seconds 300 --channels 2 --rate 44100 --signal sweep --quality 0.4 \
  --comment "ARTIST=Memcheck" --comment "TITLE=Five minutes" --comment "GENRE=Test"

run() {
  local log=$work/memcheck-$1.log
  shift
  if ! valgrind --tool=memcheck --leak-check=full --show-leak-kinds=definite,indirect,possible \
      --suppressions="$(dirname "$0")/valgrind.supp" \
      --errors-for-leak-kinds=definite,indirect,possible --track-origins=yes --error-exitcode=99 \
      --log-file="$log" "$kdogg" decode "$file" "$@" >/dev/null 2>&1; then
    cat "$log"
    echo "memcheck found errors: $log"
    exit 1
  fi
  grep -E 'ERROR SUMMARY|in use at exit|definitely lost|indirectly lost|possibly lost' "$log" || true
}
echo "== whole file"
run whole -o "$work/whole.wav"
echo "== from frame 6000000, 2000000 frames (a seek, then streaming)"
run seek -o "$work/seek.wav" --start 6000000 --frames 2000000
rm -f "$work/whole.wav" "$work/seek.wav"
