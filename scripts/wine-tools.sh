# Sourced by the scripts that run Wine: sets KD_WINE and KD_WINESERVER to
# Wine's loader and server. Debian installs them as wine-stable and
# wineserver-stable and makes the plain names through the alternatives
# system, from a trigger that not every installation has run, so the plain
# names are tried first and the package's own files after them.
kd_find_wine_program() {
  local candidate
  for candidate in "$@"; do
    if command -v "$candidate" > /dev/null 2>&1; then
      command -v "$candidate"
      return 0
    fi
  done
  echo "Wine's $1 not found (install the wine and wine64 packages)" >&2
  return 1
}

KD_WINE=${KD_WINE:-$(kd_find_wine_program wine wine-stable /usr/lib/wine/wine64)}
KD_WINESERVER=${KD_WINESERVER:-$(kd_find_wine_program wineserver wineserver-stable /usr/lib/wine/wineserver64 /usr/lib/wine/wineserver)}
# Wine itself starts the server it finds through WINESERVER.
WINESERVER=$KD_WINESERVER
export KD_WINE KD_WINESERVER WINESERVER
