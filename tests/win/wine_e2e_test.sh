#!/usr/bin/env bash
# kxconfig.exe end to end under wine, every run through tests/win/wine_run.sh:
# the dialogue and the bytes it saves against the Linux build's on the same
# input, --show --json, --help, standard output that refuses its bytes (a
# closed pipe, a full device), a DOS drive folder named by a DOS path, a disk image
# (read back with mtools on the Linux side), a refused save, a second run
# kept out by the first one's lock, Ctrl-C at a question and the console's
# colors in tmux.
#
# $1: kxconfig.exe, $2: the source tree. The Linux build to compare with is
# KXCONFIG_LINUX_BINARY, else build/kxconfig in the source tree; without it
# the comparisons are skipped (and said so). WINEPREFIX: the wine folder to
# use; without it a scratch one is made here (slower). Exits 77 (skipped)
# without wine.
set -u
export LC_ALL=C
exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
src=$(cd "$2" && pwd)
run="$src/tests/win/wine_run.sh"
linux="${KXCONFIG_LINUX_BINARY:-$src/build/kxconfig}"
export MTOOLS_SKIP_CHECK=1 PATH="$PATH:/usr/sbin:/sbin"

if ! command -v wine >/dev/null 2>&1 && ! command -v wine64 >/dev/null 2>&1; then
  echo "skipped: wine is not installed"
  exit 77
fi
work=$(mktemp -d)
socket="kxconfig-wine-$$-${RANDOM}"
own_prefix=0
if [ -z "${WINEPREFIX:-}" ]; then
  export WINEPREFIX="$work/prefix"
  own_prefix=1
  mkdir -p "$WINEPREFIX"
  wineserver -p </dev/null >/dev/null 2>&1
  WINEDEBUG=-all wineboot </dev/null >/dev/null 2>&1
fi
cleanup() {
  tmux -L "$socket" kill-server >/dev/null 2>&1
  [ "$own_prefix" = 1 ] && wineserver -k >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
has_linux=0
if [ -x "$linux" ]; then has_linux=1; else echo "note: no Linux build at $linux: the comparisons are skipped"; fi

# The answers that change the background to 0 and the first damping
# factor to 3, then save.
printf '0\n\n\n\n3\n\n\n\ny\n' >"$work/answers"

# A fresh copy of the example DOS drive folder at $work/$1.
fresh_example() {
  rm -rf "${work:?}/$1"
  cp -r "$src/examples/dos" "$work/$1"
}

# No temporary file of a save is left in folder $1.
no_leftovers() {
  local left
  left=$(find "$1" -name '.*.kxconfig-*' | head -1)
  [ -z "$left" ] || fail "$2: a temporary file was left: $left"
}

# --- the dialogue and its bytes, in a DOS drive folder ----------------------
fresh_example win
(cd "$work/win" && KXCONFIG_DRIVE_C="$PWD" "$run" "$exe" MENU/KX.MNU <"$work/answers" >"$work/win.out" 2>"$work/win.err")
status=$?
[ "$status" = 0 ] || fail "the saved dialogue ended with status $status: $(cat "$work/win.err")"
cmp -s "$src/examples/dos/MENU/KX.MNU" "$work/win/MENU/KX.MNU" && fail "the save left the menu file as it was"
no_leftovers "$work/win" "the save"
if [ "$has_linux" = 1 ]; then
  fresh_example linux
  (cd "$work/linux" && KXCONFIG_DRIVE_C="$PWD" "$linux" MENU/KX.MNU <"$work/answers" >"$work/linux.out" 2>/dev/null)
  cmp -s "$work/linux.out" "$work/win.out" || fail "the dialogue's standard output differs from the Linux build's"
  diff -r "$work/linux" "$work/win" >/dev/null || fail "the saved files differ from the Linux build's"
fi

# Numbered backups of both files before the save, as on Linux: the copy
# takes the old file's security descriptor (which needs WRITE_DAC on it).
fresh_example backup
(cd "$work/backup" && KXCONFIG_DRIVE_C="$PWD" "$run" "$exe" --backup=numbered MENU/KX.MNU <"$work/answers" >"$work/backup.out" 2>"$work/backup.err")
status=$?
[ "$status" = 0 ] || fail "the save with backups ended with status $status: $(cat "$work/backup.err")"
cmp -s "$src/examples/dos/MENU/KX.MNU" "$work/backup/MENU/KX.MNU.~1~" || fail "the menu file's backup is not the old file"
cmp -s "$src/examples/dos/MENU/kxres.exe" "$work/backup/MENU/kxres.exe.~1~" || fail "the resident program's backup is not the old file"
no_leftovers "$work/backup" "the backups"
if [ "$has_linux" = 1 ]; then
  fresh_example backup.linux
  (cd "$work/backup.linux" && KXCONFIG_DRIVE_C="$PWD" "$linux" --backup=numbered MENU/KX.MNU <"$work/answers" >"$work/backup.linux.out" 2>/dev/null)
  cmp -s "$work/backup.linux.out" "$work/backup.out" || fail "the save with backups says other than the Linux build's"
  diff -r "$work/backup.linux" "$work/backup" >/dev/null || fail "the files after the backups differ from the Linux build's"
fi

# A DOS path on the command line that is no host path: found through the
# drive's folder, case as DOS has it.
fresh_example dospath
(cd "$work/dospath" && KXCONFIG_DRIVE_C="$PWD" "$run" "$exe" --show 'C:\menu\kx.mnu' >"$work/dospath.out" 2>&1)
status=$?
[ "$status" = 0 ] || fail "--show of the DOS path C:\\menu\\kx.mnu ended with status $status: $(cat "$work/dospath.out")"
grep -q 'Main Menu' "$work/dospath.out" || fail "--show of a DOS path shows no menu: $(head -3 "$work/dospath.out")"

# A drive whose folder is a volume's root (a drive letter of wine's own, K:,
# made for the folder): the walk keeps "K:/" whole, and the resident
# program gets the DOS name C:\MENU\KX.MNU, not C:MENU\KX.MNU.
fresh_example root
ln -sfn "$work/root" "$WINEPREFIX/dosdevices/k:"
(cd "$work" && KXCONFIG_DRIVE_C='K:\' "$run" "$exe" -v 'K:\MENU\KX.MNU' <"$work/answers" >"$work/root.out" 2>"$work/root.err")
status=$?
rm -f "$WINEPREFIX/dosdevices/k:"
[ "$status" = 0 ] || fail "the save on a drive at a volume's root ended with status $status: $(cat "$work/root.err")"
grep -qF 'the resident program gets C:\MENU\KX.MNU)' "$work/root.err" ||
  fail "a menu file at a volume's root has the wrong DOS name: $(head -1 "$work/root.err")"
diff -r "$work/win" "$work/root" >/dev/null || fail "the save on a drive at a volume's root differs from the DOS folder's"

# --- --show --json -------------------------------------------------------------
fresh_example json
(cd "$work/json" && KXCONFIG_DRIVE_C="$PWD" "$run" "$exe" --show --json MENU/KX.MNU >"$work/win.json" 2>&1)
status=$?
[ "$status" = 0 ] || fail "--show --json ended with status $status"
grep -q '"menu_file": "MENU/KX.MNU"' "$work/win.json" || fail "--show --json names no menu file: $(head -3 "$work/win.json")"
if [ "$has_linux" = 1 ]; then
  (cd "$work/json" && KXCONFIG_DRIVE_C="$PWD" "$linux" --show --json MENU/KX.MNU >"$work/linux.json" 2>&1)
  # The one difference a host makes: wine's drive letter for the Linux root.
  sed 's|"Z:/|"/|' "$work/win.json" | cmp -s - "$work/linux.json" ||
    fail "--show --json differs from the Linux build's: $(sed 's|"Z:/|"/|' "$work/win.json" | diff - "$work/linux.json" | head -5)"
fi

# --help and --version, formatted into standard output's writer (widths,
# precisions), as the Linux build writes them.
if [ "$has_linux" = 1 ]; then
  for option in --help --version; do
    "$run" "$exe" "$option" >"$work/option.win" 2>&1
    "$linux" "$option" >"$work/option.linux" 2>&1
    cmp -s "$work/option.win" "$work/option.linux" || fail "$option differs from the Linux build's"
  done
fi

# Standard output that refuses the bytes: a failed run, told on standard
# error with the reason Linux gives (a closed pipe; a full device, which
# wine hands on from /dev/full as a full disk).
KXCONFIG_DRIVE_C="$work/json" "$run" "$exe" --show "$work/json/MENU/KX.MNU" 2>"$work/pipe.err" | (exec 0<&-; sleep 1)
status=${PIPESTATUS[0]}
[ "$status" = 1 ] || fail "--show into a closed pipe ended with status $status, not 1"
[ "$(cat "$work/pipe.err")" = 'kxconfig: write error: Broken pipe' ] ||
  fail "--show into a closed pipe tells other than a broken pipe: $(cat "$work/pipe.err")"
if [ -w /dev/full ]; then
  KXCONFIG_DRIVE_C="$work/json" "$run" "$exe" --show "$work/json/MENU/KX.MNU" >/dev/full 2>"$work/full.err"
  status=$?
  [ "$status" = 1 ] || fail "--show onto a full device ended with status $status, not 1"
  [ "$(cat "$work/full.err")" = 'kxconfig: write error: No space left on device' ] ||
    fail "--show onto a full device tells other than a full device: $(cat "$work/full.err")"
else
  echo "note: no /dev/full: the run onto a full device is skipped"
fi

# --- a disk image, read back with mtools ----------------------------------------
if command -v mkfs.fat >/dev/null 2>&1 && command -v mcopy >/dev/null 2>&1; then
  bash "$src/examples/make_image.sh" --floppy "$work/win.img" >/dev/null
  cp "$work/win.img" "$work/linux.img"
  (cd "$work" && KXCONFIG_DRIVE_C=win.img "$run" "$exe" 'C:\MENU\KX.MNU' <"$work/answers" >"$work/img.out" 2>"$work/img.err")
  status=$?
  [ "$status" = 0 ] || fail "the save into an image ended with status $status: $(cat "$work/img.err")"
  mcopy -n -i "$work/win.img" ::MENU/KX.MNU "$work/img.mnu" 2>/dev/null || fail "mtools cannot read the menu file back"
  mcopy -n -i "$work/win.img" ::MENU/KXRES.EXE "$work/img.exe" 2>/dev/null || fail "mtools cannot read the resident program back"
  cmp -s "$work/img.mnu" "$work/win/MENU/KX.MNU" || fail "the image's menu file differs from the DOS folder's save"
  cmp -s "$work/img.exe" "$work/win/MENU/kxres.exe" || fail "the image's resident program differs from the DOS folder's save"
  fsck.fat -n "$work/win.img" >/dev/null 2>&1 || fail "fsck.fat finds the image damaged after the save"
  if [ "$has_linux" = 1 ]; then
    (cd "$work" && KXCONFIG_DRIVE_C=linux.img "$linux" 'C:\MENU\KX.MNU' <"$work/answers" >"$work/img.linux.out" 2>/dev/null)
    cmp -s "$work/img.out" "$work/img.linux.out" || fail "the image run's output differs from the Linux build's"
  fi
else
  echo "note: no mkfs.fat or mcopy: the image run is skipped"
fi

# --- a refused save leaves the file as it was --------------------------------------
fresh_example refused
chmod a-w "$work/refused/MENU/KX.MNU"  # wine gives such a file the DOS read-only attribute
(cd "$work/refused" && KXCONFIG_DRIVE_C="$PWD" "$run" "$exe" MENU/KX.MNU <"$work/answers" >"$work/refused.out" 2>"$work/refused.err")
status=$?
[ "$status" = 1 ] || fail "a save onto a read-only menu file ended with status $status, not 1"
grep -q 'Unable to' "$work/refused.out" || fail "a refused save says nothing on standard output: $(tail -c 200 "$work/refused.out")"
cmp -s "$src/examples/dos/MENU/KX.MNU" "$work/refused/MENU/KX.MNU" || fail "a refused save changed the menu file"
cmp -s "$src/examples/dos/MENU/kxres.exe" "$work/refused/MENU/kxres.exe" || fail "a refused save patched the resident program"
no_leftovers "$work/refused" "a refused save"
chmod u+w "$work/refused/MENU/KX.MNU"

# --- a second run is kept out by the first one's lock ----------------------------------
fresh_example locked
mkfifo "$work/first.in"
(cd "$work/locked" && KXCONFIG_DRIVE_C="$PWD" "$run" "$exe" MENU/KX.MNU <"$work/first.in" >"$work/first.out" 2>&1) &
first=$!
exec 3>"$work/first.in"
for ((i = 0; i < 100; i++)); do
  grep -q 'Enter the background' "$work/first.out" 2>/dev/null && break
  sleep 0.1
done
grep -q 'Enter the background' "$work/first.out" || fail "the first run never asked its first question"
(cd "$work/locked" && KXCONFIG_DRIVE_C="$PWD" "$run" "$exe" MENU/KX.MNU <"$work/answers" >"$work/second.out" 2>"$work/second.err")
status=$?
[ "$status" = 1 ] || fail "a second run beside a live one ended with status $status, not 1"
grep -q 'in use by another run' "$work/second.err" || fail "the second run does not say the file is in use: $(cat "$work/second.err")"
cmp -s "$src/examples/dos/MENU/KX.MNU" "$work/locked/MENU/KX.MNU" || fail "the locked-out run changed the menu file"
cat "$work/answers" >&3
exec 3>&-
wait "$first"
status=$?
[ "$status" = 0 ] || fail "the first run, let go on, ended with status $status"
cmp -s "$work/locked/MENU/KX.MNU" "$work/win/MENU/KX.MNU" || fail "the first run did not save once the second was kept out"

# --- the console in tmux: the colors, and Ctrl-C at a question ----------------------------
if command -v tmux >/dev/null 2>&1; then
  fresh_example console
  tmux -u -L "$socket" -f /dev/null new-session -d -s c -x 80 -y 25 -c "$work/console" \
    "env -i PATH='$PATH' HOME='$work' TERM=xterm LANG=C.UTF-8 WINEPREFIX='$WINEPREFIX' PS1='$ ' HISTFILE= bash --norc --noprofile"
  tmux -L "$socket" send-keys -t c "KXCONFIG_DRIVE_C=\$PWD '$run' '$exe' MENU/KX.MNU; echo status=\$?" Enter
  for ((i = 0; i < 200; i++)); do
    tmux -L "$socket" capture-pane -p -t c | grep -q 'Enter the background color number' && break
    sleep 0.1
  done
  screen=$(tmux -L "$socket" capture-pane -p -t c)
  colors=$(tmux -L "$socket" capture-pane -p -e -t c)
  grep -q 'KX Menu Configuration' <<<"$screen" || fail "the console shows no title: $(head -3 <<<"$screen")"
  grep -q 'Enter the background color number' <<<"$screen" || fail "the console shows no question"
  # The chart's rows in their 16 background colors: blue (44) and red (41)
  # among them.
  grep -q $'\e\\[\\(.*;\\)\\?44m' <<<"$colors" || fail "the console shows no blue background"
  grep -q $'\e\\[\\(.*;\\)\\?41m' <<<"$colors" || fail "the console shows no red background"
  tmux -L "$socket" send-keys -t c C-c
  for ((i = 0; i < 100; i++)); do
    tmux -L "$socket" capture-pane -p -t c | grep -q 'status=' && break
    sleep 0.1
  done
  status=$(tmux -L "$socket" capture-pane -p -t c | sed -n 's/.*status=\([0-9]*\).*/\1/p' | tail -1)
  [ "$status" = 130 ] || fail "Ctrl-C at a question ended the run with status '${status}', not 130"
  diff -r "$src/examples/dos" "$work/console" >/dev/null || fail "Ctrl-C at a question changed the files"
  no_leftovers "$work/console" "Ctrl-C"
else
  echo "note: no tmux: the console runs are skipped"
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "kxconfig.exe under wine: all runs as expected"
