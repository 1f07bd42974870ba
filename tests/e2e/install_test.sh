#!/bin/bash
# cmake --install puts the program and its manual page in place, and the
# installed program runs.
set -u
build_dir=$3
scratch=$(mktemp -d) || exit 1
trap 'rm -rf "$scratch"' EXIT

if ! cmake --install "$build_dir" --prefix "$scratch/prefix" >"$scratch/log" 2>&1; then
  cat "$scratch/log"
  echo "cmake --install failed"
  exit 1
fi
program=$scratch/prefix/bin/kxconfig
page=$scratch/prefix/share/man/man1/kxconfig.1
[ -x "$program" ] || { echo "no program at bin/kxconfig"; exit 1; }
[ -f "$page" ] || { echo "no manual page at share/man/man1/kxconfig.1"; exit 1; }
"$program" --version | grep -q '^kxconfig [0-9]' || { echo "the installed program does not run"; exit 1; }
for section in NAME SYNOPSIS OPTIONS "THE DIALOGUE" FILES ENVIRONMENT "EXIT STATUS"; do
  grep -q "^\.SH \"\{0,1\}$section" "$page" || { echo "manual page without $section"; exit 1; }
done
# Every environment variable that --help names is in the manual page.
for variable in $("$program" --help | grep -o '\b[A-Z][A-Z_]*_[A-Z_]*\b\|\bTERM\b\|\bLANG\b' | sort -u); do
  case $variable in KXCONFIG_DRIVE_) continue ;; esac
  grep -q "$variable" "$page" || { echo "manual page does not name $variable"; exit 1; }
done
if command -v groff >/dev/null; then
  warnings=$(groff -man -ww -z "$page" 2>&1)
  [ -z "$warnings" ] || { echo "$warnings"; exit 1; }
fi
exit 0
