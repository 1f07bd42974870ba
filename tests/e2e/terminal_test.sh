#!/usr/bin/env bash
# The screen on a real terminal: kxconfig runs in a tmux pane of 80 x 25 with
# its answers typed as keys; the pane's text and colors (capture-pane -e)
# must show the title, the chart in the colors of each kind of terminal, the
# questions from row 14, and a terminal put back in order when the run ends,
# normally, by Ctrl-C, by a kill or through an error.
# (tests/e2e/terminal_signals_test.sh: stop, continue, resize, the end of
# input and what stays on the user's terminal.)
#
# $1: the kxconfig program, $3: the build folder (for the fixture builder).
# Exit 77 (skipped) without tmux.
set -u
source "$(dirname "$0")/terminal_lib.sh"

# --- the runs ----------------------------------------------------------------

# 16 colors, answered to the end.
start_pane ansi
run_kxconfig ansi TERM=xterm LANG=C.UTF-8
check_screen ansi 16
answer_all ansi check
check_restored ansi 0

# 24-bit colors, ended by Ctrl-C at the first question.
start_pane direct
run_kxconfig direct TERM=xterm-256color COLORTERM=truecolor LANG=C.UTF-8
check_screen direct 24bit
tmux -L "$socket" send-keys -t direct C-c
# Death by SIGINT ends the shell's list: the status is asked for afterwards.
prompt_alone direct
tmux -L "$socket" send-keys -t direct 'echo status=$?' Enter
check_restored direct 130

# NO_COLOR on the VGA: the attributes as the monochrome display shows them.
start_pane nocolor
run_kxconfig nocolor TERM=xterm-256color COLORTERM=truecolor NO_COLOR=1 LANG=C.UTF-8
check_screen nocolor mono
answer_all nocolor
check_restored nocolor 0

# The monochrome adapter on a color terminal.
start_pane mda
run_kxconfig mda TERM=xterm-256color COLORTERM=truecolor KXCONFIG_ADAPTER=mda LANG=C.UTF-8
check_screen mda mono
answer_all mda
check_restored mda 0

# Ended by a kill (SIGTERM) at the first question.
start_pane killed
run_kxconfig_pid killed TERM=xterm LANG=C.UTF-8
if wait_for killed "^Enter the background color number \[31\]:"; then
  if [[ -s $work/killed.pid ]]; then
    kill -TERM "$(cat "$work/killed.pid")"
    check_restored killed 143
  else
    fail "killed: the run left no process id"
  fi
fi

# Ended through an error before the chart: the menu file is missing.
start_pane error
tmux -L "$socket" send-keys -t error "env TERM=xterm LANG=C.UTF-8 '$kxconfig' missing.mnu; echo status=\$?" Enter
wait_for error "^Unable to open menu file: missing.mnu" && check_restored error 1 cleared

# A resident program path with control bytes, which would clear the error
# line and write "Configured." over it: the terminal is shown them as text.
offset=$(grep -obaF 'kxres.exe' "$work/kx.mnu" | head -1 | cut -d: -f1)
{ head -c "$offset" "$work/kx.mnu"; printf 'X\033[2K\rConfigured.'; tail -c +$((offset + 10)) "$work/kx.mnu"; } >"$work/spoof.mnu"
start_pane spoof
tmux -L "$socket" send-keys -t spoof "env TERM=xterm LANG=C.UTF-8 '$kxconfig' spoof.mnu; echo status=\$?" Enter
if wait_for spoof "^Enter the background color number"; then
  answer_from spoof 0 && wait_for_line spoof "$SAVE_QUESTION" &&
    tmux -L "$socket" send-keys -t spoof y Enter
  if wait_for spoof "status=0"; then
    capture spoof | grep -qxF 'Error - Unable to configure: X\x1b[2K\x0dConfigured.' ||
      { fail "spoof: the error line is not shown with its control bytes:"; capture spoof | sed 's/^/    | /'; }
    ! capture spoof | grep -q '^Configured\.' || fail "spoof: a line reads Configured."
    capture spoof | grep -qF 'kxconfig: X\x1b[2K\x0dConfigured.: ' || fail "spoof: the reason line is not shown so"
  fi
fi

finish "16 colors, 24-bit, NO_COLOR, mda, killed, error, control bytes in a name"
