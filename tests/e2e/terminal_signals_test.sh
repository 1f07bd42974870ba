#!/usr/bin/env bash
# kxconfig as a citizen of the terminal and the shell, in tmux panes of
# 80 x 25: one Ctrl-C stops a shell loop; Ctrl-Z puts the terminal back and
# fg repaints the screen and the pending question, also for a run started in
# the background; a resize repaints what
# fits without wrapped rows, and an answer half typed then is not read
# unseen; a run that ends before the chart leaves the
# terminal's earlier lines where they stand, and --verbose lines stay in the
# scrollback; the end of input ends the last line; Ctrl-\ puts the terminal
# back; a terminal whose terminfo entry has no colors gets none.
#
# $1: the kxconfig program, $3: the build folder (for the fixture builder).
# Exit 77 (skipped) without tmux.
set -u
source "$(dirname "$0")/terminal_lib.sh"

QUESTION_1="Enter the background color number [31]: "
QUESTION_2="Enter the selection color number [112]: "

# row_index NAME TEXT: the first row that starts with TEXT, or -1.
row_index() {
  local r=0 line
  while IFS= read -r line; do
    [[ $line == "$2"* ]] && { echo "$r"; return; }
    r=$((r + 1))
  done < <(capture "$1")
  echo -1
}

# --- one Ctrl-C stops a shell loop over three files --------------------------

start_pane loop
cp "$work/kx.mnu" "$work/a.mnu" && cp "$work/kx.mnu" "$work/b.mnu" && cp "$work/kx.mnu" "$work/c.mnu"
tmux -L "$socket" send-keys -t loop \
  "for f in a b c; do echo \$f >>runs.log; env TERM=xterm LANG=C.UTF-8 '$kxconfig' \$f.mnu; done" Enter
if wait_for loop "^Enter the background color number \[31\]:"; then
  tmux -L "$socket" send-keys -t loop C-c
  if prompt_alone loop; then
    sleep 0.5  # a loop that went on would start its next run now
    [[ $(cat "$work/runs.log") == a ]] || fail "loop: runs after one Ctrl-C: $(tr '\n' ' ' <"$work/runs.log")"
    # The prompt starts the line right under the one of the ^C.
    r=$(row_index loop "${QUESTION_1}^C")
    ((r >= 0)) || fail "loop: no row shows the question and ^C"
    [[ $(row loop $((r + 1))) == '$' ]] || fail "loop: under the ^C stands '$(row loop $((r + 1)))'"
    tmux -L "$socket" send-keys -t loop 'echo status=$?' Enter
    check_restored loop 130
  fi
fi

# --- Ctrl-Z puts the terminal back; fg repaints the screen, the answer given and the question

start_pane stop
tmux -L "$socket" send-keys -t stop "env TERM=xterm LANG=C.UTF-8 '$kxconfig' kx.mnu" Enter
if wait_for stop "^Enter the background color number \[31\]:"; then
  tmux -L "$socket" send-keys -t stop 31 Enter
  wait_for stop "^Enter the selection color number \[112\]:"
  tmux -L "$socket" send-keys -t stop C-z
  if wait_for stop "Stopped"; then
    parse_looks stop
    r=$(row_index stop "[1]+  Stopped")
    for ((c = 0; c < 12; c++)); do
      [[ ${LOOK["$r,$c"]:-none} == "- - 0000" ]] || { fail "stop: the shell writes in '${LOOK["$r,$c"]:-none}'"; break; }
    done
    [[ $(tmux -L "$socket" display-message -p -t stop '#{cursor_flag}') == 1 ]] ||
      fail "stop: the cursor stays hidden while the job is stopped"
    # Wipe the pane, so that only a repaint can bring the picture back.
    tmux -L "$socket" send-keys -t stop clear Enter
    prompt_alone stop
    tmux -L "$socket" send-keys -t stop fg Enter
    wait_for stop "^Enter the selection color number \[112\]:" && settled stop
    check_screen stop 16
    [[ $(row stop 14) == "Enter the background color number [31]: 31" ]] || fail "stop: row 14 is '$(row stop 14)'"
    [[ $(row stop 15) == "${QUESTION_2% }" ]] || fail "stop: row 15 is '$(row stop 15)'"
    [[ $(cursor stop) == "15 ${#QUESTION_2}" ]] || fail "stop: the cursor is at $(cursor stop), not after the question"
    answer_from stop 1 && wait_for_line stop "$SAVE_QUESTION"
    tmux -L "$socket" send-keys -t stop n Enter
    wait_for stop "^Save the new menu file \(y/n\)\? n" && prompt_alone stop
    tmux -L "$socket" send-keys -t stop 'echo status=$?' Enter
    check_restored stop 0
  fi
fi

# A run started in the background draws nothing until fg, which then shows
# the screen and the question it asked meanwhile.
# (on a file of its own, whose lock no later case meets)
start_pane bg
cp "$work/kx.mnu" "$work/bg.mnu"
tmux -L "$socket" send-keys -t bg "env TERM=xterm LANG=C.UTF-8 '$kxconfig' bg.mnu &" Enter
wait_for bg "Enter the background color number"
# The shell tells of the stopped job before its next prompt.
tmux -L "$socket" send-keys -t bg Enter
if wait_for bg "Stopped"; then
  tmux -L "$socket" send-keys -t bg clear Enter
  prompt_alone bg
  tmux -L "$socket" send-keys -t bg fg Enter
  wait_for bg "^ +KX Menu Configuration" && settled bg
  [[ $(row bg 14) == "${QUESTION_1% }" ]] || fail "bg: after fg row 14 is '$(row bg 14)'"
  [[ $(cursor bg) == "14 ${#QUESTION_1}" ]] || fail "bg: after fg the cursor is at $(cursor bg), not after the question"
  answer_all bg
  wait_for bg "^Save the new menu file \(y/n\)\? n" && prompt_alone bg
  tmux -L "$socket" send-keys -t bg 'echo status=$?' Enter
  # (the summary of the new name in the block has scrolled the chart away)
  check_restored bg 0 scrolled
fi

# --- a resize repaints what fits, never a wrapped row -----------------------

# chart_rows NAME: rows 0 to 11 of the pane, one a line.
chart_rows() { capture "$1" | sed -n '1,12p'; }

start_pane resize
run_kxconfig resize TERM=xterm LANG=C.UTF-8
check_screen resize 16
full=$(chart_rows resize)
# The same rows cut at 60 columns, as a terminal of 60 columns must show them.
cut=$(while IFS= read -r line; do printf '%s\n' "${line:0:60}" | sed 's/ *$//'; done <<<"$full")
tmux -L "$socket" resize-window -t resize -x 60 -y 20
shown=""
for ((i = 0; i < 100; i++)); do
  shown=$(chart_rows resize)
  [[ $shown == "$cut" && $(row resize 14) == "Enter the background color number [31]:" ]] && break
  sleep 0.1
done
settled resize
shown=$(chart_rows resize)
if [[ $shown != "$cut" ]]; then
  fail "resize: at 60 x 20 the chart shows:"
  printf '%s\n' "$shown" | sed 's/^/    | /'
fi
[[ $(row resize 14) == "Enter the background color number [31]:" ]] || fail "resize: at 60 x 20 row 14 is '$(row resize 14)'"
while IFS= read -r line; do
  ((${#line} <= 60)) || { fail "resize: a wrapped row at 60 columns: '$line'"; break; }
done < <(tmux -L "$socket" capture-pane -p -J -t resize)
[[ $(cursor resize) == "14 ${#QUESTION_1}" ]] || fail "resize: the cursor is at $(cursor resize), not after the question"
# Fewer rows than the question's: the question on the last row, on a line
# of its own, with nothing of the chart's row that stood there. (tmux itself
# keeps the cursor's row in sight by moving the top rows into its history:
# the title in sight again is the repaint.)
tmux -L "$socket" resize-window -t resize -x 80 -y 12
wait_for resize "^ +KX Menu Configuration" && settled resize
[[ $(row resize 11) == "${QUESTION_1% }" ]] || fail "resize: at 80 x 12 the last row is '$(row resize 11)'"
[[ $(cursor resize) == "11 ${#QUESTION_1}" ]] || fail "resize: at 80 x 12 the cursor is at $(cursor resize)"
tmux -L "$socket" resize-window -t resize -x 80 -y 25
for ((i = 0; i < 100; i++)); do
  [[ $(chart_rows resize) == "$full" ]] && break
  sleep 0.1
done
settled resize
[[ $(chart_rows resize) == "$full" ]] || fail "resize: back at 80 x 25 the chart is not whole again"
check_screen resize 16
answer_all resize check
check_restored resize 0

# A resize while an answer is half typed: the repaint shows the question
# without it, so the answer is what is typed after the repaint, never the
# unseen part before it joined to it.
start_pane half
run_kxconfig half TERM=xterm LANG=C.UTF-8
if wait_for half "^Enter the background color number \[31\]:"; then
  tmux -L "$socket" send-keys -t half 12
  wait_for half "^Enter the background color number \[31\]: 12$"
  tmux -L "$socket" resize-window -t half -x 70 -y 25
  wait_for half "^Enter the background color number \[31\]:$" && settled half
  tmux -L "$socket" send-keys -t half 3 Enter
  if answer_from half 1 && wait_for_line half "$SAVE_QUESTION"; then
    capture half | grep -qx "  background: 31 -> 3" ||
      { fail "half: the answer read is not the 3 shown:"; capture half | sed 's/^/    | /'; }
  fi
  tmux -L "$socket" send-keys -t half n Enter
  check_restored half 0
fi

# --- what the terminal showed before the run stays ---------------------------

# An error before the chart: no frame at all, the message under the command.
start_pane above
tmux -L "$socket" send-keys -t above "echo first line above; echo second line above" Enter
wait_for above "^second line above$"
tmux -L "$socket" send-keys -t above "env TERM=xterm LANG=C.UTF-8 '$kxconfig' missing.mnu; echo status=\$?" Enter
if wait_for above "^status=1$"; then
  [[ $(row above 1) == "first line above" && $(row above 2) == "second line above" ]] ||
    fail "above: the lines above the run are gone: '$(row above 1)' '$(row above 2)'"
  # (the command line may wrap: its rows are joined)
  joined=$(tmux -L "$socket" capture-pane -p -J -t above)
  [[ $joined == *$'missing.mnu; echo status=$?\nUnable to open menu file: missing.mnu\n'* ]] ||
    fail "above: the message is not right under the command"
  capture_colors above | grep -q $'\e' && fail "above: escape sequences on a terminal the run never drew on"
  check_restored above 1 cleared
fi

# --verbose lines stay readable in the scrollback once the chart is drawn.
# (tmux moves the screen into its history on a clear unless told not to, as
# most terminals are)
start_pane verbose
tmux -L "$socket" set-option -w -t verbose scroll-on-clear off 2>/dev/null
tmux -L "$socket" send-keys -t verbose "echo before the run" Enter
tmux -L "$socket" send-keys -t verbose "env TERM=xterm LANG=C.UTF-8 '$kxconfig' --verbose kx.mnu; echo status=\$?" Enter
check_screen verbose 16
history=$(tmux -L "$socket" capture-pane -p -S - -t verbose)
[[ $history == *$'before the run\n'*"kxconfig: menu file: kx.mnu"*"KX Menu Configuration"* ]] ||
  fail "verbose: the scrollback does not hold the earlier lines and the --verbose line above the chart"
answer_all verbose
check_restored verbose 0

# --- the end of input ends the last line --------------------------------------

start_pane eof
run_kxconfig eof TERM=xterm LANG=C.UTF-8
if wait_for eof "^Enter the background color number \[31\]:"; then
  tmux -L "$socket" send-keys -t eof C-d
  wait_for eof "status=0$"
  [[ $(row_index eof "status=0") -ge 0 ]] || fail "eof: the shell's next line does not start at the start of a line"
  check_restored eof 0
fi

# --- Ctrl-\ puts the terminal back too ----------------------------------------

start_pane quit
tmux -L "$socket" send-keys -t quit "ulimit -c 0" Enter
run_kxconfig quit TERM=xterm LANG=C.UTF-8
if wait_for quit "^Enter the background color number \[31\]:"; then
  tmux -L "$socket" send-keys -t quit 'C-\'
  check_restored quit 131
  [[ $(row_index quit "Quit") -ge 0 ]] || fail "quit: the shell's report does not start a line"
fi

# --- a terminal without colors in its terminfo entry gets none ----------------

start_pane vt100
run_kxconfig vt100 TERM=vt100 LANG=C.UTF-8
check_screen vt100 mono
answer_all vt100
check_restored vt100 0

finish "loop, stop and fg, started in the background, resize, half-typed answer, lines above, verbose, end of input, quit, vt100"
