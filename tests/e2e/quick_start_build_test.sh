#!/bin/bash
# The README's quick start command, whole, on a machine without GoogleTest:
# in a copy of the source tree, every configuration it makes is told that
# GoogleTest is not there (CMAKE_DISABLE_FIND_PACKAGE_GTest, GTest_DIR
# pointing nowhere). It must configure with the status line that says so,
# build the program and nothing of the tests, and run the example.
set -u
source_dir=$2
scratch=$(mktemp -d) || exit 1
trap 'rm -rf "$scratch"' EXIT

command=$(awk '/^## Quick start/ { on = 1 } on && /^```sh/ { getline; print; exit }' "$source_dir/README.md")
[ -n "$command" ] || { echo "no command under Quick start in README.md"; exit 1; }

mkdir "$scratch/src"
(cd "$source_dir" && tar cf - --exclude='./build*' --exclude=./.git --exclude=./scratch --exclude=./fuzz/crashes .) |
  (cd "$scratch/src" && tar xf -) || { echo "cannot copy the source tree"; exit 1; }

# Every "cmake -S ..." of the command configures as on a machine without GoogleTest.
cmake() {
  if [ "${1:-}" = -S ]; then
    command cmake "$@" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DGTest_DIR="$scratch/nowhere"
  else
    command cmake "$@"
  fi
}
export -f cmake
export scratch

output=$(cd "$scratch/src" && printf '\n\n\n\n7\n3\nn\ny\ny\n' | bash -c "$command" 2>&1)
status=$?
[ $status -eq 0 ] || { echo "the command ended with status $status: $output"; exit 1; }
case $output in *"GoogleTest not found: building the program without its tests"*) ;;
  *) echo "no status line about GoogleTest in: $output"; exit 1 ;; esac
case $output in *"Saved."$'\n'"Configured."*) ;; *) echo "no Saved./Configured. in: $output"; exit 1 ;; esac

build=$scratch/src/build
[ -x "$build/kxconfig" ] || { echo "no build/kxconfig"; exit 1; }
grep -q '^KXCONFIG_TESTS:STRING=AUTO$' "$build/CMakeCache.txt" || { echo "KXCONFIG_TESTS is not AUTO by default"; exit 1; }
for absent in kxconfig_faults tests/test_e2e tests/test_menu examples/make_examples; do
  [ ! -e "$build/$absent" ] || { echo "the quick start built $absent"; exit 1; }
done
[ ! -e "$build/tests/CTestTestfile.cmake" ] || { echo "the tests were configured without GoogleTest"; exit 1; }
exit 0
