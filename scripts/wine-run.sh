#!/usr/bin/env bash
# Runs a Windows program under Wine for CTest (CMAKE_CROSSCOMPILING_EMULATOR
# of the Windows build): headless, quiet, in the prefix that
# scripts/run-windows-tests.sh made, or else in one of the build's own
# (KD_WINE_PREFIX_DEFAULT, made on first use).
#
#   wine-run.sh DEFAULT_PREFIX PROGRAM.exe [ARGS...]
set -euo pipefail
default_prefix=$1
shift
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
if [[ -z ${WINEPREFIX:-} ]]; then
  export WINEPREFIX=$default_prefix
  if [[ ! -f $WINEPREFIX/system.reg ]]; then
    mkdir -p "$WINEPREFIX"
    # Wine's helper processes keep whatever output they were started with:
    # /dev/null, so that they do not hold CTest's pipes open.
    wineboot -i < /dev/null > /dev/null 2>&1
  fi
fi
exec wine "$@"
