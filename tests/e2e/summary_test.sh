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
# One menu "Title", background 31; the stand-in resident program holds the
# options 0, 5, 5, 1.
resident_kind=stand-in
source "$(dirname "$0")/terminal_lib.sh"
cp "$work/kx.mnu" "$work/kx.mnu.before"
cp "$work/kxres.exe" "$work/kxres.exe.before"

# A pane of 80 x 50, so that the dialogue and the summary stand below the
# screen's 25 rows without scrolling away; its captures take in the
# scrollback too.
start_pane pane 50 KXCONFIG_DISPLAY=none
SCROLLBACK[pane]=1

clear_pane() {
  tmux -L "$socket" send-keys -t pane "clear" Enter
  # Once the screen holds the prompt alone, the history the clear may have
  # moved the earlier run into goes too.
  local i
  for ((i = 0; i < 200; i++)); do
    [[ $(tmux -L "$socket" capture-pane -p -t pane | grep -v '^$') == '$' ]] && break
    sleep 0.1
  done
  ((i < 200)) || fail "the clear did not leave the prompt alone"
  tmux -L "$socket" clear-history -t pane
}

# answer_changes NAME: background 0, up/down damping 3, the rest empty, each
# typed once its question is there.
answer_changes() {
  local k answers=(0 '' '' '' 3 '' '' '')
  for ((k = 0; k < 8; k++)); do
    wait_for_line "$1" "${QUESTIONS[k]}" || return 1
    type_line "$1" "${answers[k]}"
  done
}

# --- on a terminal: the summary, then the question -----------------------------

type_line pane "'$kxconfig' kx.mnu; echo status=\$?"
answer_changes pane
wait_for pane 'Save the new menu file \(y/n\)\?'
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
shown=$(capture pane | sed -n '/re-activated/,/Save the new menu file/p' | sed '1d')
[[ "$shown" == "$expected"* ]] || fail "the summary on the terminal is not as expected:
$shown"
type_line pane n
wait_for pane 'status=0'
cmp -s "$work/kx.mnu" "$work/kx.mnu.before" || fail "a declined save changed the menu file"
cmp -s "$work/kxres.exe" "$work/kxres.exe.before" || fail "a declined save changed the resident program"

# --- with the screen shown: the summary below the questions ------------------

# A second pane of 80 x 25 that shows the emulated screen, as a user's
# terminal does; the summary scrolls the chart up as DOS text would.
start_pane screen
type_line screen "'$kxconfig' kx.mnu; echo status=\$?"
answer_changes screen
wait_for screen 'Save the new menu file \(y/n\)\?'
shown=$(capture screen | sed -n '/re-activated/,/Save the new menu file/p' | sed '1d')
[[ "$shown" == "$expected"* ]] || fail "the summary below the screen is not as expected:
$shown"
type_line screen n
wait_for screen 'status=0'
cmp -s "$work/kx.mnu" "$work/kx.mnu.before" || fail "a declined save changed the menu file"

# --- a backup that cannot be made: the summary says so, in place of its name ---

# The menu file's backup would replace the resident program (kx.mnu~ is
# another name of it): the summary names the refusal, not a backup.
mkdir "$work/clash"
sed 's/kxres\.exe/kx.mnu~/' "$work/kx.mnu" >"$work/clash/kx.mnu"
cp "$work/kxres.exe" "$work/clash/kx.mnu~"
clear_pane
type_line pane "cd clash && '$kxconfig' --backup kx.mnu; echo status=\$?; cd .."
answer_changes pane
wait_for pane 'Save the new menu file \(y/n\)\?'
shown=$(capture pane | sed -n '/re-activated/,/Save the new menu file/p')
# (The line is longer than the pane is wide: tmux shows it on two rows, the
# blank where it breaks trimmed; the rows are compared without blanks.)
want='keep last pick: yes -> no
no backup can be made: kx.mnu~: is the resident program, which a backup may not replace; a save will stop before writing
Save the new menu file (y/n)?'
[[ "$(tr -d '\n ' <<<"$shown")" == *"$(tr -d '\n ' <<<"$want")"* ]] ||
  fail "the summary does not tell the refused backup:
$shown"
if grep -q '^backup of' <<<"$shown"; then fail "the summary names a backup that will not be made:
$shown"; fi
type_line pane n
wait_for pane 'status=0'

# --- standard output a file: no summary in it ------------------------------------

clear_pane
type_line pane "'$kxconfig' kx.mnu >out.txt; echo status=\$?"
# The prompts go to the file, so the answers are typed blind, one a moment.
for answer in 0 '' '' '' 3 '' '' '' n; do
  sleep 0.2
  type_line pane "$answer"
done
wait_for pane 'status=0'
if grep -q -- '->' "$work/out.txt"; then fail "the summary went to a file: $(cat "$work/out.txt")"; fi
grep -q 'Save the new menu file (y/n)? $' "$work/out.txt" || fail "the dialogue is not in the file: $(cat "$work/out.txt")"

# --- standard input a pipe: no summary on the terminal -------------------------

clear_pane
type_line pane "printf '0\\n\\n\\n\\n3\\n\\n\\n\\nn\\n' | '$kxconfig' kx.mnu; echo status=\$?"
wait_for pane 'status=0'
if capture pane | grep -q -- '-> '; then
  fail "the summary was shown with standard input a pipe:"
  capture pane | sed 's/^/    | /'
fi

finish "summary on a terminal only, with the screen shown, not to a file, not from a pipe"
