#!/usr/bin/env bash
# The Debian package as dpkg sees it: control fields (name, version,
# architecture, dependencies, maintainer), the files and where they go,
# what lintian says of it, and the unpacked package: the module's version
# note and exports, the manual page and completion, and its host tool
# reading a sample. Nothing is installed on
# this machine: the package is unpacked with dpkg -x into the work folder.
source "$(dirname "$0")/lib.sh"
start_work
deb=$(ls "$KD_DEB_DIR"/*.deb)
arch=$(dpkg --print-architecture)
check_eq "file name" "kd-ogg-reader_${KD_VERSION}-1_${arch}.deb" "$(basename "$deb")"

echo "== control fields"
field() { dpkg-deb -f "$deb" "$1"; }
check_eq "Package" "kd-ogg-reader" "$(field Package)"
check_eq "Version (the project's, release 1)" "${KD_VERSION}-1" "$(field Version)"
check_eq "Architecture" "$arch" "$(field Architecture)"
check_eq "Section" "sound" "$(field Section)"
[[ "$(field Maintainer)" =~ ^[^\<\>@]+\ \<[^\<\>@\ ]+@[^\<\>@\ ]+\>$ ]] && echo "ok: Maintainer with an address" ||
    fail "Maintainer is not 'Name <address>': '$(field Maintainer)'"
check_eq "Description's first line" "Ogg Vorbis reader component for the KALDO audio host" \
    "$(field Description | head -n 1)"
description=$(field Description)
grep -q "kdogg, the public host header" <<<"$description" && echo "ok: long description" || fail "no long description"
check_eq "description lines of at most 80 characters" "" "$(awk 'length > 80' <<<"$description")"

depends=$(field Depends)
echo "Depends: $depends"
names=" $(sed -E 's/ *\([^)]*\)//g; s/,/ /g' <<<"$depends") "
# The decoder libraries are linked into the module, unless the build links
# the system's (-DKD_SYSTEM_DECODER=ON).
needed=(libc6 libstdc++6) unwanted=()
if [[ ${KD_SYSTEM_DECODER:-OFF} == ON ]]; then needed+=(libvorbisfile3); else unwanted+=(libvorbisfile3 libvorbis0a libogg0); fi
for name in "${needed[@]}"; do
    if [[ "$names" == *" $name "* ]]; then echo "ok: depends on $name"; else fail "Depends lacks $name"; fi
done
for name in "${unwanted[@]}"; do
    if [[ "$names" != *" $name "* ]]; then echo "ok: does not depend on $name"; else fail "Depends has $name"; fi
done
# Every dependency names a real Debian package with a version this machine,
# on which the module was built and runs, satisfies.
IFS=',' read -ra clauses <<<"$depends"
for clause in "${clauses[@]}"; do
    clause=$(sed 's/^ *//;s/ *$//' <<<"$clause")
    name=${clause%% *}
    installed=$(dpkg-query -W -f='${Version}' "$name" 2>/dev/null) ||
        { fail "dependency '$name' is not a package installed here"; continue; }
    if [[ "$clause" =~ \(([<>=]+)\ ([^\)]+)\) ]]; then
        relation=${BASH_REMATCH[1]} wanted=${BASH_REMATCH[2]}
        case $relation in
            ">=") op=ge ;; "<=") op=le ;; "=") op=eq ;; ">>") op=gt ;; "<<") op=lt ;; *) op= ;;
        esac
        if [[ -z "$op" ]] || ! dpkg --compare-versions "$installed" "$op" "$wanted"; then
            fail "dependency '$clause' is not met by $name $installed"
            continue
        fi
    fi
    echo "ok: $clause (installed: $installed)"
done

echo "== contents"
contents=$(dpkg-deb --contents "$deb")
paths=$(awk '{print $6}' <<<"$contents")
for want in "$KD_PLUGINDIR/kd_ogg_reader.so" "$KD_BINDIR/kdogg" "$KD_INCLUDEDIR/kd_ogg_reader/kd_ogg_reader.h" \
    "$KD_INCLUDEDIR/kd_ogg_reader/com_base.h" "$KD_DOCDIR/README.md" "$KD_DOCDIR/LICENSE" \
    "$KD_LIBDIR/cmake/kd_ogg_reader/kd_ogg_readerConfig.cmake" "$KD_LIBDIR/pkgconfig/kd_ogg_reader.pc" \
    "$KD_DOCDIR/copyright" "$KD_DOCDIR/changelog.Debian.gz" "$KD_DOCDIR/changelog.gz" "$KD_MANDIR/man1/kdogg.1.gz" \
    "$KD_DATAROOTDIR/bash-completion/completions/kdogg" "$KD_DATAROOTDIR/lintian/overrides/kd-ogg-reader"; do
    grep -qxF "./usr/$want" <<<"$paths" && echo "ok: /usr/$want" || fail "the package lacks /usr/$want"
done
# The pkg-config file names the package's prefix, /usr: a clean absolute
# module path, whatever folder the package was staged in.
pc=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO "./usr/$KD_LIBDIR/pkgconfig/kd_ogg_reader.pc")
check_eq "pkg-config prefix" "prefix=/usr" "$(grep '^prefix=' <<<"$pc")"
outside=$(grep -v '^\./usr/' <<<"$paths" | grep -vx '\./' || true)
check_eq "nothing outside /usr" "" "$outside"
check_eq "every entry owned by root" "" "$(awk '$2 != "root/root"' <<<"$contents")"
# Listings are read whole before they are searched: grep -q stops at the
# first match, and under pipefail the writer's SIGPIPE would fail the check.
control=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t)
grep -qx './md5sums' <<<"$control" && echo "ok: md5sums" || fail "no md5sums"

# lintian, as Debian checks its packages: any error or warning fails. The
# package's overrides (packaging/debian/lintian-overrides) say why each
# tag they accept is accepted; infos and pedantic tags are shown only.
echo "== lintian"
if command -v lintian >/dev/null; then
    if lintian --fail-on error,warning --pedantic --display-info "$deb" \
        >"$KD_WORK/lintian.txt" 2>&1; then
        echo "ok: lintian finds no error or warning"
    else
        fail "lintian: $(grep -E '^[EW]: ' "$KD_WORK/lintian.txt" || cat "$KD_WORK/lintian.txt")"
    fi
    grep -E '^[IP]: ' "$KD_WORK/lintian.txt" | sed 's/^/  /' || true
else
    fail "lintian is not installed (scripts/install-deps.sh installs it)"
fi

echo "== unpacked package"
root=$KD_WORK/root
dpkg -x "$deb" "$root"
no_run_path "$root/usr/$KD_PLUGINDIR/kd_ogg_reader.so"
no_run_path "$root/usr/$KD_BINDIR/kdogg"
if grep -q '\.debug_info' <<<"$(readelf -S "$root/usr/$KD_PLUGINDIR/kd_ogg_reader.so")"; then
    fail "the packaged module is not stripped"
fi
# The resampler of chained links is linked in, built without OpenMP: the
# module brings no libgomp into a host.
if grep -q 'NEEDED.*\[lib\(soxr\|gomp\)' <<<"$(readelf -d "$root/usr/$KD_PLUGINDIR/kd_ogg_reader.so")"; then
    fail "the module needs a shared libsoxr or libgomp"
fi
sample=$KD_WORK/sample.ogg
make_sample "$sample"
unset KDOGG_MODULE
check_eq "kdogg --version" "kdogg $KD_VERSION
kd_ogg_reader $KD_VERSION ($root/usr/$KD_PLUGINDIR/kd_ogg_reader.so)" "$("$root/usr/$KD_BINDIR/kdogg" --version)"
check_eq "unpacked kdogg reads the sample" "132300" \
    "$("$root/usr/$KD_BINDIR/kdogg" info "$sample" --json | json_number totalFrames)"
check_module_file "$root/usr/$KD_PLUGINDIR/kd_ogg_reader.so"
# (grep reads all of readelf's output: with pipefail, a grep -q that stops
# early would make readelf's SIGPIPE the pipeline's status.)
if grep -q '\.debug_info' <<<"$(readelf -S "$root/usr/$KD_BINDIR/kdogg")"; then
    fail "the packaged kdogg is not stripped"
fi
check_manual "$root/usr/$KD_MANDIR"
check_completion "$root/usr/$KD_DATAROOTDIR/bash-completion/completions/kdogg"
grep -q 'find_package(kd_ogg_reader' "$root/usr/$KD_DOCDIR/examples/decode_host/CMakeLists.txt" &&
    echo "ok: example host shipped" || fail "no example host in the package"
if [[ ${KD_HTML_DOCS:-OFF} == ON ]]; then
    [[ -f "$root/usr/$KD_DOCDIR/html/index.html" ]] && echo "ok: HTML reference shipped" ||
        fail "no HTML reference in the package"
fi

finish
