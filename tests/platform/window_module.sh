#!/bin/bash
# The window's libraries are loaded only when a window is asked for, run as
# a user runs velmo: velmo itself needs neither SDL nor X11, a headless run
# loads neither, and a copy of velmo without its module refuses the window in
# one line.
#
#   window_module.sh VELMO PALETTE
set -euo pipefail
velmo=$(realpath "$1") palette=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$palette" "$work/velmo.rgb"
printf 'Rq' > "$work/keys"
fail() { echo "FAIL: $*"; exit 1; }

if ldd "$velmo" | grep -Ei 'sdl|x11|xcb|wayland'; then
  fail "velmo links the window's libraries"
fi

# VIDEO PROGRAM: mode 1 over the key file without a display, with the
# dynamic loader naming every file it loads in loaded.VIDEO.
play() {
  local video=$1 program=$2 status=0
  (cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u VELMO_RECORD \
     VELMO_VIDEO="$video" VELMO_KEYS=keys LD_DEBUG=files LD_DEBUG_OUTPUT="$work/loaded.$video" \
     "$program" 1 > "$work/$video.out" 2> "$work/$video.err" < /dev/null) || status=$?
  echo "$status"
}

[ "$(play headless "$velmo")" = 0 ] || fail "headless: $(cat "$work/headless.err")"
if cat "$work"/loaded.headless.* | grep -E 'file=.*(velmo-window|SDL|X11)'; then
  fail "a headless run loaded the window's libraries"
fi
# Asked for, the window is loaded and finds no display.
[ "$(play window "$velmo")" = 1 ] || fail "window: $(cat "$work/window.err")"
cat "$work"/loaded.window.* | grep -q 'file=.*velmo-window.so' || fail "the module was not loaded"
cat "$work"/loaded.window.* | grep -q 'file=.*libSDL2' || fail "SDL was not loaded"
rm -f "$work"/loaded.*

# A copy of velmo alone: the window cannot be opened, in one line, status 1.
mkdir "$work/alone"
cp "$velmo" "$work/alone/velmo"
[ "$(play window "$work/alone/velmo")" = 1 ] || fail "alone: status not 1"
[ "$(wc -l < "$work/window.err")" = 1 ] || fail "alone: $(cat "$work/window.err")"
grep -q '^velmo: the window cannot be opened: velmo-window.so .*VELMO_VIDEO=headless' \
  "$work/window.err" || fail "alone: $(cat "$work/window.err")"
echo "the window's libraries load only with the window"
