# lib.sh - helpers of the package tests, sourced by each test script.
#
# CTest hands every script the build's facts in the environment: KD_CMAKE,
# KD_CPACK, KD_GENERATOR, KD_MAKE_PROGRAM, KD_CXX, KD_SOURCE_DIR,
# KD_BUILD_DIR, KD_VERSION, KD_BINDIR, KD_INCLUDEDIR, KD_LIBDIR,
# KD_PLUGINDIR, KD_DOCDIR (install directories relative to the prefix),
# KD_OGGSYNTH and KD_KDOGG (the build tree's tools), KD_DEB_DIR (where the
# .deb is made) and KD_WORK (a folder of the test's own, emptied at start).
set -euo pipefail
export LC_ALL=C

failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# check_eq WHAT WANT GOT
check_eq() {
    if [[ "$2" == "$3" ]]; then
        echo "ok: $1"
    else
        fail "$1: want '$2', got '$3'"
    fi
}

# check_file WHAT PATH: PATH exists as a regular file.
check_file() {
    if [[ -f "$2" ]]; then echo "ok: $1"; else fail "$1: no file $2"; fi
}

# Exit code of ctest's skip (SKIP_RETURN_CODE of the skipping tests).
skip() {
    echo "SKIP: $*"
    exit 77
}

finish() {
    if ((failures > 0)); then
        echo "$failures check(s) failed" >&2
        exit 1
    fi
    echo "all checks passed"
}

# A fresh work folder for this test.
start_work() {
    rm -rf "$KD_WORK"
    mkdir -p "$KD_WORK"
}

# make_sample OUT.ogg: three seconds of stereo sweep with tags.
make_sample() {
    "$KD_OGGSYNTH" "$1" --seconds 3 --channels 2 --rate 44100 --signal sweep --quality 0.3 \
        --comment "ARTIST=KALDO Test Ensemble" --comment "TITLE=Package Sample"
}

# json_number KEY: the number after "KEY": in the JSON on standard input.
json_number() {
    sed -n "s/.*\"$1\": \([0-9.]*\).*/\1/p"
}

# no_run_path FILE: FILE's dynamic section has no RPATH or RUNPATH.
no_run_path() {
    local dynamic
    dynamic=$(readelf -d "$1")  # whole, so that grep -q cannot cut the pipe under pipefail
    if grep -qE '\((RPATH|RUNPATH)\)' <<<"$dynamic"; then
        fail "$1 carries a run path: $(grep -E 'RPATH|RUNPATH' <<<"$dynamic")"
    else
        echo "ok: no run path in $(basename "$1")"
    fi
}

# check_manual MANPATH: "man kdogg" with only MANPATH to search finds the
# manual page there and formats it without a warning from groff, and
# lexgrog (what mandb indexes it by) reads its NAME line.
check_manual() {
    local page warnings
    page=$(MANPATH=$1 man -w kdogg 2>&1) || { fail "man finds no kdogg in $1: $page"; return; }
    check_eq "man -w kdogg" "$1/man1/kdogg.1.gz" "$page"
    warnings=$(MANPATH=$1 MANWIDTH=80 man --warnings kdogg 2>&1 >"$KD_WORK/kdogg.txt") ||
        fail "man kdogg failed: $warnings"
    check_eq "man --warnings kdogg: no warning" "" "$warnings"
    grep -q "^KDOGG(1) " "$KD_WORK/kdogg.txt" && grep -q "kdogg decode surround.ogg -o surround.wav" "$KD_WORK/kdogg.txt" &&
        echo "ok: man kdogg shows the page" || fail "man kdogg shows no manual page: $(head -n 3 "$KD_WORK/kdogg.txt")"
    check_eq "lexgrog" "$page: \"kdogg - read, tag-list and decode Ogg Vorbis files through the kd_ogg_reader module\"" \
        "$(lexgrog "$page" 2>&1)"
}

# check_completion FILE: bash, given the completion FILE, completes kdogg's
# commands and options.
check_completion() {
    local complete='source "$1"; COMP_WORDS=("${@:2}"); COMP_CWORD=$(($# - 2)); _kdogg; echo "${COMPREPLY[*]}"'
    check_eq "completion of 'kdogg d'" "decode" "$(bash --norc --noprofile -c "$complete" sh "$1" kdogg d)"
    check_eq "completion of 'kdogg decode x.ogg --st'" "--start" \
        "$(bash --norc --noprofile -c "$complete" sh "$1" kdogg decode x.ogg --st)"
    check_eq "completion of 'kdogg info --'" "--json --module --help --" \
        "$(bash --norc --noprofile -c "$complete" sh "$1" kdogg info --)"
}

# check_module_file MODULE: the installed (stripped) module still carries
# its version in the ELF note that readelf -n shows, has no debug
# information left, and exports exactly the five entry points.
check_module_file() {
    local notes exports
    notes=$(readelf -n "$1")
    grep -qF "Packaging Metadata: {\"name\":\"kd_ogg_reader\",\"version\":\"$KD_VERSION\"}" <<<"$notes" &&
        echo "ok: readelf -n shows the version note" || fail "no version note in $1: $notes"
    if grep -q '\.debug_info' <<<"$(readelf -S "$1")"; then fail "$1 is not stripped"; else echo "ok: stripped"; fi
    exports=$(nm -D --defined-only "$1" | awk '{print $3}' | sort | tr '\n' ' ')
    check_eq "exports" "DllCanUnloadNow DllGetClassObject DllRegisterServer DllUnregisterServer KDSetHost " "$exports"
}
