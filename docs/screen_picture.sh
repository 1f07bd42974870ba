#!/usr/bin/env bash
# Makes docs/screen.png, the README's picture of a run: the example menu file
# configured in a tmux pane of 80 x 25 with 24-bit colors, captured with its
# colors (capture-pane -e) when the save question is asked, and drawn cell by
# cell with ImageMagick in DejaVu Sans Mono.
#
#   docs/screen_picture.sh KXCONFIG
set -euo pipefail
export LC_ALL=C

source_dir="$(cd "$(dirname "$0")/.." && pwd)"
kxconfig="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
font=/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf
socket="kxconfig-picture-$$"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/kxpicture-XXXXXX")"
trap 'tmux -L "$socket" kill-server >/dev/null 2>&1 || true; rm -rf "$scratch"' EXIT
cp "$source_dir/examples/kx.mnu" "$source_dir/examples/kxres.exe" "$scratch/"

tmux -u -L "$socket" -f /dev/null new-session -d -x 80 -y 25 -c "$scratch" \
  "env -i PATH='$PATH' TERM=xterm-256color COLORTERM=truecolor LANG=C.UTF-8 '$kxconfig' kx.mnu; sleep 60"
for answer in 31 112 '' '' 2 4 y n; do
  sleep 0.2
  tmux -L "$socket" send-keys -t 0 "$answer" Enter
done
for ((i = 0; i < 100; i++)); do
  tmux -L "$socket" capture-pane -p | grep -q '^Save the new menu file' && break
  sleep 0.1
done
tmux -L "$socket" capture-pane -p -e >"$scratch/capture"

# One rectangle and one character for each cell; the terminal's default
# colors are those of attribute 07h.
cell_width=10 cell_height=20
{
  echo "viewbox 0 0 $((80 * cell_width)) $((25 * cell_height))"
  echo "font '$font'"
  echo "font-size 16"
  echo "fill black rectangle 0,0 $((80 * cell_width - 1)),$((25 * cell_height - 1))"
  fg=170,170,170 bg=0,0,0 r=0
  while IFS= read -r line; do
    i=0 col=0 n=${#line}
    while ((i < n)); do
      c=${line:i:1}
      if [[ $c == $'\e' ]]; then
        rest=${line:i+2}
        params=${rest%%m*}
        i=$((i + 3 + ${#params}))
        IFS=';' read -ra p <<<"$params"
        ((${#p[@]} == 0)) && p=(0)
        for ((j = 0; j < ${#p[@]}; j++)); do
          case ${p[j]:-0} in
            0) fg=170,170,170 bg=0,0,0 ;;
            39) fg=170,170,170 ;;
            49) bg=0,0,0 ;;
            38) fg="${p[j + 2]},${p[j + 3]},${p[j + 4]}" j=$((j + 4)) ;;
            48) bg="${p[j + 2]},${p[j + 3]},${p[j + 4]}" j=$((j + 4)) ;;
          esac
        done
        continue
      fi
      x=$((col * cell_width)) y=$((r * cell_height))
      echo "fill rgb($bg) rectangle $x,$y $((x + cell_width - 1)),$((y + cell_height - 1))"
      if [[ $c != " " ]]; then
        [[ $c == '"' || $c == '\' ]] && c="\\$c"
        echo "fill rgb($fg) text $x,$((y + 15)) \"$c\""
      fi
      col=$((col + 1)) i=$((i + 1))
    done
    r=$((r + 1))
  done <"$scratch/capture"
} >"$scratch/screen.mvg"

convert "mvg:$scratch/screen.mvg" -strip "$source_dir/docs/screen.png"
echo "wrote docs/screen.png"
