#!/bin/sh
# Draws velmo's icon with velmo itself: the default view on the headless
# screen, kept as a PNG with its view, then drawn again at each size the
# icon theme looks for.
#
#   sh make-icons.sh VELMO PALETTE OUT_FOLDER SIZE...
#
# VELMO_RUNNER, when set, is the command that runs VELMO (an emulator).
set -eu
runner=${VELMO_RUNNER:-}
velmo=$1
palette=$2
out=$3
shift 3
work=$out/work
mkdir -p "$work"
cp "$palette" "$work/velmo.rgb"
printf 'q' > "$work/keys"
# shellcheck disable=SC2086 # the runner may be several words
(cd "$work" && VELMO_VIDEO=headless VELMO_KEYS=keys VELMO_SNAPSHOT=view.png $runner "$velmo" 1 >/dev/null)
for size in "$@"; do
  mkdir -p "$out/hicolor/${size}x${size}/apps"
  # shellcheck disable=SC2086
  $runner "$velmo" --render "$work/view.png" "${size}x${size}" "$out/hicolor/${size}x${size}/apps/velmo.png"
done
rm -rf "$work"
