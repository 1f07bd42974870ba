#!/usr/bin/env bash
# The example setup (examples/dos) configured inside disk images: a 1.44 MB
# floppy (FAT12), a 32 MiB FAT16 image and a 2 GiB sparse FAT32 image. For
# each image it reports the bytes that one run reads from and writes to the
# image (kxconfig --verbose counts them), and times the run beside the route
# that mtools offers: mcopy the menu file and the resident program out to a
# folder, kxconfig on that folder, mcopy both back. Round by round, in an
# order that rotates (bench/interleave), each route runs the same answers;
# the mtools route's time over the image run's is the median of the rounds'
# ratios, with the lowest and the highest round: 2 or more meets the aim of
# taking at most half the time. Both routes end with the same two files.
#
#   bench/image_bench.sh [BUILD_DIR]
#
# Two more images are full: a 2 GiB FAT16 image and a 4 GiB FAT32 image,
# each holding 1,000 small files in 40 folders and a filler file that leaves
# about 1 MiB free, which shows what the check before a write costs (it
# reads the whole first FAT and every directory). They take 6 GiB of disk
# while the script runs; BENCH_FULL=0 leaves them out.
#
# BUILD_DIR (default build-bench) is configured with the benchmarks on and
# built if needed. The images live in a scratch folder under $TMPDIR (or
# /tmp) that is removed at the end; the 2 GiB FAT32 image is sparse (a few
# MiB on the disk). BENCH_ROUNDS sets the rounds (default 15), BENCH_LOOPS
# the runs of each route a round (default 5). BENCH_OTHER=PROGRAM adds
# PROGRAM's run on each image to the same rounds and its bytes to the
# counts (another build of kxconfig, for a before and after). Needs
# dosfstools and mtools.
set -euo pipefail

source_dir="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${1:-build-bench}"
rounds="${BENCH_ROUNDS:-15}"
loops="${BENCH_LOOPS:-5}"
export PATH="$PATH:/usr/sbin:/sbin" MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null

cmake -S "$source_dir" -B "$build_dir" -DKXCONFIG_BENCH=ON >/dev/null
cmake --build "$build_dir" --target kxconfig interleave -j"$(nproc)" >/dev/null
build_dir="$(cd "$build_dir" && pwd)"
kxconfig="$build_dir/kxconfig"
interleave="$build_dir/bench/interleave"

scratch="$(mktemp -d "${TMPDIR:-/tmp}/kxbench-image-XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
printf '31\n112\n14\n30\n3\n5\ny\ny\ny\n' >"$scratch/answers"

echo "making the images in a scratch folder..."
mkfs.fat -C "$scratch/floppy.img" 1440 >/dev/null
mkfs.fat -F 16 -C "$scratch/fat16.img" 32768 >/dev/null
truncate -s 2G "$scratch/fat32.img"
mkfs.fat -F 32 "$scratch/fat32.img" >/dev/null
images=(floppy fat16 fat32)
for image in "${images[@]}"; do
  (cd "$source_dir/examples/dos" && mcopy -s -i "$scratch/$image.img" ./* ::/)
done

# The full images: the example setup, many small files in folders, then a
# filler up to about 1 MiB short of the free space.
fill_up() {
  local img="$1" tree="$scratch/tree"
  rm -rf "$tree"
  for folder in $(seq -w 1 40); do
    mkdir -p "$tree/DIR$folder"
    for file in $(seq -w 1 25); do head -c $(( (10#$folder * 25 + 10#$file) * 37 % 20000 + 100 )) /dev/urandom >"$tree/DIR$folder/F$file.DAT"; done
  done
  (cd "$source_dir/examples/dos" && mcopy -s -i "$img" ./* ::/)
  (cd "$tree" && mcopy -s -i "$img" ./* ::/)
  local free
  free="$(mdir -i "$img" ::/ | awk '/bytes free/ {gsub(/[ ,]/, "", $0); sub(/bytesfree/, "", $0); print $0}')"
  truncate -s $(( free - 1024 * 1024 )) "$scratch/filler"
  mcopy -i "$img" "$scratch/filler" ::/FILLER.BIN
  rm -f "$scratch/filler"
}
if [ "${BENCH_FULL:-1}" != 0 ]; then
  echo "making the full images (6 GiB)..."
  truncate -s 2G "$scratch/fat16full.img"
  mkfs.fat -F 16 "$scratch/fat16full.img" >/dev/null
  fill_up "$scratch/fat16full.img"
  truncate -s 4G "$scratch/fat32full.img"
  mkfs.fat -F 32 "$scratch/fat32full.img" >/dev/null
  fill_up "$scratch/fat32full.img"
  images+=(fat16full fat32full)
fi
for image in "${images[@]}"; do mkdir -p "$scratch/$image-folder/MENU"; done

echo "machine: $(nproc) cores, $(uname -sr), $(date -u +%Y-%m-%d)"
echo
echo "bytes of the image that one run reads and writes (kxconfig --verbose):"
programs=("$kxconfig")
[ -n "${BENCH_OTHER:-}" ] && programs+=("$BENCH_OTHER")
for image in "${images[@]}"; do
  for program in "${programs[@]}"; do
    line="$(KXCONFIG_DRIVE_C="$scratch/$image.img" "$program" --verbose 'C:\MENU\KX.MNU' \
      <"$scratch/answers" 2>&1 >/dev/null | grep 'bytes read' || true)"
    shown=""
    [ "$program" != "$kxconfig" ] && shown=" (other)"
    printf '  %-9s %6s MiB image%s: %s\n' "$image" "$(($(stat -c %s "$scratch/$image.img") / 1024 / 1024))" \
      "$shown" "${line#*: image *: }"
  done
done

for image in "${images[@]}"; do
  img="$scratch/$image.img"
  folder="$scratch/$image-folder"
  other=()
  if [ -n "${BENCH_OTHER:-}" ]; then
    other=(-- other "$scratch/answers" env KXCONFIG_DRIVE_C="$img" "$BENCH_OTHER" 'C:\MENU\KX.MNU')
  fi
  echo
  echo "$image: $rounds rounds of $loops runs each; ratio: the route's time over the image run's"
  "$interleave" -r "$rounds" -n "$loops" \
    -- image "$scratch/answers" env KXCONFIG_DRIVE_C="$img" "$kxconfig" 'C:\MENU\KX.MNU' "${other[@]}" \
    -- mtools "$scratch/answers" \
      mcopy -n -o -i "$img" ::/MENU/KX.MNU "$folder/MENU/KX.MNU" \
      '&&' mcopy -n -o -i "$img" ::/MENU/KXRES.EXE "$folder/MENU/KXRES.EXE" \
      '&&' env KXCONFIG_DRIVE_C="$folder" "$kxconfig" 'C:\MENU\KX.MNU' \
      '&&' mcopy -o -i "$img" "$folder/MENU/KX.MNU" ::/MENU/KX.MNU \
      '&&' mcopy -o -i "$img" "$folder/MENU/KXRES.EXE" ::/MENU/KXRES.EXE
  # Both routes leave the same files (the answers are the same every run).
  mcopy -n -o -i "$img" ::/MENU/KX.MNU "$scratch/check.mnu"
  cmp -s "$scratch/check.mnu" "$folder/MENU/KX.MNU" || echo "  the two routes left different menu files!"
  fsck.fat -n "$img" >/dev/null || echo "  fsck.fat -n does not find $image clean!"
done
