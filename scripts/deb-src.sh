# Sourced by the set-up scripts that fetch Debian source packages with
# apt-get source: kd_ensure_deb_src adds a deb-src entry for the archives
# the system already uses, when it has none, and updates the package lists.
# Only these set-up scripts change the system; the build never does.
kd_have_deb_src() {
  grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/ 2>/dev/null
}

kd_as_root() {
  if [[ $(id -u) -eq 0 ]]; then "$@"; else sudo "$@"; fi
}

kd_ensure_deb_src() {
  kd_have_deb_src && return 0
  local system=/etc/apt/sources.list.d/debian.sources
  if [[ -f $system ]]; then
    echo "adding a deb-src entry (debian-src.sources) and updating the package lists" >&2
    sed -E 's/^Types:.*/Types: deb-src/' "$system" | kd_as_root tee /etc/apt/sources.list.d/debian-src.sources >/dev/null
  elif grep -qsE '^deb ' /etc/apt/sources.list; then
    # The one-line format of older installations: the same archives as deb-src.
    echo "adding deb-src lines (debian-src.list) and updating the package lists" >&2
    sed -nE 's/^deb (.*)/deb-src \1/p' /etc/apt/sources.list | kd_as_root tee /etc/apt/sources.list.d/debian-src.list >/dev/null
  else
    echo "no deb-src entry, and neither $system nor /etc/apt/sources.list to copy one from" >&2
    return 1
  fi
  kd_as_root apt-get update -qq
}
