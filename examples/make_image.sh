#!/usr/bin/env bash
# Builds a disk image that holds the example DOS setup (examples/dos), for
# trying kxconfig on an image the way an emulator keeps its drive C:
#
#   examples/make_image.sh [--floppy] [--] IMAGE
#   examples/make_image.sh --help
#
# Without --floppy: a 32 MiB hard-disk image, an MBR whose partition 1
# (type 06h, FAT16) starts at 1 MiB and fills the rest. With --floppy: a
# 1.44 MB floppy image (FAT12, no partition table). The image is built in a
# new file beside IMAGE and renamed over it once complete: an existing
# regular file of that name is replaced, anything else there (a folder, a
# device) is refused, and nothing but IMAGE itself is ever replaced or
# removed. IMAGE's folder must exist. Needs mkfs.fat (dosfstools) and mcopy
# (mtools).
set -euo pipefail
export PATH="$PATH:/usr/sbin:/sbin" MTOOLS_SKIP_CHECK=1

me=${0##*/}
usage() {
  echo "usage: $me [--floppy] [--] IMAGE"
  echo "Builds IMAGE, a disk image holding the example DOS setup: a 32 MiB hard disk"
  echo "(FAT16 in partition 1), or with --floppy a 1.44 MB floppy (FAT12)."
}
fail() {
  echo "$me: $*" >&2
  exit 1
}

floppy=0
names=()
while [ $# -gt 0 ]; do
  case $1 in
    -h | --help) usage; exit 0 ;;
    --floppy) floppy=1 ;;
    --) shift; names+=("$@"); break ;;
    -*) echo "$me: unknown option '$1'" >&2; usage >&2; exit 2 ;;
    *) names+=("$1") ;;
  esac
  shift
done
if [ ${#names[@]} -ne 1 ]; then
  usage >&2
  exit 2
fi
name=${names[0]}

# The image's folder and its name in it, without dirname and basename (which
# would take a name that begins with '-' for an option).
case $name in
  */*) folder=${name%/*} base=${name##*/}; [ -n "$folder" ] || folder=/ ;;
  *) folder=. base=$name ;;
esac
[ -n "$base" ] && [ "$base" != . ] && [ "$base" != .. ] || fail "'$name' does not name a file"
[ -d "$folder" ] || fail "$folder: no such folder"
# mcopy runs inside the examples folder: the image's path is made absolute.
folder=$(cd -- "$folder" && pwd)
image="$folder/$base"
if [ -e "$image" ] || [ -L "$image" ]; then
  [ -f "$image" ] && [ ! -L "$image" ] || fail "$image exists and is not a regular file; it is left as it is"
fi
examples="$(cd -- "$(dirname -- "$0")" && pwd)/dos"

# Built beside the image under a name of this run's own, then renamed over
# it; removed on any failure.
new=$(mktemp "$folder/.$base.XXXXXX")
volume=""
trap 'rm -f -- "$new" ${volume:+"$volume"}' EXIT
# The permissions a new file gets (mktemp makes it private).
chmod -- "$(printf '%o' $((0666 & ~0$(umask))))" "$new"

if [ "$floppy" = 1 ]; then
  truncate -s 1440K -- "$new"
  mkfs.fat "$new" >/dev/null
  (cd -- "$examples" && mcopy -s -i "$new" ./* ::/)
  mv -fT -- "$new" "$image"
  echo "$image: a 1.44 MB floppy image with the example setup"
  exit 0
fi

start=2048          # the partition's first sector: 1 MiB
sectors=63488       # 31 MiB of 512-byte sectors
volume=$(mktemp "$folder/.$base.volume.XXXXXX")
truncate -s $((sectors * 512)) -- "$volume"
mkfs.fat -F 16 -h "$start" "$volume" >/dev/null
(cd -- "$examples" && mcopy -s -i "$volume" ./* ::/)

# The MBR: no boot code, one active partition entry, the boot signature.
le32() { printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255)); }
{
  head -c 446 /dev/zero
  # status, first CHS (unused: LBA only), type 06h, last CHS, first sector, count
  printf "\\x80\\xfe\\xff\\xff\\x06\\xfe\\xff\\xff$(le32 "$start")$(le32 "$sectors")"
  head -c 48 /dev/zero
  printf '\x55\xaa'
} >"$new"
dd if="$volume" of="$new" bs=512 seek="$start" conv=sparse,notrunc status=none
mv -fT -- "$new" "$image"
echo "$image: a 32 MiB hard-disk image, the example setup in partition 1 (FAT16, from 1 MiB)"
