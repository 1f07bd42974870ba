#!/usr/bin/env bash
# Large menu files: a file of 100,000 menus loaded and saved by a whole run of
# kxconfig (all answers empty, save confirmed), beside what any safe copy of
# it costs: `cp` of the file followed by an fsync of the copy and of its
# folder (`sync FILE FOLDER`), as the save syncs its new file and the folder
# after the rename. Round by round, in an order that rotates; the run's time
# over the copy's is the median of the rounds' ratios, with the lowest and the
# highest round. Also the run's peak memory from the system's accounting
# (wait4), beside the file's size.
#
#   bench/large_menu_bench.sh [BUILD_DIR]
#
# BUILD_DIR (default build-bench) is configured with the benchmarks on and
# built if needed. The files live in a scratch folder that is removed at the
# end. BENCH_ROUNDS (default 9) sets the rounds, BENCH_MENUS the menus.
set -euo pipefail

source_dir="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${1:-build-bench}"
rounds="${BENCH_ROUNDS:-9}"
menus="${BENCH_MENUS:-100000}"

cmake -S "$source_dir" -B "$build_dir" -DKXCONFIG_BENCH=ON >/dev/null
cmake --build "$build_dir" --target kxconfig many_menus interleave -j"$(nproc)" >/dev/null
build_dir="$(cd "$build_dir" && pwd)"
kxconfig="$build_dir/kxconfig"

scratch="$(mktemp -d "${TMPDIR:-/tmp}/kxbench-XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
"$build_dir/bench/many_menus" "$menus" "$scratch/big.mnu"
cp "$scratch/big.mnu" "$scratch/original.mnu"
printf '\n\n\n\n\n\n\n\ny\n' >"$scratch/answers"
size="$(stat -c %s "$scratch/big.mnu")"
cat "$scratch/big.mnu" "$scratch/original.mnu" >/dev/null  # warm the page cache

cd "$scratch"
export KXCONFIG_DISPLAY=none
table="$("$build_dir/bench/interleave" -r "$rounds" \
  -- cp+fsync - cp original.mnu copy.mnu "&&" sync copy.mnu . \
  -- kxconfig answers "$kxconfig" big.mnu)"
cmp -s big.mnu original.mnu || { echo "the saved file differs from the original" >&2; exit 1; }

echo "machine: $(nproc) cores, $(uname -sr), $(date -u +%Y-%m-%d)"
echo "menu file: $menus menus, $size bytes; $rounds rounds; ratio: the command's time over cp+fsync's"
echo "$table"
awk -v size="$size" '$1 == "kxconfig" {
  gsub(/[\[\],]/, "", $4); gsub(/[\[\],]/, "", $5)
  printf "load and save: median ratio %.2f [%.2f, %.2f] to cp + fsync (aim: at most 2)\n", $3, $4, $5
  printf "peak memory: %.1f MiB for a %.1f MiB file; ratio %.2f (aim: at most 2)\n", $6 / 1024, size / 1048576, $6 * 1024 / size
}' <<<"$table"
