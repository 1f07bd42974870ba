#!/usr/bin/env bash
# CI, the Windows build: kxconfig.exe and its tests cross-built with
# mingw-w64 (cmake/mingw-w64-x86_64.cmake) into build-windows, then the unit
# tests and the end-to-end runs under wine. Called by .ci/run after the Linux
# build, whose build/kxconfig the end-to-end runs compare with; needs the
# packages mingw-w64, g++-mingw-w64-x86-64-posix and wine64 (and tmux,
# dosfstools and mtools, as the Linux tests do).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="$(nproc)"
started=$(date +%s)

# A wine folder of this run's own, made once: wineserver kept running and
# wineboot done before the tests, their standard streams on /dev/null (the
# services wine starts would otherwise inherit ctest's pipes, and ctest
# would wait on them for ever).
WINEPREFIX="$(mktemp -d)/wine"
export WINEPREFIX WINEDEBUG=-all
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$(dirname "$WINEPREFIX")"' EXIT
mkdir -p "$WINEPREFIX"
wineserver -p </dev/null >/dev/null 2>&1
wineboot </dev/null >/dev/null 2>&1

cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DKXCONFIG_TESTS=ON >/dev/null
cmake --build build-windows -j"$jobs"
KXCONFIG_LINUX_BINARY="$PWD/build/kxconfig" ctest --test-dir build-windows --output-on-failure -j"$jobs" </dev/null
echo "the Windows build and its tests under wine took $(($(date +%s) - started)) s"
