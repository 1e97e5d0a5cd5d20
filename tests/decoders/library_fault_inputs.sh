#!/usr/bin/env bash
# The inputs that once damaged the decoder libraries' memory (fuzz/
# regressions/reader/library/), each decoded by a plain libvorbisfile
# program built on the project's libraries and by the host tool through the
# module: from frame 0, and after the seeks that reached the fault. In the
# sanitizer build a report ends a program with its exit code; with
# --valgrind each program runs under memcheck. A program that dies of a
# signal (glibc's heap checks abort) fails the test too.
#
#   library_fault_inputs.sh PLAIN_VORBISFILE KDOGG INPUT_FOLDER [--valgrind]
set -uo pipefail
plain=$1 kdogg=$2 inputs=$3 mode=${4:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The seeks (frames) that reached each fault.
declare -A seeks=(
  [stale-page-in-seek-1.ogg]=836
  [stale-page-in-seek-2.ogg]=5250
  [pcm-seek-page-guess-in-an-empty-last-link.ogg]=800
)

runner=()
if [[ $mode == --valgrind ]]; then
  if ! command -v valgrind >/dev/null; then
    echo "valgrind is not installed (scripts/install-deps.sh installs it)"
    exit 77
  fi
  runner=(valgrind --tool=memcheck --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect
          --suppressions="$(dirname "$0")/../memcheck/valgrind.supp" --quiet)
fi
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}exitcode=86
export UBSAN_OPTIONS=${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}exitcode=86

failures=0
# Runs one program; its own exit status is not judged, only a memory fault.
check() {
  local what=$1 rc
  shift
  "${runner[@]}" "$@" >"$work/out.txt" 2>&1
  rc=$?
  if [[ $rc -eq 86 || $rc -eq 99 || $rc -ge 128 ]]; then
    cat "$work/out.txt"
    echo "FAIL: $what (exit status $rc)"
    failures=$((failures + 1))
  else
    echo "ok: $what"
  fi
}

count=0
for input in "$inputs"/*.ogg; do
  name=$(basename "$input")
  count=$((count + 1))
  # shellcheck disable=SC2086
  check "plain libvorbisfile program on $name" "$plain" "$input" ${seeks[$name]:-}
  check "kdogg decode $name" "$kdogg" decode "$input" -o "$work/out.wav"
  for frame in ${seeks[$name]:-}; do
    check "kdogg decode $name from frame $frame" "$kdogg" decode "$input" -o "$work/out.wav" --start "$frame" --frames 64
  done
done
[[ $count -gt 0 ]] || { echo "no inputs in $inputs"; exit 1; }
[[ $failures -eq 0 ]] || exit 1
echo "$count inputs decoded without a memory fault"
