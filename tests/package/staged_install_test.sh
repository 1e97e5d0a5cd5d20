#!/usr/bin/env bash
# The installed form, staged with cmake --install --prefix: the layout, the
# installed host tool, pkg-config's answers, and the example host built
# against the staged package alone (as a CMake project of its own, and with
# pkg-config) passing the checks of tests/examples/check_decode_host.sh.
# Then the staged tree is moved: the CMake package follows it by itself,
# the pkg-config file with the new prefix defined.
source "$(dirname "$0")/lib.sh"
start_work
prefix=$KD_WORK/prefix

"$KD_CMAKE" --install "$KD_BUILD_DIR" --prefix "$prefix" >"$KD_WORK/install.log"

echo "== layout"
check_file "module in the plug-in folder" "$prefix/$KD_PLUGINDIR/kd_ogg_reader.so"
check_file "host tool" "$prefix/$KD_BINDIR/kdogg"
check_file "host header" "$prefix/$KD_INCLUDEDIR/kd_ogg_reader/kd_ogg_reader.h"
check_file "header it includes" "$prefix/$KD_INCLUDEDIR/kd_ogg_reader/com_base.h"
check_file "README" "$prefix/$KD_DOCDIR/README.md"
check_file "licence" "$prefix/$KD_DOCDIR/LICENSE"
check_file "CMake package" "$prefix/$KD_LIBDIR/cmake/kd_ogg_reader/kd_ogg_readerConfig.cmake"
check_file "CMake package version" "$prefix/$KD_LIBDIR/cmake/kd_ogg_reader/kd_ogg_readerConfigVersion.cmake"
check_file "pkg-config file" "$prefix/$KD_LIBDIR/pkgconfig/kd_ogg_reader.pc"
check_file "example host sources" "$prefix/$KD_DOCDIR/examples/decode_host/CMakeLists.txt"
check_file "host guide" "$prefix/$KD_DOCDIR/docs/host-guide.md"
# A build with -DKD_DOCS=ON makes the HTML reference, and it is installed.
if [[ ${KD_HTML_DOCS:-OFF} == ON ]]; then
    check_file "HTML reference" "$prefix/$KD_DOCDIR/html/index.html"
    check_file "what the reader does, in the HTML reference" "$prefix/$KD_DOCDIR/html/md_docs_reader_behaviour.html"
fi
# Nothing of the build (tests, benchmarks, static helper libraries) leaks in.
unexpected=$(cd "$prefix" && find . -type f \( -name '*.a' -o -name '*test*' -o -name '*bench*' -o -name oggsynth \))
check_eq "nothing but the package's files" "" "$unexpected"
no_run_path "$prefix/$KD_PLUGINDIR/kd_ogg_reader.so"
no_run_path "$prefix/$KD_BINDIR/kdogg"
check_module_file "$prefix/$KD_PLUGINDIR/kd_ogg_reader.so"

# What a user of the installed tool reads and types: man kdogg, and its
# completion where bash-completion looks for it.
echo "== manual page and completion"
check_file "manual page" "$prefix/$KD_MANDIR/man1/kdogg.1.gz"
check_manual "$prefix/$KD_MANDIR"
completion=$prefix/$KD_DATAROOTDIR/bash-completion/completions/kdogg
check_file "bash completion where bash-completion looks" "$completion"
check_completion "$completion"

sample=$KD_WORK/sample.ogg
make_sample "$sample"

echo "== installed host tool"
unset KDOGG_MODULE
check_eq "kdogg --version" "kdogg $KD_VERSION
kd_ogg_reader $KD_VERSION ($prefix/$KD_PLUGINDIR/kd_ogg_reader.so)" "$("$prefix/$KD_BINDIR/kdogg" --version)"
# With no --module, the installed tool finds the installed module by itself.
info=$("$prefix/$KD_BINDIR/kdogg" info "$sample" --json)
frames=$(json_number totalFrames <<<"$info")
check_eq "installed kdogg reads the sample" "132300" "$frames"

# pkg_config PREFIX ARGS...: pkg-config with only PREFIX's .pc files (and
# the options of pc_options, for a moved tree).
pc_options=()
pkg_config() {
    local where=$1
    shift
    PKG_CONFIG_PATH="$where/$KD_LIBDIR/pkgconfig" PKG_CONFIG_LIBDIR=/nonexistent \
        pkg-config "${pc_options[@]}" "$@" kd_ogg_reader
}

# check_pkg_config PREFIX: pkg-config's answers point into PREFIX.
check_pkg_config() {
    local where=$1
    check_eq "pkg-config version" "$KD_VERSION" "$(pkg_config "$where" --modversion)"
    local cflags
    read -r cflags < <(pkg_config "$where" --cflags)
    check_eq "pkg-config include path" "$where/$KD_INCLUDEDIR" "$(realpath -m "${cflags#-I}")"
    check_eq "pkg-config plugindir" "$where/$KD_PLUGINDIR" "$(realpath -m "$(pkg_config "$where" --variable=plugindir)")"
    # The module's path as it stands: clean and absolute.
    check_eq "pkg-config module" "$where/$KD_PLUGINDIR/kd_ogg_reader.so" "$(pkg_config "$where" --variable=module)"
}

# check_example PREFIX NAME: builds the example host against PREFIX alone,
# once through its CMake package and once through pkg-config, and checks
# each build's output as the build tree's example test does.
check_example() {
    local where=$1 build=$KD_WORK/$2
    "$KD_CMAKE" -S "$KD_SOURCE_DIR/examples/decode_host" -B "$build" -G "$KD_GENERATOR" \
        -DCMAKE_MAKE_PROGRAM="$KD_MAKE_PROGRAM" -DCMAKE_CXX_COMPILER="$KD_CXX" \
        -DCMAKE_PREFIX_PATH="$where" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >"$build.log" 2>&1 ||
        { cat "$build.log"; fail "the example host does not configure against $where"; return; }
    "$KD_CMAKE" --build "$build" >>"$build.log" 2>&1 ||
        { cat "$build.log"; fail "the example host does not build against $where"; return; }
    local module=$where/$KD_PLUGINDIR/kd_ogg_reader.so checker=$KD_SOURCE_DIR/tests/examples/check_decode_host.sh
    echo "-- built with find_package"
    bash "$checker" "$build/decode_host" "$module" "$KD_VERSION" "$KD_OGGSYNTH" ||
        fail "the example host built with find_package against $where"
    # The same source with nothing but pkg-config's answers, as the
    # comment of the example's CMakeLists.txt shows.
    local cflags libs
    cflags=$(pkg_config "$where" --cflags)
    libs=$(pkg_config "$where" --libs)
    # shellcheck disable=SC2086
    "$KD_CXX" -std=c++17 $cflags \
        -DKD_OGG_READER_MODULE="\"$(pkg_config "$where" --variable=module)\"" \
        -DKD_OGG_READER_VERSION="\"$(pkg_config "$where" --modversion)\"" \
        "$KD_SOURCE_DIR/examples/decode_host/decode_host.cpp" -o "$build-pkg-config" $libs -pthread ||
        { fail "the example host does not build with pkg-config against $where"; return; }
    echo "-- built with pkg-config"
    bash "$checker" "$build-pkg-config" "$(pkg_config "$where" --variable=module)" "$KD_VERSION" "$KD_OGGSYNTH" ||
        fail "the example host built with pkg-config against $where"
}

echo "== pkg-config"
check_pkg_config "$prefix"

echo "== example host against the staged package"
check_example "$prefix" example

echo "== the staged tree moved elsewhere"
moved=$KD_WORK/moved/prefix
mkdir -p "$(dirname "$moved")"
mv "$prefix" "$moved"
check_eq "moved kdogg still finds its module" "$frames" \
    "$("$moved/$KD_BINDIR/kdogg" info "$sample" --json | json_number totalFrames)"
# The pkg-config file names the prefix it was installed to; a moved tree is
# given its new one.
pc_options=(--define-variable=prefix="$moved")
check_pkg_config "$moved"
check_example "$moved" example-moved

finish
