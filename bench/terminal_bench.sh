#!/usr/bin/env bash
# Bytes sent to the terminal for one whole run on the example menu file, on
# the VGA in 16 colors and in 24-bit colors, set beside the least a terminal
# needs for the final screen (bench/terminal_baseline.cpp says how that is
# counted). The run answers every question with Enter and the save with n.
#
#   bench/terminal_bench.sh [BUILD_DIR]
#
# BUILD_DIR (default build-bench) is configured with the benchmarks on and
# built if needed. The screen goes to a file (KXCONFIG_DISPLAY=terminal) as to
# a terminal of 80 x 25 (LINES, COLUMNS), so that the first frame's push of
# the terminal's text into its scrollback (25 line ends) is counted; a second
# run without the screen gives the dialogue's own bytes, which are taken off.
set -euo pipefail

source_dir="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${1:-build-bench}"

cmake -S "$source_dir" -B "$build_dir" -DKXCONFIG_BENCH=ON >/dev/null
cmake --build "$build_dir" --target kxconfig terminal_baseline -j"$(nproc)" >/dev/null
kxconfig="$(cd "$build_dir" && pwd)/kxconfig"
baseline="$(cd "$build_dir" && pwd)/bench/terminal_baseline"

scratch="$(mktemp -d "${TMPDIR:-/tmp}/kxbench-XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
cp "$source_dir/examples/kx.mnu" "$source_dir/examples/kxres.exe" "$scratch/"
printf '\n\n\n\n\n\n\n\nn\n' >"$scratch/answers"

# run DISPLAY COLORS OUT: one run with the screen on (terminal) or off (none).
run() {
  (cd "$scratch" && env -i PATH="$PATH" TERM=xterm LANG=C.UTF-8 LINES=25 COLUMNS=80 KXCONFIG_ADAPTER=vga \
    KXCONFIG_DISPLAY="$1" KXCONFIG_COLORS="$2" KXCONFIG_SCREEN_DUMP="$scratch/dump" \
    "$kxconfig" kx.mnu <"$scratch/answers" >"$3")
}

run none 16 "$scratch/dialogue"
dialogue=$(wc -c <"$scratch/dialogue")
printf '%-8s %8s %9s %6s\n' colors bytes baseline ratio
for colors in 16 24bit; do
  run terminal "$colors" "$scratch/screen"
  sent=$(($(wc -c <"$scratch/screen") - dialogue))
  least=$("$baseline" "$scratch/dump" 25 80 "$colors")
  awk -v c="$colors" -v s="$sent" -v b="$least" 'BEGIN { printf "%-8s %8d %9d %6.2f\n", c, s, b, s / b }'
done
