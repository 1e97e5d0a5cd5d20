#!/usr/bin/env bash
# Fetches Debian's source packages of libogg and libvorbis once, checks them
# against the versions and checksums pinned below, and unpacks them (with
# Debian's own patches applied) into a cache that every build tree of the
# clone shares: the Linux builds, the sanitizer and fuzz builds, the Windows
# build. The cache's copies stay pristine; each build patches a copy of its
# own (decoder/CMakeLists.txt).
#
#   decoder/fetch-sources.sh [CACHE_DIR]      (default .cache/decoder in the clone)
#
# Prints one line per library, "NAME DIRECTORY", for the build to read. A
# second run finds the checked copies and returns at once.
#
# Needs dpkg-dev (apt-get source, dpkg-source) and a deb-src entry for
# Debian's archive; when the system has none, one is added beside the
# system's debian.sources (a copy with "Types: deb-src") and the lists are
# updated.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cache=${1:-$root/.cache/decoder}
mkdir -p "$cache"
cache=$(cd "$cache" && pwd)

# name, Debian source package, Debian version, then the SHA-256 of the .dsc,
# of the upstream tarball and of Debian's tarball, each "sum file".
packages=(
  "ogg libogg 1.3.5-3
   dd0bac7c6961f95290250f82940aba93582edc3924372afc8fd310af5db995a0 libogg_1.3.5-3.dsc
   c4d91be36fc8e54deae7575241e03f4211eb102afb3fc0775fbbc1b740016705 libogg_1.3.5.orig.tar.xz
   980cc7c95d72d2a9c56cf9d602b8296c6551528890f28fee6769b801ea0e54f3 libogg_1.3.5-3.debian.tar.xz"
  "vorbis libvorbis 1.3.7-1
   b25d27beb9162607c95cf58aa2b764d110bd1a1568d3926a96c523320b49171f libvorbis_1.3.7-1.dsc
   0e982409a9c3fc82ee06e08205b1355e5c6aa4c36bca58146ef399621b0ce5ab libvorbis_1.3.7.orig.tar.gz
   c5c40944a3fc1cdd1ce019ef21f580ce5ed3b9f30e0cba7b3d859e8d9fea631f libvorbis_1.3.7-1.debian.tar.xz"
)

log() { printf '[decoder-sources] %s\n' "$*" >&2; }
fail() { log "$*"; exit 1; }

as_root() {
  if [[ $(id -u) -eq 0 ]]; then "$@"; else sudo "$@"; fi
}

have_deb_src() {
  grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/ 2>/dev/null
}

ensure_deb_src() {
  have_deb_src && return 0
  local system=/etc/apt/sources.list.d/debian.sources
  [[ -f $system ]] || fail "no deb-src entry and no $system to copy one from"
  log "adding a deb-src entry (debian-src.sources) and updating the package lists"
  sed -E 's/^Types:.*/Types: deb-src/' "$system" | as_root tee /etc/apt/sources.list.d/debian-src.sources >/dev/null
  as_root apt-get update -qq
}

# 0 when every "sum file" of the list matches the file in folder $1.
checksums_match() {
  local folder=$1 sum file
  shift
  while read -r sum file; do
    [[ -n $sum ]] || continue
    [[ -f $folder/$file ]] || return 1
    [[ $(sha256sum "$folder/$file" | cut -d' ' -f1) == "$sum" ]] || return 1
  done <<<"$*"
}

# Downloads the source package $2 at version $3 into $cache/downloads, unless
# the pinned files are there already.
download() {
  local package=$1 version=$2 sums=$3 downloads=$cache/downloads
  mkdir -p "$downloads"
  checksums_match "$downloads" "$sums" && return 0
  command -v apt-get >/dev/null || fail "apt-get is needed to fetch $package $version"
  ensure_deb_src
  log "apt-get source --download-only $package=$version"
  local got
  if ! got=$(cd "$downloads" && apt-get source -qq --download-only "$package=$version" 2>&1); then
    # An old package list may not know the version yet.
    as_root apt-get update -qq
    got=$(cd "$downloads" && apt-get source -qq --download-only "$package=$version" 2>&1) || {
      printf '%s\n' "$got" >&2
      fail "Debian's source of $package $version cannot be fetched (apt-cache showsrc $package lists what this system knows)"
    }
  fi
  checksums_match "$downloads" "$sums" || fail "the fetched files of $package $version do not have the pinned checksums"
}

unpack() {
  local name=$1 package=$2 version=$3 sums=$4
  local target=$cache/$package-$version stamp=$cache/$package-$version/.kd-checked
  if [[ -f $stamp && $(cat "$stamp") == "$sums" ]]; then
    printf '%s %s\n' "$name" "$target"
    return 0
  fi
  command -v dpkg-source >/dev/null || fail "dpkg-source (dpkg-dev) is needed to unpack $package $version"
  download "$package" "$version" "$sums"
  local dsc
  dsc=$(awk '/\.dsc$/ {print $2}' <<<"$sums")
  grep -qx "Version: $version" "$cache/downloads/$dsc" || fail "$dsc does not describe version $version"
  local work
  work=$(mktemp -d "$cache/.unpack.XXXXXX")
  # Debian's patches are applied here: the source is the package as Debian
  # builds it.
  if ! (cd "$work" && dpkg-source -x "$cache/downloads/$dsc" tree >unpack.log 2>&1); then
    cat "$work/unpack.log" >&2
    rm -rf "$work"
    fail "dpkg-source could not unpack $dsc"
  fi
  printf '%s' "$sums" >"$work/tree/.kd-checked"
  rm -rf "$target"
  mv "$work/tree" "$target"
  rm -rf "$work"
  log "$package $version unpacked in $target"
  printf '%s %s\n' "$name" "$target"
}

# One fetch at a time per cache: build trees configured side by side wait
# for each other instead of unpacking twice.
exec 9>"$cache/.lock"
flock 9
for entry in "${packages[@]}"; do
  read -r name package version rest <<<"$entry"
  sums=$(sed -n '2,$p' <<<"$entry" | sed 's/^ *//')
  unpack "$name" "$package" "$version" "$sums"
done
