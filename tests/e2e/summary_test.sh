#!/usr/bin/env bash
# The summary before the save question: on a terminal (standard input and
# output both a tmux pane) the changes that a "y" would make stand between
# the last question and "Save the new menu file (y/n)? "; with standard input
# or standard output a pipe or a file they never appear. The terminal runs
# are made with the emulated screen shown and without it. Answering no
# writes nothing.
#
# $1: the kxconfig program, $3: the build folder (for the fixture builder).
# Exit 77 (skipped) without tmux.
set -u
export LC_ALL=C

kxconfig=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
if ! command -v tmux >/dev/null 2>&1; then
  echo "skipped: tmux is not installed"
  exit 77
fi

work=$(mktemp -d)
socket="kxconfig-summary-$$"
cleanup() {
  tmux -L "$socket" kill-server >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# One menu "Title", background 31; the stand-in resident program holds the
# options 0, 5, 5, 1.
if ! "$3/tests/support/fixture_file" one-menu Title >"$work/kx.mnu" ||
  ! "$3/tests/support/fixture_file" stand-in kx.mnu >"$work/kxres.exe"; then
  echo "FAIL: cannot build the files with $3/tests/support/fixture_file"
  exit 1
fi
cp "$work/kx.mnu" "$work/kx.mnu.before"
cp "$work/kxres.exe" "$work/kxres.exe.before"

# A pane of 80 x 50, so that the dialogue and the summary stand below the
# screen's 25 rows without scrolling away.
tmux -u -L "$socket" -f /dev/null new-session -d -s pane -x 80 -y 50 -c "$work" \
  "env -i PATH='$PATH' HOME='$work' TERM=xterm LANG=C.UTF-8 KXCONFIG_DISPLAY=none PS1='$ ' bash --norc --noprofile"

capture() { tmux -L "$socket" capture-pane -p -S - -t pane; }
type_line() { tmux -L "$socket" send-keys -t pane "$1" Enter; }
wait_for() {
  local i
  for ((i = 0; i < 200; i++)); do
    if capture | grep -Eq -- "$1"; then return 0; fi
    sleep 0.1
  done
  fail "waited in vain for /$1/; the pane shows:"
  capture | sed 's/^/    | /'
  return 1
}
clear_pane() {
  tmux -L "$socket" send-keys -t pane "clear" Enter
  sleep 0.3
  tmux -L "$socket" clear-history -t pane
}

# answer_all: background 0, up/down damping 3, the rest empty, each typed
# once its question is there.
answer_all() {
  wait_for 'background color number \[31\]:' || return 1
  type_line 0
  wait_for 'selection color number' && type_line ''
  wait_for 'hot key color number' && type_line ''
  wait_for 'description line color number' && type_line ''
  wait_for 'up/down mouse damping' && type_line 3
  wait_for 'left/right mouse damping' && type_line ''
  wait_for 'external to the menu' && type_line ''
  wait_for 're-activated' && type_line ''
}

# --- on a terminal: the summary, then the question -----------------------------

wait_for '^\$'
type_line "'$kxconfig' kx.mnu; echo status=\$?"
answer_all
wait_for 'Save the new menu file \(y/n\)\?'
# (tmux trims the blanks that end a row.)
expected='menu 1: Title
  background: 31 -> 0
resident program: kxres.exe
  host file: kxres.exe
  mouse movement outside the menu: no -> yes
  up/down damping: 5 -> 3
  left/right damping: 5 -> 4
  keep last pick: yes -> no
Save the new menu file (y/n)?'
shown=$(capture | sed -n '/re-activated/,/Save the new menu file/p' | sed '1d')
[[ "$shown" == "$expected"* ]] || fail "the summary on the terminal is not as expected:
$shown"
type_line n
wait_for 'status=0'
cmp -s "$work/kx.mnu" "$work/kx.mnu.before" || fail "a declined save changed the menu file"
cmp -s "$work/kxres.exe" "$work/kxres.exe.before" || fail "a declined save changed the resident program"

# --- with the screen shown: the summary below the questions ------------------

# A second pane of 80 x 25 that shows the emulated screen, as a user's
# terminal does; the summary scrolls the chart up as DOS text would.
tmux -u -L "$socket" -f /dev/null new-session -d -s screen -x 80 -y 25 -c "$work" \
  "env -i PATH='$PATH' HOME='$work' TERM=xterm LANG=C.UTF-8 PS1='$ ' bash --norc --noprofile"
screen_capture() { tmux -L "$socket" capture-pane -p -t screen; }
screen_wait() {
  local i
  for ((i = 0; i < 200; i++)); do
    if screen_capture | grep -Eq -- "$1"; then return 0; fi
    sleep 0.1
  done
  fail "screen: waited in vain for /$1/; the pane shows:"
  screen_capture | sed 's/^/    | /'
  return 1
}
screen_wait '^\$'
tmux -L "$socket" send-keys -t screen "'$kxconfig' kx.mnu; echo status=\$?" Enter
screen_wait 'background color number \[31\]:'
for answer in 0 '' '' '' 3 '' '' ''; do
  tmux -L "$socket" send-keys -t screen "$answer" Enter
  sleep 0.2
done
screen_wait 'Save the new menu file \(y/n\)\?'
shown=$(screen_capture | sed -n '/re-activated/,/Save the new menu file/p' | sed '1d')
[[ "$shown" == "$expected"* ]] || fail "the summary below the screen is not as expected:
$shown"
tmux -L "$socket" send-keys -t screen n Enter
screen_wait 'status=0'
cmp -s "$work/kx.mnu" "$work/kx.mnu.before" || fail "a declined save changed the menu file"

# --- standard output a file: no summary in it ------------------------------------

clear_pane
type_line "'$kxconfig' kx.mnu >out.txt; echo status=\$?"
# The prompts go to the file, so the answers are typed blind, one a moment.
for answer in 0 '' '' '' 3 '' '' '' n; do
  sleep 0.2
  type_line "$answer"
done
wait_for 'status=0'
if grep -q -- '->' "$work/out.txt"; then fail "the summary went to a file: $(cat "$work/out.txt")"; fi
grep -q 'Save the new menu file (y/n)? $' "$work/out.txt" || fail "the dialogue is not in the file: $(cat "$work/out.txt")"

# --- standard input a pipe: no summary on the terminal -------------------------

clear_pane
type_line "printf '0\\n\\n\\n\\n3\\n\\n\\n\\nn\\n' | '$kxconfig' kx.mnu; echo status=\$?"
wait_for 'status=0'
if capture | grep -q -- '-> '; then
  fail "the summary was shown with standard input a pipe:"
  capture | sed 's/^/    | /'
fi

if ((failures > 0)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "summary on a terminal only: ok"
