#!/bin/bash
# The folders' layering: which folder's code may include which folder's
# headers. Lower folders know nothing of the ones above them: text/ and os/
# stand alone, the FAT code and the drives know no menus, the menu file knows
# no resident program, the reports write nothing of the dialogue's, and only
# config/ (the run) sees everything. The PC side (mirror/, pc/, screen/)
# knows nothing of files but os/ and text/.
#
# $2: the source tree.
set -u
src="$2"

declare -A allowed=(
  [text]=""
  [os]="text"
  [fat]="os text"
  [drive]="fat os text"
  [menu]="drive fat os text"
  [resident]="drive fat os text"
  [report]="resident menu drive fat os text"
  [mirror]="os text"
  [pc]="mirror os text"
  [screen]="pc os text"
  [config]="report resident menu drive fat os text screen pc mirror"
)

# Prints every include of a project header that a folder's files may not
# make, as FILE: FOLDER/HEADER; the status is 1 when there is one.
check_tree() {
  local root="$1" folder file target bad=0
  for folder in "${!allowed[@]}"; do
    [ -d "$root/$folder" ] || continue
    while IFS= read -r line; do
      file="${line%%:*}"
      target="$(sed -E 's/.*#include "([a-z_]+)\/.*/\1/' <<<"$line")"
      [ "$target" = "$folder" ] && continue
      [ -n "${allowed[$target]+set}" ] || continue  # not one of the product's folders
      if ! grep -qw -- "$target" <<<"${allowed[$folder]}"; then
        echo "${file#"$root"/}: includes $target/ (${folder}/ may include: ${allowed[$folder]:-nothing})"
        bad=1
      fi
    done < <(grep -rHE '^[[:space:]]*#[[:space:]]*include "[a-z_]+/' "$root/$folder" --include='*.h' --include='*.cpp')
  done
  return $bad
}

# The check must catch a wrong include when there is one.
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/menu" "$scratch/text"
printf '#include "config/dialogue.h"\n' >"$scratch/menu/bad.cpp"
printf '#include "os/messages.h"\n' >"$scratch/text/bad.h"
found="$(check_tree "$scratch")" && { echo "the check let a wrong include pass"; exit 1; }
grep -q 'menu/bad.cpp: includes config/' <<<"$found" && grep -q 'text/bad.h: includes os/' <<<"$found" ||
  { echo "the check missed a wrong include:"; echo "$found"; exit 1; }

if ! found="$(check_tree "$src")"; then
  echo "includes across the layering:"
  echo "$found"
  exit 1
fi
for folder in "${!allowed[@]}"; do
  [ -d "$src/$folder" ] || { echo "no folder $folder/ in the source tree"; exit 1; }
done
echo "layering holds"
