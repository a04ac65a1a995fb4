#!/bin/bash
# Runs the README's shell examples exactly as written. Every ```sh block
# is marked by the HTML comment on the line before it with where it runs:
#   <!-- example: build -->       in the build folder (a copy of its programs
#                                 and palettes), here
#   <!-- example: source -->      in the folder that holds build/, here
#   <!-- example: installed -->   in a folder of the user's, with the package
#                                 installed: scripts/ci-package.sh
#   <!-- example: ci -->          by .ci/run itself (make)
#   <!-- example: install -->     as root, in the source folder, installing:
#                                 scripts/ci-install-examples.sh
# An unmarked block fails the test. Blocks run in README order, each with
# bash -e, standard input empty and the explorer headless, so a key read
# from the keyboard is the end of the keys ("q").
#
#   readme_examples_test.sh README BUILD_FOLDER            run build and source blocks
#   readme_examples_test.sh README --installed FOLDER      run installed blocks in FOLDER
#   readme_examples_test.sh README --extract MODE FOLDER   write MODE's blocks to FOLDER
#                                                          as 001.MODE, 002.MODE, ...
set -u
readme=$1
fail() { echo "README examples: $*" >&2; exit 1; }

# Each block as one file blocks/N.MODE, in order.
blocks=$(mktemp -d "${TMPDIR:-/tmp}/velmo-readme-XXXXXX") || exit 1
trap 'rm -rf "$blocks"' EXIT
awk -v out="$blocks" '
  /^```sh$/ { n++; mode = (prev ~ /^<!-- example: [a-z]+ -->$/) ? prev : "";
              sub(/^<!-- example: /, "", mode); sub(/ -->$/, "", mode);
              if (mode == "") mode = "unmarked";
              file = sprintf("%s/%03d.%s", out, n, mode); inside = 1; next }
  inside && /^```$/ { inside = 0; next }
  inside { print > file; next }
  NF { prev = $0 }
' "$readme"
unmarked=$(ls "$blocks" | grep '\.unmarked$' || true)
for block in $unmarked; do
  echo "--- unmarked example:" >&2; cat "$blocks/$block" >&2
done
[ -z "$unmarked" ] || fail "every sh block needs an <!-- example: ... --> line before it"
for block in "$blocks"/*; do
  case "$block" in *.build|*.source|*.installed|*.ci|*.install) ;; *) fail "unknown mark on $(basename "$block")" ;; esac
done

run_block() {  # FILE FOLDER
  echo "README example, in $2:"; sed 's/^/  | /' "$1"
  (cd "$2" && VELMO_VIDEO=headless bash -e -o pipefail "$1" < /dev/null) || fail "the example above failed"
}

if [ "$2" = --extract ]; then
  for block in "$blocks"/*."$3"; do [ -e "$block" ] && cp "$block" "$4/"; done
  exit 0
fi

if [ "$2" = --installed ]; then
  for block in "$blocks"/*.installed; do [ -e "$block" ] && run_block "$block" "$3"; done
  exit 0
fi

build=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/velmo-readme-run-XXXXXX") || exit 1
trap 'rm -rf "$blocks" "$work"' EXIT
mkdir "$work/build"
cp "$build/velmo" "$build/huelist" "$build/huegrab" "$build/huemap" "$build/velmo.rgb" "$work/build/"
cp -r "$build/palettes" "$work/build/"
# The photo the examples take their colours from.
command -v convert >/dev/null && convert -version 2>/dev/null | grep -q ImageMagick \
  || fail "ImageMagick's convert is missing (see scripts/deps.sh)"
convert -size 96x64 gradient:navy-orange -swirl 90 "$work/build/photo.jpg" || fail "no photo.jpg"
# The picture F12 saves in a window, here saved as the headless screen is.
printf 'Eq' > "$work/f12.keys"
(cd "$work/build" && VELMO_VIDEO=headless VELMO_KEYS="$work/f12.keys" VELMO_SNAPSHOT=velmo-1.png ./velmo 3) \
  || fail "no velmo-1.png"
for block in "$blocks"/*; do
  case "$block" in
    *.build) run_block "$block" "$work/build" ;;
    *.source) run_block "$block" "$work" ;;
  esac
done
# What the examples leave behind.
[ "$(stat -c %s "$work/build/velmo.rgb")" -eq 768 ] || fail "velmo.rgb is not 768 bytes"
[ -s "$work/build/picture.png" ] || fail "no picture.png"
exit 0
