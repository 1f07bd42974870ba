#!/bin/bash
# The README's quick start command, as it stands, configures and patches the example
# DOS drive folder. The build part of the command is the build under test, so
# the command runs from its first step after the build, in a scratch folder
# where build/ and examples/ are the real ones.
set -u
source_dir=$2
build_dir=$3
scratch=$(mktemp -d) || exit 1
trap 'rm -rf "$scratch"' EXIT

command=$(awk '/^## Quick start/ { on = 1 } on && /^```sh/ { getline; print; exit }' "$source_dir/README.md")
[ -n "$command" ] || { echo "no command under Quick start in README.md"; exit 1; }
run_part=${command#*cmake --build build -j --target kxconfig && }
[ "$run_part" != "$command" ] || { echo "the command does not start by building the program alone: $command"; exit 1; }
case $run_part in *examples/dos*KXCONFIG_DRIVE_C*) ;; *) echo "the command does not run the DOS example: $command"; exit 1 ;; esac

ln -s "$source_dir/examples" "$scratch/examples"
ln -s "$build_dir" "$scratch/build"
before=$(cksum <"$source_dir/examples/dos/MENU/kxres.exe")
output=$(cd "$scratch" && printf '\n\n\n\n7\n3\nn\ny\ny\n' | bash -c "$run_part" 2>&1)
status=$?
[ $status -eq 0 ] || { echo "the command ended with status $status: $output"; exit 1; }
case $output in *"Saved."$'\n'"Configured."*) ;; *) echo "no Saved./Configured. in: $output"; exit 1 ;; esac

# The copy's block holds the answers and the menu file's DOS name; the
# checked-in example is untouched.
resident=$scratch/scratch/MENU/kxres.exe
offset=$(grep -obaP 'Qov10\x00' "$resident" | head -1 | cut -d: -f1)
[ -n "$offset" ] || { echo "no block in the patched copy"; exit 1; }
menu_path=$(dd if="$resident" bs=1 skip=$((offset + 28)) count=14 2>/dev/null)
[ "$menu_path" = 'C:\MENU\KX.MNU' ] || { echo "menu_path is '$menu_path'"; exit 1; }
options=$(dd if="$resident" bs=1 skip=$((offset + 93)) count=4 2>/dev/null | od -An -tx1 | tr -d ' \n')
[ "$options" = 00070301 ] || { echo "options bytes are $options"; exit 1; }
[ "$(cksum <"$source_dir/examples/dos/MENU/kxres.exe")" = "$before" ] || { echo "the checked-in example changed"; exit 1; }
exit 0
