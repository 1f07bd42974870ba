#!/usr/bin/env bash
# Whole-process figures of the patcher on files read from a warm page cache:
# 1 MiB and 1 GiB of random bytes with the signature at the very end, and
# 1 GiB of the signature's first four characters repeated with the whole
# signature only at the end. For each file, round by round in an order that
# rotates, it times the patcher beside `dd bs=4096` (which reads the same
# way, and writes what it reads), the bare loop of 4096-byte reads into one
# buffer (the ceiling of any patcher that reads through one 4096-byte
# buffer: bench/read_loop.cpp) and `cat`. Each command's time over the
# patcher's is the median of the rounds' ratios, with the lowest and the
# highest round: above 1, the patcher is the faster. Each patch run also
# writes the block and syncs it, as a save does. Peak memory comes from the
# system's accounting (wait4).
#
#   bench/patcher_bench.sh [BUILD_DIR]
#
# BUILD_DIR (default build-bench) is configured with the benchmarks on and
# built if needed. The generated files live in a scratch folder under
# $TMPDIR (or /tmp) that is removed at the end; about 2.1 GiB must be free.
# BENCH_ROUNDS_SMALL and BENCH_ROUNDS_LARGE set the rounds per file (default
# 15 for 1 MiB, each command run 50 times a round, and 7 for 1 GiB, once).
set -euo pipefail

source_dir="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${1:-build-bench}"
rounds_small="${BENCH_ROUNDS_SMALL:-15}"
rounds_large="${BENCH_ROUNDS_LARGE:-7}"

cmake -S "$source_dir" -B "$build_dir" -DKXCONFIG_BENCH=ON >/dev/null
cmake --build "$build_dir" --target patch_file read_loop interleave scan_bench fixture_file -j"$(nproc)" >/dev/null
build_dir="$(cd "$build_dir" && pwd)"
patch_file="$build_dir/bench/patch_file"
read_loop="$build_dir/bench/read_loop"
interleave="$build_dir/bench/interleave"

scratch="$(mktemp -d "${TMPDIR:-/tmp}/kxbench-XXXXXX")"
trap 'rm -rf "$scratch"' EXIT

signature() { "$build_dir/tests/support/fixture_file" signature; }

echo "generating files in a scratch folder..."
{ head -c $((1024 * 1024 - 6)) /dev/urandom; signature; } >"$scratch/random-1MiB"
{ head -c $((1024 * 1024 * 1024 - 6)) /dev/urandom; signature; } >"$scratch/random-1GiB"
{ yes Qov1 | tr -d '\n' | head -c $((1024 * 1024 * 1024 - 6)) || true; signature; } >"$scratch/prefix-1GiB"

echo "machine: $(nproc) cores, $(uname -sr), $(date -u +%Y-%m-%d)"
for name in random-1MiB random-1GiB prefix-1GiB; do
  file="$scratch/$name"
  # The first patch grows the file by the rest of the block; later runs find
  # the same signature and write the same bytes.
  "$patch_file" "$file"
  size="$(stat -c %s "$file")"
  rounds="$rounds_large" loops=1
  if [ "$size" -lt $((64 * 1024 * 1024)) ]; then rounds="$rounds_small" loops=50; fi
  cat "$file" >/dev/null  # warm the page cache
  echo
  echo "$name: $rounds rounds of $loops runs each; ratio: the command's time over the patcher's"
  "$interleave" -r "$rounds" -n "$loops" -B "$size" \
    -- patcher - "$patch_file" "$file" \
    -- dd_bs=4096 - dd if="$file" of=/dev/null bs=4096 \
    -- read_loop - "$read_loop" "$file" \
    -- cat - cat "$file"
done

echo
echo "the scan alone, in memory, and 4096-byte reads into a buffer on a page and off it"
echo "(Google Benchmark, repetitions interleaved at random, medians):"
"$build_dir/bench/scan_bench" --benchmark_min_time=0.1 --benchmark_repetitions=9 \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true 2>/dev/null |
  grep -E '^BM_.*_median' | sort
