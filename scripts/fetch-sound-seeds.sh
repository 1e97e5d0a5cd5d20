#!/usr/bin/env bash
# Real Ogg Vorbis files as seeds for the reader's fuzz target: the sounds
# that some of Debian's packages ship (fuzz/sound-seed-packages.txt),
# fetched with apt-get download, never committed. Real files hold what no
# generator writes: old encoders' page layouts (audio on the page that
# ends the headers), long tags, files of several megabytes.
#
#   scripts/fetch-sound-seeds.sh OUT_FOLDER CACHE_FOLDER [--sample N]
#
# Copies every Ogg Vorbis file of the packages into OUT_FOLDER as
# PACKAGE--PATH (the path's slashes and spaces as underscores); with
# --sample N, only N of them, spread evenly over the sorted list, and every
# file above 100 KiB besides. The packages are kept in CACHE_FOLDER and not
# fetched again. Without the network or the packages the folder stays as
# it is and the script says so; it fails only on a wrong argument.
set -uo pipefail
cd "$(dirname "$0")/.."
usage="usage: fetch-sound-seeds.sh OUT_FOLDER CACHE_FOLDER [--sample N]"
out=${1:?$usage}
debs=${2:?$usage}
sample=0
if [[ ${3:-} == --sample ]]; then
  sample=${4:?--sample takes a count}
fi
list=fuzz/sound-seed-packages.txt
mkdir -p "$out" "$debs"

mapfile -t packages < <(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$list")
missing=()
for package in "${packages[@]}"; do
  compgen -G "$debs/${package}_*.deb" >/dev/null || missing+=("$package")
done
if [[ ${#missing[@]} -gt 0 ]]; then
  if ! (cd "$debs" && apt-get download "${missing[@]}" >/dev/null 2>&1); then
    # One unavailable package must not cost the others.
    for package in "${missing[@]}"; do
      (cd "$debs" && apt-get download "$package" >/dev/null 2>&1) || echo "fetch-sound-seeds: cannot fetch $package" >&2
    done
  fi
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
found=$work/found.txt
: >"$found"
for deb in "$debs"/*.deb; do
  [[ -e $deb ]] || continue
  package=$(basename "$deb" | cut -d_ -f1)
  tree=$work/$package
  mkdir -p "$tree"
  dpkg-deb -x "$deb" "$tree" || continue
  while IFS= read -r -d '' file; do
    # Vorbis, not Opus or FLAC in Ogg: the identification header opens the
    # first page's body.
    head -c 64 "$file" | grep -aq $'\x01vorbis' || continue
    name=$package--$(echo "${file#"$tree"/}" | tr '/ ' '__')
    printf '%s\t%s\n' "$name" "$file" >>"$found"
  done < <(find "$tree" -type f \( -iname '*.ogg' -o -iname '*.oga' \) -print0)
done
sort -o "$found" "$found"
total=$(wc -l <"$found")
if [[ $total -eq 0 ]]; then
  echo "fetch-sound-seeds: no real files (no network, or no packages); the generated seeds only" >&2
  exit 0
fi
copied=0 index=0
while IFS=$'\t' read -r name file; do
  index=$((index + 1))
  keep=1
  if [[ $sample -gt 0 ]]; then
    # Every total/sample-th file, and every large one.
    keep=0
    (( (index * sample) / total != ((index - 1) * sample) / total )) && keep=1
    [[ $(stat -c %s "$file") -gt 102400 ]] && keep=1
  fi
  [[ $keep -eq 1 ]] || continue
  cp "$file" "$out/$name"
  copied=$((copied + 1))
done <"$found"
echo "fetch-sound-seeds: $copied of $total real files in $out" >&2
