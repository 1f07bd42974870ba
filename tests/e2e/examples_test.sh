#!/usr/bin/env bash
# The checked-in examples are exactly what their generator writes.
# Arguments: the kxconfig binary, the source folder, the build folder.
set -euo pipefail
source_dir=$2
generator=$3/examples/make_examples
if [ ! -x "$generator" ]; then
  echo "make_examples is not built at $generator" >&2
  exit 1
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

"$generator" "$scratch"
status=0
generated=$(cd "$scratch" && find . -type f | sort)
for file in $generated; do
  if ! cmp "$scratch/$file" "$source_dir/examples/$file"; then
    echo "examples/${file#./} differs from the generator's output" >&2
    status=1
  fi
done
# Every checked-in example file comes from the generator (its own sources and
# the image builder aside).
checked_in=$(cd "$source_dir/examples" && find . -type f ! -name CMakeLists.txt ! -name '*.cpp' ! -name make_image.sh | sort)
if [ "$checked_in" != "$generated" ]; then
  echo "examples/ holds other files than the generator writes:" >&2
  diff <(echo "$checked_in") <(echo "$generated") >&2 || true
  status=1
fi
exit $status
