#!/bin/bash
# The product holds no test-only code: kxconfig carries neither the emulated
# PC's test interface (pc_test_*) nor the fault injection (os_fault_*), which
# only the test programs and kxconfig_faults are built with.
#
# $1: the kxconfig program. Exit 77 (skipped) without nm.
set -u
if ! command -v nm >/dev/null 2>&1; then
  echo "skipped: nm is not installed"
  exit 77
fi
symbols=$(nm -C "$1") || { echo "nm cannot read $1"; exit 1; }
# The check must see the symbols it looks for when they are there.
grep -q 'pc_machine_start' <<<"$symbols" || { echo "no pc_machine_start in $1: nm shows no symbols"; exit 1; }
found=$(grep -E 'pc_test_|os_fault_(arm|disarm|calls|fired|what)' <<<"$symbols")
if [ -n "$found" ]; then
  echo "test-only functions in the product:"
  echo "$found"
  exit 1
fi
