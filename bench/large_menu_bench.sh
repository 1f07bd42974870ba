#!/usr/bin/env bash
# Large menu files: a file of 100,000 menus loaded and saved by a whole run of
# kxconfig (all answers empty, save confirmed), against `cp` of the same file
# followed by `sync` of the copy, in the same run. Reports the run's time and
# its peak memory from the system's accounting (wait4), beside the file's size.
#
#   bench/large_menu_bench.sh [BUILD_DIR]
#
# BUILD_DIR (default build-bench) is configured with the benchmarks on and
# built if needed. The files live in a scratch folder that is removed at the
# end. BENCH_RUNS (default 7) sets the runs per figure.
set -euo pipefail

source_dir="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${1:-build-bench}"
runs="${BENCH_RUNS:-7}"
menus="${BENCH_MENUS:-100000}"

cmake -S "$source_dir" -B "$build_dir" -DKXCONFIG_BENCH=ON >/dev/null
cmake --build "$build_dir" --target kxconfig many_menus peak_rss -j"$(nproc)" >/dev/null
build_dir="$(cd "$build_dir" && pwd)"
kxconfig="$build_dir/kxconfig"
peak_rss="$build_dir/bench/peak_rss"

scratch="$(mktemp -d "${TMPDIR:-/tmp}/kxbench-XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
"$build_dir/bench/many_menus" "$menus" "$scratch/big.mnu"
cp "$scratch/big.mnu" "$scratch/original.mnu"
printf '\n\n\n\n\n\n\n\ny\n' >"$scratch/answers"
size="$(stat -c %s "$scratch/big.mnu")"
cat "$scratch/big.mnu" >/dev/null  # warm the page cache

field() { sed -E "s/.*$1=([0-9.]+).*/\1/" <<<"$2"; }

cd "$scratch"
export KXCONFIG_DISPLAY=none
run_line="$("$peak_rss" "$runs" bash -c "exec '$kxconfig' big.mnu <answers")"
copy_line="$("$peak_rss" "$runs" bash -c "cp original.mnu copy.mnu && sync copy.mnu")"
cmp -s big.mnu original.mnu || { echo "the saved file differs from the original" >&2; exit 1; }

run_s="$(field median_s "$run_line")"
copy_s="$(field median_s "$copy_line")"
peak_kib="$(field peak_rss_kib "$run_line")"
echo "machine: $(nproc) cores, $(uname -sr), $(date -u +%Y-%m-%d)"
echo "menu file: $menus menus, $size bytes"
awk -v run="$run_s" -v copy="$copy_s" -v peak="$peak_kib" -v size="$size" 'BEGIN {
  printf "load and save: median %.3f s; cp + sync: median %.3f s; ratio %.2f (aim: at most 2)\n", run, copy, run / copy
  printf "peak memory: %.1f MiB for a %.1f MiB file; ratio %.2f (aim: at most 2)\n", peak / 1024, size / 1048576, peak * 1024 / size
}'
