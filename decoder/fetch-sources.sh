#!/usr/bin/env bash
# Downloads Debian's source packages of libogg and libvorbis, as pinned in
# decoder/sources.txt, into CACHE_DIR/downloads and checks them against the
# pinned SHA-256 sums. scripts/install-deps.sh runs it (after making sure
# that apt has a deb-src entry); the build only reads what it leaves, and
# each build tree unpacks its own copy (decoder/CMakeLists.txt).
#
#   decoder/fetch-sources.sh [--check] [CACHE_DIR]   (default .cache/decoder in the clone)
#
# --check downloads nothing and exits 1 when a file is missing or differs.
# A run that finds every file with its sum returns at once.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
check_only=0
if [[ ${1:-} == --check ]]; then
  check_only=1
  shift
fi
cache=${1:-$(cd "$here/.." && pwd)/.cache/decoder}
downloads=$cache/downloads

log() { printf '[decoder-sources] %s\n' "$*" >&2; }
fail() { log "$*"; exit 1; }

# The pinned lines: "library package version sum file".
pinned=$(grep -vE '^\s*(#|$)' "$here/sources.txt")

# 0 when every pinned file of package $1 (every package when empty) is in
# the downloads folder with its sum.
complete() {
  local name package version sum file
  while read -r name package version sum file; do
    [[ -z $1 || $1 == "$package" ]] || continue
    [[ -f $downloads/$file ]] || return 1
    [[ $(sha256sum "$downloads/$file" | cut -d' ' -f1) == "$sum" ]] || return 1
  done <<<"$pinned"
}

if [[ $check_only -eq 1 ]]; then
  [[ -d $downloads ]] && complete ""
  exit
fi

mkdir -p "$downloads"
# One fetch at a time per cache.
exec 9>"$cache/.lock"
flock 9
complete "" && exit 0
command -v apt-get >/dev/null || fail "apt-get is needed to fetch the decoder's sources"
while read -r package version; do
  complete "$package" && continue
  log "apt-get source --download-only $package=$version"
  if ! got=$(cd "$downloads" && apt-get source -qq --download-only "$package=$version" 2>&1); then
    # An old package list may not know the version yet.
    if [[ $(id -u) -eq 0 ]]; then apt-get update -qq; else sudo apt-get update -qq; fi
    got=$(cd "$downloads" && apt-get source -qq --download-only "$package=$version" 2>&1) || {
      printf '%s\n' "$got" >&2
      fail "Debian's source of $package $version cannot be fetched (is there a deb-src entry? apt-cache showsrc $package lists what this system knows)"
    }
  fi
  complete "$package" || fail "the fetched files of $package $version do not have the pinned checksums"
done < <(awk '{print $2, $3}' <<<"$pinned" | uniq)
log "checked in $downloads"
