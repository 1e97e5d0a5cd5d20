#!/usr/bin/env bash
# docs/installing.md, followed as a user would: the lines between its two
# "package_install_guide" markers are run as they stand, from the top of a
# fresh copy of the clone, with a fresh HOME (so the guide's prefix,
# $HOME/kaldo, is new) and no CMAKE_PREFIX_PATH or PKG_CONFIG_PATH of the
# caller's. Then: pkg-config's module path is clean, absolute and the
# installed module; both example hosts the guide builds pass the checks of
# tests/examples/check_decode_host.sh; the CMake lines the guide quotes are
# the example's own; and the run-time dependencies the guide names are the
# Debian packages of the libraries that the installed binaries need.
#
# The guide's set-up step (scripts/install-deps.sh) is taken as done: the
# copy gets the checked decoder sources that it fetches (KD_DECODER_DOWNLOADS).
source "$(dirname "$0")/lib.sh"
start_work
guide=$KD_SOURCE_DIR/docs/installing.md
clone=$KD_WORK/clone

echo "== a fresh copy of the clone"
mkdir -p "$clone"
if git -C "$KD_SOURCE_DIR" rev-parse --git-dir >/dev/null 2>&1; then
    (cd "$KD_SOURCE_DIR" && git ls-files -z --cached --others --exclude-standard |
        xargs -0 cp --parents -t "$clone" 2>/dev/null) || true
else
    (cd "$KD_SOURCE_DIR" && find . -path './build*' -prune -o -path ./.cache -prune -o -type f -print0 |
        xargs -0 cp --parents -t "$clone")
fi
mkdir -p "$clone/.cache/decoder/downloads"
cp "$KD_DECODER_DOWNLOADS"/* "$clone/.cache/decoder/downloads/"
make_sample "$clone/sample.ogg" >/dev/null

# The guide's lines: every ```sh block between the markers.
awk '/<!-- package_install_guide: from here -->/ {on = 1; next}
     /<!-- package_install_guide: to here -->/ {on = 0}
     on && /^```sh$/ {code = 1; next}
     on && /^```$/ {code = 0; next}
     on && code' "$guide" >"$KD_WORK/guide.sh"
check_eq "the guide has its lines" yes "$([[ -s $KD_WORK/guide.sh ]] && echo yes)"

echo "== the guide's lines"
mkdir -p "$KD_WORK/home"
code=0
(
    cd "$clone"
    unset CMAKE_PREFIX_PATH PKG_CONFIG_PATH CMAKE_INSTALL_PREFIX DESTDIR
    # The guide's plain "cmake --build" uses every core; a test shares them.
    export HOME=$KD_WORK/home CMAKE_BUILD_PARALLEL_LEVEL=4
    bash -euo pipefail -x "$KD_WORK/guide.sh"
) >"$KD_WORK/guide.log" 2>&1 || code=$?
check_eq "the guide's lines run" 0 "$code"
[[ $code -eq 0 ]] || tail -n 40 "$KD_WORK/guide.log"

prefix=$KD_WORK/home/kaldo
module=$prefix/$KD_PLUGINDIR/kd_ogg_reader.so
check_file "the module in the guide's prefix" "$module"
grep -q "^kd_ogg_reader $KD_VERSION: $module\$" "$KD_WORK/guide.log" &&
    echo "ok: the example hosts load the module by its clean path" ||
    fail "the example hosts did not load $module"
check_eq "both example hosts unloaded" 2 "$(grep -c '^unloaded$' "$KD_WORK/guide.log")"

echo "== pkg-config's answers"
pc() { PKG_CONFIG_PATH="$prefix/$KD_LIBDIR/pkgconfig" PKG_CONFIG_LIBDIR=/nonexistent pkg-config "$@" kd_ogg_reader; }
check_eq "module: clean and absolute" "$module" "$(pc --variable=module)"
check_eq "module: what realpath makes of it" "$(realpath -m "$module")" "$(pc --variable=module)"
check_eq "cflags" "-I$prefix/$KD_INCLUDEDIR" "$(pc --cflags | sed 's/ *$//')"

echo "== the example hosts the guide built"
checker=$KD_SOURCE_DIR/tests/examples/check_decode_host.sh
for host in "$clone/host-build/decode_host" "$clone/decode_host-pc"; do
    bash "$checker" "$host" "$module" "$KD_VERSION" "$KD_OGGSYNTH" >"$KD_WORK/check.log" 2>&1 &&
        echo "ok: $(basename "$host") passes the example's checks" ||
        { cat "$KD_WORK/check.log"; fail "$(basename "$host") fails the example's checks"; }
done

echo "== the CMake lines the guide quotes are the example's"
quoted=$(awk '/^```cmake$/ {code = 1; next} /^```$/ {code = 0} code' "$guide" | sed 's/ *#.*//')
example=$(grep -v '^ *#' "$KD_SOURCE_DIR/examples/decode_host/CMakeLists.txt" | grep -v '^$')
grep -qF -- "$quoted" <<<"$example" && echo "ok: quoted as they stand" ||
    fail "the guide's CMake lines are not in examples/decode_host/CMakeLists.txt: $quoted"

echo "== run-time dependencies"
named=$(sed -n 's/^apt-get install \(.*\)# the module.s run-time dependencies$/\1/p' "$guide" | xargs -n1 | sort | xargs)
needed=$(for binary in "$module" "$prefix/$KD_BINDIR/kdogg"; do readelf -d "$binary"; done |
    sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | grep -vE '^(libc|libm|libstdc\+\+|libgcc_s|ld-linux.*)\.so' | sort -u)
packages=$(for lib in $needed; do
    dpkg -S "/usr/lib/$(gcc -print-multiarch)/$lib" | cut -d: -f1
done | sort -u | xargs)
check_eq "the packages the guide names are those of the libraries needed" "$packages" "$named"

finish
