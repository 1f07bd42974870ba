#!/usr/bin/env bash
# The README's disk-image workflow: examples/make_image.sh builds a hard-disk
# image and a floppy image of the example setup, kxconfig configures it in
# place through KXCONFIG_DRIVE_C, and mtools reads back the same two files as
# the same run on a folder leaves; fsck.fat finds the volumes clean.
# Arguments: the kxconfig binary, the source folder, the build folder.
set -euo pipefail
kxconfig=$1
source_dir=$2
export PATH="$PATH:/usr/sbin:/sbin" MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null
for tool in mkfs.fat fsck.fat mcopy; do
  command -v "$tool" >/dev/null || { echo "$tool missing: skipped"; exit 77; }
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
answers=$'31\n112\n14\n30\n3\n5\ny\ny\ny\n'

cp -r "$source_dir/examples/dos" "$scratch/folder"
KXCONFIG_DRIVE_C="$scratch/folder" "$kxconfig" 'C:\MENU\KX.MNU' <<<"$answers" >"$scratch/folder.out"

status=0
for form in hard-disk floppy; do
  image="$scratch/$form.img"
  option=""
  [ "$form" = floppy ] && option=--floppy
  bash "$source_dir/examples/make_image.sh" $option "$image" >/dev/null
  at=""
  [ "$form" = hard-disk ] && at="@@1M"
  KXCONFIG_DRIVE_C="$image" "$kxconfig" 'C:\MENU\KX.MNU' <<<"$answers" >"$scratch/$form.out"
  if ! cmp -s "$scratch/$form.out" "$scratch/folder.out"; then
    echo "$form: the output differs from the run on a folder" >&2
    status=1
  fi
  for file in KX.MNU KXRES.EXE; do
    host=$file
    [ "$file" = KXRES.EXE ] && host=kxres.exe
    mcopy -n -o -i "$image$at" "::/MENU/$file" "$scratch/back"
    if ! cmp -s "$scratch/back" "$scratch/folder/MENU/$host"; then
      echo "$form: MENU/$file differs from the run on a folder" >&2
      status=1
    fi
  done
  volume="$image"
  if [ "$form" = hard-disk ]; then
    volume="$scratch/partition"
    dd if="$image" of="$volume" bs=1M skip=1 status=none
  fi
  if ! fsck.fat -n "$volume" >"$scratch/fsck" 2>&1; then
    echo "$form: fsck.fat -n reports:" >&2
    cat "$scratch/fsck" >&2
    status=1
  fi
done
exit $status
