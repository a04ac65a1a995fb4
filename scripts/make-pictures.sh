#!/bin/bash
# Renders the README's pictures with the explorer itself: each picture is a
# key script played on the headless screen at 640x400 with the default
# palette (the palette pictures in the palette they show), and the screen
# it leaves behind, saved as a PNG.
#
#   bash scripts/make-pictures.sh [BUILD_FOLDER]          writes docs/*.png
#   bash scripts/make-pictures.sh --check [BUILD_FOLDER]  tells whether they
#                                                         are up to date
#
# With --no-build first, velmo and velmo.rgb are taken from the build folder
# as they are (the test suite's check, which runs inside a build).
#
# The same view gives the same pixels on every machine, so the pictures
# change only when the program or the default palette does.
set -euo pipefail

check=0
build_first=1
if [ "${1:-}" = --no-build ]; then build_first=0; shift; fi
if [ "${1:-}" = --check ]; then check=1; shift; fi
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$source_dir/build}" 2>/dev/null && pwd) \
  || { echo "no build folder ${1:-build}: run make build first" >&2; exit 1; }
docs=$source_dir/docs

if [ "$build_first" -eq 1 ]; then
  cmake --build "$build" --target velmo palettes >/dev/null
fi
[ -x "$build/velmo" ] || { echo "$build/velmo is missing" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$build/velmo.rgb" "$work/velmo.rgb"

# KEY x N: the key N times.
repeat() { local i; for ((i = 0; i < $2; i++)); do printf '%s' "$1"; done; }

# NAME KEYS: plays KEYS (a patient user: every picture is finished before
# the next key is read) and keeps the last screen as NAME.png.
stale=0
picture() {
  local name=$1 keys=$2
  printf '%s' "$keys" > "$work/$name.keys"
  (cd "$work" && VELMO_VIDEO=headless VELMO_KEYS="$name.keys" \
     VELMO_SNAPSHOT="$name.png" "$build/velmo" 1 >/dev/null)
  if [ "$check" -eq 1 ]; then
    if ! cmp -s "$work/$name.png" "$docs/$name.png"; then
      echo "docs/$name.png is out of date"
      stale=1
    fi
  else
    mkdir -p "$docs"
    cp "$work/$name.png" "$docs/$name.png"
    echo "docs/$name.png  (keys: $keys)"
  fi
}

# The default view as velmo opens it, the box in the top left corner.
picture default "q"
# The box moved to the valley between the main body and the large bulb,
# grown to side 20, and made the new view.
picture zoom "$(repeat 6 64)$(repeat 2 34)+++++eq"
# The default view in the other two colouring styles.
picture style-logarithm "Tq"
picture style-sine "TTq"
# The default view as a shaded relief.
picture relief "3q"
# The selection box moved and grown to side 30 over the default view.
picture box "$(repeat 6 60)$(repeat 2 30)++++++++++q"

# The zoom above in each shipped palette but the default, for the README's
# table of palettes: its view holds escape counts from a few to a few
# hundred, so more of each palette shows than in the default view.
for rgb in "$build"/palettes/*.rgb; do
  name=$(basename "$rgb" .rgb)
  [ "$name" = default ] && continue
  cp "$rgb" "$work/velmo.rgb"
  picture "palette-$name" "$(repeat 6 64)$(repeat 2 34)+++++eq"
done
cp "$build/velmo.rgb" "$work/velmo.rgb"

# NAME FILE HOW: FILE, made by HOW, checked against or copied to docs/NAME.png.
keep() {
  local name=$1 file=$2 how=$3
  if [ "$check" -eq 1 ]; then
    if ! cmp -s "$file" "$docs/$name.png"; then
      echo "docs/$name.png is out of date"
      stale=1
    fi
  else
    cp "$file" "$docs/$name.png"
    echo "docs/$name.png  ($how)"
  fi
}

# A poster of the zoom's view, larger than any screen: velmo --render.
"$build/velmo" --render "$work/zoom.png" 1200x750 "$work/poster.png"
keep poster "$work/poster.png" "velmo --render zoom.png 1200x750"

# Four frames of a zoom video from the default view to the zoom's view:
# velmo --zoom-video, its PNG frames.
"$build/velmo" --zoom-video "$work/zoom.png" 4 "$work/zoom-video/" --size 320x200 --fps 1
for k in 0 1 2 3; do
  keep "zoom-video-$k" "$work/zoom-video/frame-0000$k.png" \
    "velmo --zoom-video zoom.png 4 frames/ --size 320x200 --fps 1"
done

# Deep mode: a view 1e-100 wide next to i (a point of the set's boundary)
# with the limit 4096, opened from a picture that holds it.
python3 "$source_dir/scripts/deep_picture.py" "$work/default.png" "$work/deep-view.png" \
  3.7e-101 1 0x1.bff2ee48e053p-333 0x1.17f7d4ed8c33ep-333 4096
printf q > "$work/deep.keys"
(cd "$work" && VELMO_VIDEO=headless VELMO_KEYS=deep.keys VELMO_SNAPSHOT=deep.png \
   "$build/velmo" 1 deep-view.png >/dev/null)
if [ "$check" -eq 1 ]; then
  if ! cmp -s "$work/deep.png" "$docs/deep.png"; then
    echo "docs/deep.png is out of date"
    stale=1
  fi
else
  cp "$work/deep.png" "$docs/deep.png"
  echo "docs/deep.png  (velmo 1 on a deep view 1e-100 wide, 4096 iterations)"
fi

if [ "$check" -eq 1 ]; then
  [ "$stale" -eq 0 ] && echo "docs/ pictures are up to date"
  exit "$stale"
fi
