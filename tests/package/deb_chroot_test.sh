#!/usr/bin/env bash
# The Debian package on a fresh Debian system: a minimal root made with
# debootstrap (once, cached in KD_DEBIAN_ROOT_CACHE), copied afresh for
# every run; inside it, apt-get install ./kd-ogg-reader_*.deb pulls the
# declared dependencies from the Debian mirror, the installed host tool reads
# and decodes a sample exactly as the build tree's does, and a purge leaves
# none of the package's files behind.
#
# Nothing outside the throw-away root changes: the chroot runs in a mount
# namespace of its own, in which /proc is mounted for it.
#
# Skipped (exit 77) when this machine cannot do it: not root, no debootstrap,
# no mount namespace, or no answer from the mirror.
# KD_DEBIAN_MIRROR names another mirror (default http://deb.debian.org/debian).
source "$(dirname "$0")/lib.sh"

[[ $(id -u) -eq 0 ]] || skip "needs root for debootstrap and chroot"
command -v debootstrap >/dev/null || skip "debootstrap is not installed (scripts/install-deps.sh installs it)"
unshare --mount --propagation private true 2>/dev/null || skip "no mount namespace can be made here"

mirror=${KD_DEBIAN_MIRROR:-http://deb.debian.org/debian}
suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[[ -n "$suite" ]] || skip "this machine's Debian release has no code name"
cache=$KD_DEBIAN_ROOT_CACHE

# The pristine root, made once per suite. Made in a folder beside and renamed
# when complete, so that an interrupted run leaves no half root behind.
make_root() {
    rm -rf "$cache.new"
    local log=$cache.log
    echo "debootstrap --variant=minbase $suite from $mirror (once; cached in $cache)"
    local started=$SECONDS
    if ! debootstrap --variant=minbase "$suite" "$cache.new" "$mirror" >"$log" 2>&1; then
        tail -n 20 "$log"
        rm -rf "$cache.new"
        if grep -qE "Failed getting release file|Couldn't download|Failure trying to run" "$log"; then
            grep -q "Failure trying to run" "$log" && skip "debootstrap cannot run its chroot steps here"
            skip "the Debian mirror $mirror gave no answer"
        fi
        echo "debootstrap failed" >&2
        exit 1
    fi
    echo "$suite" >"$cache.new/.kd-suite"
    rm -rf "$cache"
    mv "$cache.new" "$cache"
    echo "root made in $((SECONDS - started)) s"
}
mkdir -p "$(dirname "$cache")"
exec 9>"$cache.lock"
flock 9
[[ -f "$cache/.kd-suite" && "$(cat "$cache/.kd-suite")" == "$suite" ]] || make_root
flock -u 9

start_work
root=$KD_WORK/root
trap 'rm -rf "$root"' EXIT
cp -a --reflink=auto "$cache" "$root"
cp /etc/resolv.conf "$root/etc/resolv.conf"
deb=$(ls "$KD_DEB_DIR"/*.deb)
cp "$deb" "$root/tmp/"
make_sample "$root/tmp/sample.ogg"

# in_root COMMAND: runs a shell command inside the root, with /proc mounted
# in a mount namespace that ends with it.
in_root() {
    unshare --mount --propagation private sh -c 'mount -t proc proc "$1/proc" && exec chroot "$1" "$2" -c "$3"' \
        sh "$root" /bin/sh "$1"
}
run_env='env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive'

echo "== apt-get install ./$(basename "$deb")"
started=$SECONDS
if ! in_root "$run_env apt-get update -q && $run_env apt-get install -y -q --no-install-recommends ./tmp/$(basename "$deb")" \
    >"$KD_WORK/apt.log" 2>&1; then
    tail -n 30 "$KD_WORK/apt.log"
    grep -qE "Could not resolve|Failed to fetch|Temporary failure" "$KD_WORK/apt.log" &&
        skip "the Debian mirror gave no answer inside the root"
    fail "apt-get install of the package failed"
    finish
fi
echo "installed in $((SECONDS - started)) s"
grep -E "^(Setting up|Unpacking) " "$KD_WORK/apt.log" | sed 's/^/  /'
check_eq "dpkg status" "install ok installed" "$(in_root "dpkg-query -W -f='\${Status}' kd-ogg-reader")"
if [[ ${KD_SYSTEM_DECODER:-OFF} == ON ]]; then  # else the decoder is linked into the module
    for needed in libvorbisfile3 libogg0; do
        check_eq "$needed came with it" "install ok installed" "$(in_root "dpkg-query -W -f='\${Status}' $needed")"
    done
fi

echo "== the installed host tool"
check_eq "kdogg --version" "kdogg $KD_VERSION" "$(in_root "$run_env kdogg --version")"
info=$(in_root "$run_env kdogg info /tmp/sample.ogg") || fail "kdogg info failed inside the root"
echo "$info"
grep -q "Description:  44100 Hz, Stereo, " <<<"$info" && echo "ok: kdogg info" || fail "unexpected kdogg info"
in_root "$run_env kdogg decode /tmp/sample.ogg -o /tmp/sample.wav" 2>/dev/null || fail "kdogg decode failed"
"$KD_KDOGG" --module "$KD_BUILD_DIR/kd_ogg_reader.so" decode "$root/tmp/sample.ogg" -o "$KD_WORK/want.wav" 2>/dev/null
cmp -s "$KD_WORK/want.wav" "$root/tmp/sample.wav" && echo "ok: decodes as the build tree does" ||
    fail "the installed package decodes differently from the build tree"

echo "== apt-get purge"
files=$(in_root "dpkg -L kd-ogg-reader")
in_root "$run_env apt-get purge -y -q kd-ogg-reader" >"$KD_WORK/purge.log" 2>&1 || fail "purge failed"
left=""
while read -r path; do
    if [[ -f "$root$path" ]]; then left+=" $path"; fi
done <<<"$files"
check_eq "no file of the package left" "" "$left"
if [[ -e "$root/usr/$KD_PLUGINDIR" ]]; then fail "the plug-in folder is left behind"; fi

finish
