#!/usr/bin/env bash
# Runs a Windows program of this build under wine, as the tests and CI run
# kxconfig.exe:
#
#   tests/win/wine_run.sh PROGRAM.exe [ARGUMENT...]
#
# Standard input, output and error and the exit status pass through. WINE
# (default wine64 when installed, else wine) picks the loader; WINEPREFIX
# the wine folder to use (.ci/windows.sh makes a scratch one); WINEDEBUG
# stays quiet (-all) unless set.
export WINEDEBUG="${WINEDEBUG:--all}"
if [ -z "${WINE:-}" ]; then
  if command -v wine64 >/dev/null 2>&1; then WINE=wine64
  elif [ -x /usr/lib/wine/wine64 ]; then WINE=/usr/lib/wine/wine64
  else WINE=wine
  fi
fi
exec "$WINE" "$@"
