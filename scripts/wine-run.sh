#!/usr/bin/env bash
# Runs a Windows program under Wine for CTest (CMAKE_CROSSCOMPILING_EMULATOR
# of the Windows build): headless and quiet, in the prefix that
# scripts/run-windows-tests.sh made. By hand:
#
#   export WINEPREFIX=$(mktemp -d) WINEDEBUG=-all
#   wineserver -p; wineboot -i > /dev/null 2>&1
#   ctest --test-dir build-windows/build
#
# The prefix is made beforehand, and its server kept up, because Wine's
# helper processes keep the output they were started with: started by a
# test, they would hold CTest's pipes open after it ends.
set -euo pipefail
source "$(dirname "$0")/wine-tools.sh"
if [[ -z ${WINEPREFIX:-} || ! -d $WINEPREFIX/drive_c ]]; then
  echo "wine-run.sh: no Wine prefix made for the tests (WINEPREFIX); see scripts/run-windows-tests.sh" >&2
  exit 1
fi
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
exec "$KD_WINE" "$@"
