# The terminal tests' common part, sourced by tests/e2e/terminal_*_test.sh and
# summary_test.sh with their arguments: tmux panes with a bare shell, the menu file
# they run on, captures of the pane's text and colors, and the checks of the
# chart's looks and of a terminal put back in order.
#
# $1: the kxconfig program, $3: the build folder (for the fixture builder).
# Exits 77 (skipped) without tmux.
export LC_ALL=C  # the captures are walked byte by byte

kxconfig=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
if ! command -v tmux >/dev/null 2>&1; then
  echo "skipped: tmux is not installed"
  exit 77
fi

work=$(mktemp -d)
socket="kxconfig-terminal-$$-${RANDOM}"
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

# A menu file of one menu, background 31 (1Fh), selection 112, hot key 30,
# description line 48; no items; made by the tests' shared builder.
# Beside it the resident program it names, so that nothing warns before the
# questions; its block holds what empty answers write, so that no summary of
# changes stands before the save question. A script that wants the summary
# (summary_test.sh) sets resident_kind=stand-in before it sources this file:
# the stand-in's block holds the options 0, 5, 5, 1.
if ! "$3/tests/support/fixture_file" one-menu Title >"$work/kx.mnu" ||
  ! "$3/tests/support/fixture_file" "${resident_kind:-as-written}" kx.mnu >"$work/kxres.exe"; then
  echo "FAIL: cannot build the menu file with $3/tests/support/fixture_file"
  exit 1
fi

# --- tmux --------------------------------------------------------------------

# start_pane NAME [ROWS [VAR=value...]]: a bare shell in a pane of its own,
# 80 columns by ROWS (25 unless given), with nothing of this machine's
# environment but the variables given, and no history file (which the shell
# would write into the work folder as the server is killed); returns once its
# prompt shows, so that no key typed for it comes before the prompt.
start_pane() {
  local name=$1 rows=${2:-25}
  shift $(($# < 2 ? $# : 2))
  tmux -u -L "$socket" -f /dev/null new-session -d -s "$name" -x 80 -y "$rows" -c "$work" \
    "env -i PATH='$PATH' HOME='$work' TERM=xterm LANG=C.UTF-8 ${*:+$* }PS1='$ ' HISTFILE= bash --norc --noprofile"
  wait_for "$name" '^\$$'
}

# type_line NAME TEXT: types TEXT and Enter.
type_line() { tmux -L "$socket" send-keys -t "$1" "$2" Enter; }

# run_kxconfig NAME VAR=value...: types the command line of a run; the shell
# then prints the run's exit status.
run_kxconfig() {
  local name=$1
  shift
  tmux -L "$socket" send-keys -t "$name" "env $* '$kxconfig' kx.mnu; echo status=\$?" Enter
}

# capture NAME: the pane's text; with SCROLLBACK[NAME] set, the lines that
# scrolled off its top come first.
declare -A SCROLLBACK
capture() { tmux -L "$socket" capture-pane -p ${SCROLLBACK[$1]:+-S -} -t "$1"; }
capture_colors() { tmux -L "$socket" capture-pane -p -e -t "$1"; }

# wait_on NAME WHAT GREP_ARGUMENTS...: until grep with those arguments finds
# the pane's text, at most 20 seconds; else a failure that names WHAT.
wait_on() {
  local name=$1 what=$2 i
  shift 2
  for ((i = 0; i < 200; i++)); do
    if capture "$name" | grep -q "$@"; then return 0; fi
    sleep 0.1
  done
  fail "$name: waited in vain for $what; the pane shows:"
  capture "$name" | sed 's/^/    | /'
  return 1
}

# wait_for NAME REGEX: until the pane's text matches.
wait_for() { wait_on "$1" "/$2/" -E -- "$2"; }

# wait_for_line NAME TEXT: until a row of the pane is TEXT.
wait_for_line() { wait_on "$1" "a row '$2'" -xF -- "$2"; }

# row NAME R: the text of row R.
row() { capture "$1" | sed -n "$(($2 + 1))p"; }

# parse_looks NAME: LOOK["r,c"] becomes "foreground background flags" of each
# cell of the pane (- for the terminal's default; flags bold, underline,
# blink, reverse as 0/1), TEXT["r,c"] its character. The colors of a capture
# carry on from one line to the next.
declare -A LOOK TEXT
parse_looks() {
  LOOK=()
  TEXT=()
  local fg=- bg=- bold=0 under=0 blink=0 rev=0 r=0 line
  while IFS= read -r line; do
    local i=0 n=${#line} col=0 c
    while ((i < n)); do
      c=${line:i:1}
      if [[ $c == $'\e' ]]; then
        local rest=${line:i+2} params
        params=${rest%%m*}
        i=$((i + 3 + ${#params}))
        local -a p
        IFS=';' read -ra p <<<"$params"
        ((${#p[@]} == 0)) && p=(0)
        local j v
        for ((j = 0; j < ${#p[@]}; j++)); do
          v=${p[j]:-0}
          case $v in
            0) fg=- bg=- bold=0 under=0 blink=0 rev=0 ;;
            1) bold=1 ;; 22) bold=0 ;;
            4) under=1 ;; 24) under=0 ;;
            5) blink=1 ;; 25) blink=0 ;;
            7) rev=1 ;; 27) rev=0 ;;
            3[0-7] | 9[0-7]) fg=$v ;;
            39) fg=- ;;
            4[0-7] | 10[0-7]) bg=$v ;;
            49) bg=- ;;
            38 | 48)
              if [[ ${p[j + 1]:-} == 2 ]]; then
                local rgb="${p[j + 2]},${p[j + 3]},${p[j + 4]}"
                if [[ $v == 38 ]]; then fg=$rgb; else bg=$rgb; fi
                j=$((j + 4))
              fi
              ;;
          esac
        done
      else
        # One cell per character: UTF-8 continuation bytes belong to the last.
        if [[ $c == [$'\x80'-$'\xbf'] ]]; then
          TEXT["$r,$((col - 1))"]+=$c
        else
          LOOK["$r,$col"]="$fg $bg $bold$under$blink$rev"
          TEXT["$r,$col"]=$c
          col=$((col + 1))
        fi
        i=$((i + 1))
      fi
    done
    r=$((r + 1))
  done < <(capture_colors "$1")
}

# --- what the chart must look like ------------------------------------------

ANSI=(0 4 2 6 1 5 3 7)
RGB=(0,0,0 0,0,170 0,170,0 0,170,170 170,0,0 170,0,170 170,85,0 170,170,170
  85,85,85 85,85,255 85,255,85 85,255,255 255,85,85 255,85,255 255,255,85 255,255,255)

# expected_look KIND A: the look of attribute A on a terminal of KIND (16,
# 24bit, mono), or "invisible".
expected_look() {
  local kind=$1 a=$2 fg bg
  case $kind in
    16)
      fg=$(((a & 8 ? 90 : 30) + ANSI[a & 7]))
      bg=$((40 + ANSI[(a >> 4) & 7]))
      echo "$fg $bg 0000"
      ;;
    24bit) echo "${RGB[a & 15]} ${RGB[(a >> 4) & 7]} 0000" ;;
    mono)
      if (((a & 0x77) == 0)); then echo invisible; return; fi
      local bold=$(((a & 8) != 0)) under=0 rev=0
      if (((a & 0x77) == 0x70)); then rev=1; elif (((a & 7) == 1)); then under=1; fi
      echo "- - $bold${under}0$rev"
      ;;
  esac
}

# check_screen NAME KIND: the title, "Color Chart", the 128 values of the
# chart in their looks, and the first question on row 14.
check_screen() {
  local name=$1 kind=$2
  # (captures drop the spaces at the end of a row)
  wait_for "$name" "^Enter the background color number \[31\]:" || return
  local title
  title=$(row "$name" 0)
  [[ ${title:29:21} == "KX Menu Configuration" ]] || fail "$name: row 0 is '$title'"
  title=$(row "$name" 3)
  [[ ${title:35:11} == "Color Chart" ]] || fail "$name: row 3 is '$title'"
  [[ $(row "$name" 14) == "Enter the background color number [31]:"* ]] ||
    fail "$name: row 14 is '$(row "$name" 14)'"
  parse_looks "$name"
  local a r c k want got text wrong=0
  for ((a = 0; a < 128; a++)); do
    r=$((4 + a / 16))
    c=$((8 + 4 * (a % 16)))
    want=$(expected_look "$kind" "$a")
    text=""
    for ((k = 0; k < 4; k++)); do text+=${TEXT["$r,$((c + k))"]:-}; done
    got=${LOOK["$r,$((c + 3))"]:-none}
    if [[ $want == invisible ]]; then
      local flags=${got##* }
      [[ $text == "    " && ${flags:1:1} == 0 && ${flags:3:1} == 0 ]] || {
        fail "$name: value $a shows '$text' ($got), expected nothing"
        wrong=1
      }
    else
      [[ $text == "$(printf '%4d' "$a")" ]] || { fail "$name: value $a shows '$text'"; wrong=1; }
      [[ $got == "$want" ]] || { fail "$name: value $a looks '$got', expected '$want'"; wrong=1; }
    fi
    ((wrong)) && break
  done
  # No color anywhere on a terminal that takes none.
  if [[ $kind == mono ]]; then
    capture_colors "$name" | grep -Eq $'\e\\[[0-9;]*(3[0-7]|4[0-7]|38;|48;|9[0-7])' &&
      fail "$name: colors sent with NO_COLOR or on the MDA"
  fi
}

# check_restored NAME STATUS [cleared|scrolled]: the run ended with STATUS, and what
# the shell printed after it came in the terminal's own colors with the cursor
# shown; the chart stays on the terminal, or with cleared only the blank
# screen of a run that ended before it, or with scrolled lines that moved the
# chart out of sight.
check_restored() {
  local name=$1 status=$2 screen=${3:-chart}
  wait_for "$name" "status=$status\$" || return
  parse_looks "$name"
  local r c found=0
  for ((r = 0; r < 25; r++)); do
    local line=""
    for ((c = 0; c < 80; c++)); do line+=${TEXT["$r,$c"]:- }; done
    [[ $line == *"status=$status "* ]] || continue
    found=1
    local start=${line%%status=*}
    start=${#start}
    for ((c = start; c < start + 7; c++)); do
      [[ ${LOOK["$r,$c"]} == "- - 0000" ]] || fail "$name: after the run the shell writes in '${LOOK["$r,$c"]}'"
    done
  done
  ((found)) || fail "$name: no status line"
  [[ $(tmux -L "$socket" display-message -p -t "$name" '#{cursor_flag}') == 1 ]] ||
    fail "$name: the cursor stays hidden after the run"
  if [[ $screen == chart ]]; then
    [[ $(capture "$name") == *"Color Chart"* ]] || fail "$name: the screen did not stay"
  fi
}

# The eight questions on the fixture's menu file, as their rows show them
# before an answer is typed (captures drop the spaces at the end of a row).
QUESTIONS=("Enter the background color number [31]:" "Enter the selection color number [112]:"
  "Enter the hot key color number [30]:" "Enter the description line color number [48]:"
  "Enter up/down mouse damping factor (0-9):" "Enter left/right mouse damping factor (0-9):"
  "Allow mouse movement external to the menu? (Y/N):"
  "Keep last picked option when menu is re-activated? (Y/N):")
SAVE_QUESTION="Save the new menu file (y/n)?"

# answer_from NAME FIRST: Enter to the questions from number FIRST (0 for the
# first) to the last, each once its row shows it with nothing typed after it.
# A key typed before its question is echoed by the terminal at once, where
# the cursor then stands, as for any program that reads whole lines; a user
# answers what is asked, and so do these runs.
answer_from() {
  local k
  for ((k = $2; k < ${#QUESTIONS[@]}; k++)); do
    wait_for_line "$1" "${QUESTIONS[k]}" || return 1
    tmux -L "$socket" send-keys -t "$1" Enter
  done
}

# answer_all NAME [check]: Enter to the eight questions and n to the save;
# with check, the questions must stand one a row from row 14 until then.
answer_all() {
  local k
  answer_from "$1" 0 || return
  wait_for_line "$1" "$SAVE_QUESTION" || return
  if [[ ${2:-} == check ]]; then
    local want=("${QUESTIONS[@]:0:4}" "" "${QUESTIONS[@]:4}" "$SAVE_QUESTION")
    for ((k = 0; k < ${#want[@]}; k++)); do
      [[ $(row "$1" $((14 + k))) == "${want[k]}" ]] || fail "$1: row $((14 + k)) is '$(row "$1" $((14 + k)))'"
    done
  fi
  tmux -L "$socket" send-keys -t "$1" n Enter
}

# run_kxconfig_pid NAME VAR=value...: as run_kxconfig, with the program's
# process id left in NAME.pid for a signal from outside.
run_kxconfig_pid() {
  local name=$1
  shift
  tmux -L "$socket" send-keys -t "$name" \
    "sh -c 'echo \$\$ >$name.pid; exec env $* \"$kxconfig\" kx.mnu'; echo status=\$?" Enter
}

# prompt_alone NAME: until the shell's prompt stands alone on a row.
prompt_alone() { wait_for "$1" '^\$$'; }

# settled NAME: until the pane's text and cursor stay the same for 0.3
# seconds (a repaint may still be under way), at most 10 seconds.
settled() {
  local i last now
  last=$(capture "$1"; cursor "$1")
  for ((i = 0; i < 33; i++)); do
    sleep 0.3
    now=$(capture "$1"; cursor "$1")
    [[ $now == "$last" ]] && return 0
    last=$now
  done
  fail "$1: the pane never settled"
  return 1
}

# cursor NAME: the pane's cursor as "ROW COLUMN".
cursor() { tmux -L "$socket" display-message -p -t "$1" '#{cursor_y} #{cursor_x}'; }

# finish NAME_OF_THE_RUNS: the summary line and the exit status.
finish() {
  if ((failures > 0)); then
    echo "$failures check(s) failed"
    exit 1
  fi
  echo "terminal runs: $1: all as expected"
}
