#!/usr/bin/env bash
# Formats the project's own C and C++ sources by the committed .clang-format
# with Debian's clang-format 14. The version is pinned: other versions lay
# some code out otherwise, and the check would then fail on untouched files.
#
#   scripts/format.sh           rewrites the files that differ, in place
#   scripts/format.sh --check   changes nothing; names the files that differ
#                               and fails (clang-format --dry-run --Werror;
#                               scripts/run-tests.sh, and so CI, runs this)
#
# The files are every C and C++ source and header of the clone that git
# tracks or would track (the list below is the only one); the decoder
# libraries' own sources are never in the repository. The same tree always
# formats the same way, so formatting twice changes nothing the second time.
set -euo pipefail
cd "$(dirname "$0")/.."

check=0
if [[ ${1:-} == --check ]]; then
  check=1
elif [[ $# -gt 0 ]]; then
  echo "usage: scripts/format.sh [--check]" >&2
  exit 2
fi

format=${KD_CLANG_FORMAT:-clang-format-14}
if ! command -v "$format" >/dev/null; then
  echo "format.sh: no $format (scripts/install-deps.sh installs Debian's clang-format-14)" >&2
  exit 2
fi
version=$("$format" --version)
if [[ $version != *" version 14."* ]]; then
  echo "format.sh: $format is \"$version\"; the tree is formatted with clang-format 14" >&2
  exit 2
fi

# The project's own sources.
mapfile -d '' files < <(git ls-files -z --cached --others --exclude-standard -- '*.c' '*.h' '*.cpp' '*.cc' '*.hpp' |
  sort -zu)
if [[ ${#files[@]} -eq 0 ]]; then
  echo "format.sh: no sources found (is this a git clone?)" >&2
  exit 2
fi

# A pass can lay out a table of initialisers in columns that the next pass
# undoes; formatting goes on until a pass changes nothing more.
if [[ $check -eq 0 ]]; then
  for pass in 1 2 3 4; do
    "$format" --dry-run --Werror "${files[@]}" >/dev/null 2>&1 && exit 0
    "$format" -i "${files[@]}"
  done
  echo "format.sh: clang-format still changes the files after four passes" >&2
  exit 1
fi
if report=$("$format" --dry-run --Werror "${files[@]}" 2>&1); then
  echo "format: ${#files[@]} files as clang-format 14 lays them out"
  exit 0
fi
differing=$(grep -oE '^[^:]+:[0-9]+:[0-9]+: error' <<<"$report" | cut -d: -f1 | sort -u)
echo "format: $(wc -l <<<"$differing") of ${#files[@]} files differ from .clang-format (scripts/format.sh rewrites them):" >&2
sed 's/^/  /' <<<"$differing" >&2
grep -m 20 -A 2 ': error' <<<"$report" >&2 || true
exit 1
