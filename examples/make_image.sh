#!/usr/bin/env bash
# Builds a disk image that holds the example DOS setup (examples/dos), for
# trying kxconfig on an image the way an emulator keeps its drive C:
#
#   examples/make_image.sh [--floppy] IMAGE
#
# Without --floppy: a 32 MiB hard-disk image, an MBR whose partition 1
# (type 06h, FAT16) starts at 1 MiB and fills the rest. With --floppy: a
# 1.44 MB floppy image (FAT12, no partition table). The image is made anew
# (an existing file of that name is replaced). Needs mkfs.fat (dosfstools)
# and mcopy (mtools).
set -euo pipefail
export PATH="$PATH:/usr/sbin:/sbin" MTOOLS_SKIP_CHECK=1

floppy=0
if [ "${1:-}" = "--floppy" ]; then
  floppy=1
  shift
fi
if [ $# -ne 1 ]; then
  echo "usage: $0 [--floppy] IMAGE" >&2
  exit 2
fi
# mcopy runs inside the examples folder: the image's path is made absolute.
image="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
examples="$(cd "$(dirname "$0")" && pwd)/dos"

rm -f "$image"
if [ "$floppy" = 1 ]; then
  mkfs.fat -C "$image" 1440 >/dev/null
  (cd "$examples" && mcopy -s -i "$image" ./* ::/)
  echo "$image: a 1.44 MB floppy image with the example setup"
  exit 0
fi

start=2048          # the partition's first sector: 1 MiB
sectors=63488       # 31 MiB of 512-byte sectors
volume="$image.volume"
trap 'rm -f "$volume"' EXIT
rm -f "$volume"
mkfs.fat -F 16 -h "$start" -C "$volume" $((sectors / 2)) >/dev/null
(cd "$examples" && mcopy -s -i "$volume" ./* ::/)

# The MBR: no boot code, one active partition entry, the boot signature.
le32() { printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255)); }
{
  head -c 446 /dev/zero
  # status, first CHS (unused: LBA only), type 06h, last CHS, first sector, count
  printf "\\x80\\xfe\\xff\\xff\\x06\\xfe\\xff\\xff$(le32 "$start")$(le32 "$sectors")"
  head -c 48 /dev/zero
  printf '\x55\xaa'
} >"$image"
dd if="$volume" of="$image" bs=512 seek="$start" conv=sparse,notrunc status=none
echo "$image: a 32 MiB hard-disk image, the example setup in partition 1 (FAT16, from 1 MiB)"
