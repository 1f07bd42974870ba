#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (in build-fuzz) and runs each of them
# for SECONDS (default 60), all at once, starting from the checked-in corpus
# (and fuzz/<target>.dict, a dictionary, where there is one). New inputs go
# to a scratch corpus, so the checked-in one never changes. A crash leaves
# its input under fuzz/crashes/ and fails the run; add such an input to
# fuzz/finds/<target>/ once it is fixed, where a test replays it.
# FUZZ_JOBS=N runs N processes of each target side by side (libFuzzer's
# -jobs and -workers), each for SECONDS; the inputs run are their sum.
#
#   bash fuzz/run.sh [SECONDS] [TARGET...]
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in "$top"/fuzz/*_fuzz.cpp; do
    name="$(basename "$source" _fuzz.cpp)"
    targets+=("$name")
  done
fi

CXX=clang++ cmake -S "$top" -B "$top/build-fuzz" -DKXCONFIG_FUZZ=ON -DKXCONFIG_TESTS=OFF >/dev/null
cmake --build "$top/build-fuzz" -j"$(nproc)" >/dev/null

scratch="$(mktemp -d "${TMPDIR:-/tmp}/kxfuzz-run-XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$top/fuzz/crashes"
pids=()
jobs="${FUZZ_JOBS:-1}"
for name in "${targets[@]}"; do
  mkdir -p "$scratch/$name" "$scratch/$name.work"
  options=(-max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1
           -artifact_prefix="$top/fuzz/crashes/$name-")
  [ -f "$top/fuzz/$name.dict" ] && options+=(-dict="$top/fuzz/$name.dict")
  [ "$jobs" -gt 1 ] && options+=(-jobs="$jobs" -workers="$jobs")
  # With -jobs, each process logs to fuzz-N.log in the working folder.
  (cd "$scratch/$name.work" && "$top/build-fuzz/fuzz/fuzz_$name" "${options[@]}" \
     "$scratch/$name" "$top/fuzz/corpus/$name" "$top/fuzz/finds/$name" >"$scratch/$name.log" 2>&1) &
  pids+=($!)
done
failed=0
for i in "${!targets[@]}"; do
  name="${targets[$i]}"
  status=0
  wait "${pids[$i]}" || status=$?
  # The processes' logs exist only once they have started: looked for now.
  logs=("$scratch/$name.log")
  [ "$jobs" -gt 1 ] && logs=("$scratch/$name.log" "$scratch/$name.work"/fuzz-*.log)
  if [ "$status" -eq 0 ] && ! grep -qE '^==[0-9]+==ERROR|^SUMMARY: |deadly signal' "${logs[@]}"; then
    # With -jobs the first log is the parent's, which runs no inputs.
    echo "fuzz_$name: $(cat "${logs[@]}" | awk '/^stat::number_of_executed_units/ {n += $2} END {print n + 0}') inputs, no crash"
  else
    failed=1
    echo "fuzz_$name FAILED:"
    tail -40 "${logs[@]}"
  fi
done
exit "$failed"
