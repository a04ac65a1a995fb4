#!/bin/bash
# Which backend velmo opens, run as a user runs it: VELMO_VIDEO unset means
# the window in a build that has one and headless in a build without
# (VELMO_WINDOW=OFF), where asking for the window fails in one line.
#
#   backend_choice.sh VELMO PALETTE HAS_WINDOW(0 or 1)
set -euo pipefail
velmo=$(realpath "$1") palette=$2 has_window=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$palette" "$work/velmo.rgb"
printf 'Rq' > "$work/keys"
fail() { echo "FAIL: $*"; exit 1; }

# NAME VIDEO: runs mode 1 over the key file without a display; VIDEO "-"
# leaves VELMO_VIDEO unset. Leaves NAME.status, NAME.err, maybe NAME.png.
play() {
  local name=$1 video=$2 status=0
  local -a setting=(-u VELMO_VIDEO)
  [ "$video" = - ] || setting=("VELMO_VIDEO=$video")
  (cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u VELMO_TYPEAHEAD \
     -u VELMO_RECORD "${setting[@]}" VELMO_KEYS=keys VELMO_SNAPSHOT="$name.png" \
     "$velmo" 1 > "$name.out" 2> "$name.err" < /dev/null) || status=$?
  echo "$status" > "$work/$name.status"
}

# A refusal: status 1, one line on standard error about the display, no picture.
refused() {
  local name=$1
  [ "$(cat "$work/$name.status")" = 1 ] || fail "$name: status $(cat "$work/$name.status")"
  [ "$(wc -l < "$work/$name.err")" = 1 ] || fail "$name: $(cat "$work/$name.err")"
  grep -q '^velmo: no display can be opened.*VELMO_VIDEO=headless' "$work/$name.err" \
    || fail "$name: $(cat "$work/$name.err")"
  [ ! -e "$work/$name.png" ] || fail "$name: a picture was written"
}

play headless headless
[ "$(cat "$work/headless.status")" = 0 ] || fail "headless: $(cat "$work/headless.err")"
play unset -
play window window
refused window
if [ "$has_window" = 1 ]; then
  refused unset
else
  [ "$(cat "$work/unset.status")" = 0 ] || fail "unset: $(cat "$work/unset.err")"
  [ ! -s "$work/unset.err" ] || fail "unset: $(cat "$work/unset.err")"
  cmp -s "$work/unset.png" "$work/headless.png" || fail "unset: not the headless picture"
fi
echo "backend choice as expected (window built: $has_window)"
