#!/usr/bin/env bash
# The command examples of README.md and of the manual page's EXAMPLES run as
# they are written, and what the README shows as their output is what they
# print. The examples are read from the two files each time; the marking
# convention is in docs/building.md:
#   README.md: a ```sh block is a command; a ```text block right after it
#   (blank lines between at most) is its standard output, exactly; a line
#   "<!-- not run: REASON -->" just before a ```sh block skips it.
#   docs/kxconfig.1, EXAMPLES: each .nf ... .fi block is a command; a line
#   '.\" not run: REASON' before its .nf skips it.
# Each command runs with bash (errexit, pipefail) in a fresh copy of
# examples/ as its current folder, the built kxconfig first on PATH, standard
# input from /dev/null, HOME a scratch folder whose dos/c is a copy of the
# example DOS drive examples/dos, and, for a command that names c.img, that
# image made by examples/make_image.sh. It must end with status 0.
# Arguments: the kxconfig binary, the source folder, the build folder.
set -u
kxconfig=$1
source_dir=$2
scratch=$(mktemp -d) || exit 1
trap 'rm -rf "$scratch"' EXIT

# The examples run as a user's shell would run them, without this run's own
# settings.
for variable in $(env | grep -o '^KXCONFIG_[A-Z_]*'); do unset "$variable"; done
unset VERSION_CONTROL
export LC_ALL=C MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null
mkdir "$scratch/bin"
ln -s "$kxconfig" "$scratch/bin/kxconfig"
export PATH="$scratch/bin:$PATH:/usr/sbin:/sbin"
have_fat_tools=1
for tool in mkfs.fat mcopy mtype; do command -v "$tool" >/dev/null || have_fat_tools=0; done

# Writes each example of a file as BLOCKS/N.sh, with N.where (file and line),
# N.skip (the reason, for an example marked not to run) and N.out (the output
# the file shows).
mkdir "$scratch/blocks"
awk -v dir="$scratch/blocks" -v name=README.md '
  function close_block() { close(dir "/" n ".sh") }
  state == "sh" && /^```$/ { close_block(); state = "after"; next }
  state == "sh" { print > (dir "/" n ".sh"); next }
  state == "text" && /^```$/ { close(dir "/" n ".out"); state = ""; next }
  state == "text" { print > (dir "/" n ".out"); next }
  state == "after" && /^[ \t]*$/ { next }
  state == "after" && /^```text$/ { state = "text"; printf "" > (dir "/" n ".out"); next }
  /^```sh$/ {
    n++; state = "sh"
    printf "" > (dir "/" n ".sh")
    print name ":" NR > (dir "/" n ".where"); close(dir "/" n ".where")
    if (skip != "") { print skip > (dir "/" n ".skip"); close(dir "/" n ".skip") }
    skip = ""; next
  }
  { state = ""; skip = "" }
  /^<!-- not run: .* -->$/ { skip = $0; sub(/^<!-- not run: /, "", skip); sub(/ -->$/, "", skip) }
' "$source_dir/README.md"
readme_blocks=$(ls "$scratch/blocks" | grep -c '\.sh$')

awk -v dir="$scratch/blocks" -v first="$((readme_blocks + 1))" -v name=docs/kxconfig.1 '
  BEGIN { n = first - 1 }
  /^\.SH / { on = ($0 ~ /^\.SH "?EXAMPLES"?$/); next }
  !on { next }
  inside && /^\.fi/ { close(dir "/" n ".sh"); inside = 0; next }
  inside {
    line = $0
    gsub(/\\-/, "-", line); gsub(/\\\(aq/, "\047", line); gsub(/\\&/, "", line); gsub(/\\e/, "\\", line)
    print line > (dir "/" n ".sh"); next
  }
  /^\.nf/ {
    n++; inside = 1
    printf "" > (dir "/" n ".sh")
    print name ":" NR > (dir "/" n ".where"); close(dir "/" n ".where")
    if (skip != "") { print skip > (dir "/" n ".skip"); close(dir "/" n ".skip") }
    skip = ""; next
  }
  /^\.\\" not run: / { skip = $0; sub(/^\.\\" not run: /, "", skip) }
' "$source_dir/docs/kxconfig.1"

status=0
ran_readme=0 ran_manual=0
for block in $(ls "$scratch/blocks" | grep '\.sh$' | sort -n); do
  n=${block%.sh}
  where=$(cat "$scratch/blocks/$n.where")
  if [ -f "$scratch/blocks/$n.skip" ]; then
    echo "$where: not run: $(cat "$scratch/blocks/$n.skip")"
    continue
  fi
  if [ $have_fat_tools = 0 ] && grep -q 'c\.img\|make_image\.sh\|mtype\|mcopy' "$scratch/blocks/$n.sh"; then
    echo "$where: skipped: it needs dosfstools and mtools"
    continue
  fi
  run=$scratch/run$n
  mkdir -p "$run/home/dos"
  cp -r "$source_dir/examples" "$run/examples"
  cp -r "$source_dir/examples/dos" "$run/home/dos/c"
  if grep -q 'c\.img' "$scratch/blocks/$n.sh" &&
    ! bash "$source_dir/examples/make_image.sh" "$run/examples/c.img" >/dev/null; then
    echo "$where: examples/make_image.sh cannot make c.img"
    status=1
    continue
  fi
  (cd "$run/examples" && HOME="$run/home" timeout 120 bash -e -o pipefail "$scratch/blocks/$n.sh" \
    </dev/null >"$run/stdout" 2>"$run/stderr")
  code=$?
  if [ $code -ne 0 ]; then
    echo "$where: the example ended with status $code:"
    sed 's/^/  | /' "$scratch/blocks/$n.sh"
    sed 's/^/  stderr: /' "$run/stderr"
    status=1
  elif [ -f "$scratch/blocks/$n.out" ] && ! cmp -s "$scratch/blocks/$n.out" "$run/stdout"; then
    echo "$where: the example prints other than the README shows (- shown, + printed):"
    diff -u "$scratch/blocks/$n.out" "$run/stdout" | tail -n +3
    status=1
  fi
  case $where in README.md:*) ran_readme=$((ran_readme + 1)) ;; *) ran_manual=$((ran_manual + 1)) ;; esac
done

# An extraction that finds nothing to run (a renamed fence, a moved section)
# must not pass for examples that work.
[ $ran_readme -gt 0 ] || { echo "no example of README.md was run"; status=1; }
[ $ran_manual -gt 0 ] || { echo "no example of the manual page's EXAMPLES was run"; status=1; }

# The README's test command is the one CI runs.
test_command=$(grep -m1 '^cmake .*ctest --test-dir build' "$source_dir/README.md")
if [ -z "$test_command" ]; then
  echo "README.md has no test command (cmake ... ctest --test-dir build ...)"
  status=1
elif ! grep -qxF -- "$test_command" "$source_dir/.ci/run"; then
  echo ".ci/run does not run the README's test command: $test_command"
  status=1
fi
case $test_command in *'ctest --test-dir build -j"$(nproc)"'*) ;;
  *) echo "the README's test command does not run ctest in parallel: $test_command"; status=1 ;; esac
exit $status
