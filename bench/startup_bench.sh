#!/usr/bin/env bash
# Whole runs on the bundled example beside the least a process costs: each
# round runs /bin/true, a headless kxconfig run with the save declined and
# one with the save confirmed (its three fsyncs counted), LOOPS times each,
# in an order that rotates from round to round. Reports each command's
# median time per run and its ratio to /bin/true as the median of the
# rounds' ratios, with the lowest and the highest round. Beside them the
# floor of the confirmed run's disk work alone (bench/save_floor.cpp: the new
# menu file written, synced and renamed, its folder synced, the block written
# in place and synced, in a process as small as kxconfig's), so that a
# confirmed ratio that moves with the disk can be told from one that grows,
# and bench/empty, a statically linked program that only returns: the least
# any process costs, which /bin/true (linked against the shared C library)
# lies above.
#
#   bench/startup_bench.sh [BUILD_DIR]
#
# BUILD_DIR (default build-bench) is configured with the benchmarks on and
# built if needed (a release build: kxconfig is linked statically unless
# KXCONFIG_STATIC is off there). BENCH_ROUNDS (default 21) and BENCH_LOOPS
# (default 200) set the rounds and the runs of each command in a round.
# BENCH_OTHER=PROGRAM adds PROGRAM's declined and confirmed runs to the same
# rounds (another build of kxconfig: an earlier tree, or one configured with
# -DKXCONFIG_STATIC=OFF), for a before and after. The scratch folder lies
# under $TMPDIR (or /tmp) and is removed at the end.
set -euo pipefail

source_dir="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${1:-build-bench}"
rounds="${BENCH_ROUNDS:-21}"
loops="${BENCH_LOOPS:-200}"

cmake -S "$source_dir" -B "$build_dir" -DKXCONFIG_BENCH=ON >/dev/null
cmake --build "$build_dir" --target kxconfig interleave save_floor empty -j"$(nproc)" >/dev/null
build_dir="$(cd "$build_dir" && pwd)"
kxconfig="$build_dir/kxconfig"

scratch="$(mktemp -d "${TMPDIR:-/tmp}/kxbench-XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
cp "$source_dir/examples/kx.mnu" "$source_dir/examples/kxres.exe" "$scratch/"
printf '\n\n\n\n\n\n\n\nn\n' >"$scratch/declined"
printf '\n\n\n\n\n\n\n\ny\n' >"$scratch/confirmed"
# A confirmed save with empty answers writes the same bytes every time, so
# every run starts from the same files.

cd "$scratch"
linking="statically linked"
ldd "$kxconfig" >/dev/null 2>&1 && linking="dynamically linked"
echo "machine: $(nproc) cores, $(uname -sr), $(date -u +%Y-%m-%d); kxconfig $linking"
echo "$rounds rounds of $loops runs each; ratios to /bin/true (aims: declined at most 1.5, confirmed at most 3)"
other=()
if [ -n "${BENCH_OTHER:-}" ]; then
  other=(-- other_declined declined "$BENCH_OTHER" kx.mnu -- other_confirmed confirmed "$BENCH_OTHER" kx.mnu)
fi
KXCONFIG_DISPLAY=none "$build_dir/bench/interleave" -r "$rounds" -n "$loops" \
  -- true - /bin/true \
  -- declined declined "$kxconfig" kx.mnu \
  -- confirmed confirmed "$kxconfig" kx.mnu \
  -- save_floor - "$build_dir/bench/save_floor" kx.mnu kxres.exe \
  -- empty - "$build_dir/bench/empty" \
  "${other[@]}"
cmp -s kx.mnu "$source_dir/examples/kx.mnu" || { echo "the saved menu file differs from the example" >&2; exit 1; }
