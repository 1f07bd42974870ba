#!/usr/bin/env bash
# Whole-process figures of the patcher on files read from a warm page cache:
# 1 MiB and 1 GiB of random bytes with the signature at the very end, and
# 1 GiB of the signature's first four characters repeated with the whole
# signature only at the end. Each file is timed with the patcher, with
# `dd bs=4096` (which reads the same way) and with `cat`, in the same run;
# the patcher's peak memory comes from the system's accounting (wait4).
#
#   bench/patcher_bench.sh [BUILD_DIR]
#
# BUILD_DIR (default build-bench) is configured with the benchmarks on and
# built if needed. The generated files live in a scratch folder under
# $TMPDIR (or /tmp) that is removed at the end; about 2.1 GiB must be free.
# BENCH_RUNS_SMALL and BENCH_RUNS_LARGE set the runs per figure (best taken).
set -euo pipefail

source_dir="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${1:-build-bench}"
runs_small="${BENCH_RUNS_SMALL:-50}"
runs_large="${BENCH_RUNS_LARGE:-7}"

cmake -S "$source_dir" -B "$build_dir" -DKXCONFIG_BENCH=ON >/dev/null
cmake --build "$build_dir" --target patch_file peak_rss scan_bench -j"$(nproc)" >/dev/null
patch_file="$build_dir/bench/patch_file"
peak_rss="$build_dir/bench/peak_rss"

scratch="$(mktemp -d "${TMPDIR:-/tmp}/kxbench-XXXXXX")"
trap 'rm -rf "$scratch"' EXIT

signature() { printf 'Qov10\0'; }

echo "generating files in a scratch folder..."
{ head -c $((1024 * 1024 - 6)) /dev/urandom; signature; } >"$scratch/random-1MiB"
{ head -c $((1024 * 1024 * 1024 - 6)) /dev/urandom; signature; } >"$scratch/random-1GiB"
{ yes Qov1 | tr -d '\n' | head -c $((1024 * 1024 * 1024 - 6)) || true; signature; } >"$scratch/prefix-1GiB"

# Prints "MB/s median-peak-KiB max-peak-KiB" for one command: the rate of
# its fastest run, and its peak memory over the runs.
measure() {
  local runs="$1" size="$2"
  shift 2
  local line best peak max
  line="$("$peak_rss" "$runs" "$@")"
  best="$(sed -E 's/.*best_s=([0-9.]+).*/\1/' <<<"$line")"
  peak="$(sed -E 's/.*peak_rss_kib=([0-9]+).*/\1/' <<<"$line")"
  max="$(sed -E 's/.*max_rss_kib=([0-9]+).*/\1/' <<<"$line")"
  awk -v size="$size" -v t="$best" 'BEGIN { printf "%.0f", size / t / 1e6 }'
  echo " $peak $max"
}

echo "machine: $(nproc) cores, $(uname -sr), $(date -u +%Y-%m-%d)"
echo "rates from the fastest run; peak memory (KiB): median over the runs, largest in brackets"
printf '%-12s %10s %10s %10s %9s %16s %16s\n' file patch_MB/s dd_MB/s cat_MB/s patch/dd patch_peak dd_peak
for name in random-1MiB random-1GiB prefix-1GiB; do
  file="$scratch/$name"
  size="$(stat -c %s "$file")"
  runs="$runs_large"
  [ "$size" -lt $((64 * 1024 * 1024)) ] && runs="$runs_small"
  cat "$file" >/dev/null  # warm the page cache
  # The first patch grows the file by the rest of the block; later runs find
  # the same signature and write the same bytes.
  "$patch_file" "$file"
  size="$(stat -c %s "$file")"
  read -r patch_rate patch_peak patch_max <<<"$(measure "$runs" "$size" "$patch_file" "$file")"
  read -r dd_rate dd_peak dd_max <<<"$(measure "$runs" "$size" dd if="$file" of=/dev/null bs=4096)"
  read -r cat_rate _ _ <<<"$(measure "$runs" "$size" cat "$file")"
  ratio="$(awk -v a="$patch_rate" -v b="$dd_rate" 'BEGIN { printf "%.0f%%", 100 * a / b }')"
  printf '%-12s %10s %10s %10s %9s %16s %16s\n' "$name" "$patch_rate" "$dd_rate" "$cat_rate" "$ratio" \
    "$patch_peak ($patch_max)" "$dd_peak ($dd_max)"
done

echo
echo "the scan alone, in memory (Google Benchmark):"
"$build_dir/bench/scan_bench" --benchmark_min_time=0.2 2>/dev/null | grep -E '^BM_'
