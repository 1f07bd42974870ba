#!/usr/bin/env bash
# The README's disk-image workflow: examples/make_image.sh builds a hard-disk
# image and a floppy image of the example setup, kxconfig configures it in
# place through KXCONFIG_DRIVE_C, and mtools reads back the same two files as
# the same run on a folder leaves; fsck.fat finds the volumes clean. And the
# script's own command line: its usage, refused words and names, and that
# it touches nothing but the image's own name.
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

# The script itself, as a user may call it wrongly: --help and -h print the
# usage; another word beginning with '-' is refused; a folder that does not
# exist is an error; nothing beside the image's own name is removed or left.
make_image="$source_dir/examples/make_image.sh"
calls="$scratch/calls"
mkdir "$calls"
check() {  # what, expected status, then the command's arguments
  local what=$1 expected=$2
  shift 2
  local got=0
  (cd "$calls" && bash "$make_image" "$@") >"$scratch/call.out" 2>"$scratch/call.err" || got=$?
  if [ "$got" != "$expected" ]; then
    echo "make_image.sh $*: $what: status $got, not $expected" >&2
    cat "$scratch/call.err" >&2
    status=1
  fi
}
listing() { (cd "$calls" && LC_ALL=C ls -A); }
for word in --help -h; do
  check "$word" 0 "$word"
  grep -q '^usage: make_image.sh \[--floppy\] \[--\] IMAGE$' "$scratch/call.out" ||
    { echo "make_image.sh $word: no usage on standard output" >&2; status=1; }
done
check "an unknown option" 2 --sparse x.img
check "an option as the image" 2 --floppy -x.img
check "a folder that does not exist" 1 --floppy no-such-folder/x.img
grep -q 'no-such-folder: no such folder' "$scratch/call.err" ||
  { echo "make_image.sh: a missing folder is not named" >&2; status=1; }
[ -z "$(listing)" ] || { echo "make_image.sh: refused calls left: $(listing)" >&2; status=1; }
# A folder under the image's name is refused and left; files whose names
# begin with the image's stay; an image name that begins with '-' is made
# after '--'.
mkdir "$calls/folder.img"
echo kept >"$calls/keep.img.volume"
check "a folder as the image" 1 --floppy folder.img
check "an image beside files named after it" 0 keep.img
check "a name beginning with '-' after --" 0 --floppy -- -dash.img
expected=$'-dash.img\nfolder.img\nkeep.img\nkeep.img.volume'
if [ "$(listing)" != "$expected" ]; then
  echo "make_image.sh: the folder holds, not the images alone: $(listing)" >&2
  status=1
fi
[ "$(cat "$calls/keep.img.volume")" = kept ] || { echo "make_image.sh: keep.img.volume was changed" >&2; status=1; }
[ -d "$calls/folder.img" ] || { echo "make_image.sh: the folder under the image's name is gone" >&2; status=1; }
fsck.fat -n "$calls/-dash.img" >/dev/null 2>&1 || { echo "make_image.sh: -dash.img is not a clean volume" >&2; status=1; }
exit $status
