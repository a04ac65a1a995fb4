#!/bin/bash
# The kit's real window under Xvfb, driven as a user drives it: typed
# characters and arrows arrive as their bytes, a turn of the wheel types
# the same keys whether the system reports it flipped or not, the picture
# shows in the register colours at a whole scale factor (also while the program only
# polls, after a resize, and recoloured by register writes), F12 writes velmo-1.png without delivering a
# key (a second F12 velmo-2.png; on a full disk none and no temporary
# file), every drawing primitive gets its pixels to the window, closing the window, SIGTERM and SIGHUP deliver "q", a program may end with
# the window open, and without a display the
# kit refuses in one line. Every wait is bounded.
# Usage: window_test.sh PROBE XWD_CHECK
set -u
probe=$1
check=$2
for tool in Xvfb xdotool xwd; do
  command -v "$tool" >/dev/null || { echo "window test: $tool is missing (see scripts/deps.sh)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/gravik-window-XXXXXX") || exit 1
xvfb_pid=
probe_pid=
cleanup() {
  [ -n "$probe_pid" ] && kill "$probe_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -f "$work/display" "$work/xvfb.err" "$work/probe.out" "$work/probe.err" \
        "$work/shot.xwd" "$work/velmo-1.png" "$work/velmo-2.png" "$work/check.err"
  rmdir "$work"
}
trap cleanup EXIT

fail() {
  echo "window test: $*" >&2
  for f in probe.out probe.err xvfb.err; do
    [ -s "$work/$f" ] && { echo "--- $f:" >&2; cat "$work/$f" >&2; }
  done
  exit 1
}

. "$(dirname "$0")/xvfb_session.sh"

have_line() { grep -qx -- "$1" "$work/probe.out"; }
keys_seen() { grep '^key ' "$work/probe.out" | cut -d' ' -f2 | tr '\n' ' '; }
keys_are() { [ "$(keys_seen)" = "$1" ]; }
probe_gone() { ! kill -0 "$probe_pid" 2>/dev/null; }

# ends_cleanly WHAT: WHAT ends the test program within 20 s, with status 0.
ends_cleanly() {
  wait_for 20 probe_gone || fail "$1 did not end the program"
  wait "$probe_pid"
  local status=$?
  probe_pid=
  [ "$status" -eq 0 ] || fail "after $1 the program ended with status $status"
}

# The picture of window $wid at its current geometry shows pattern $1.
shows() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$wid")" || return 1
  xwd -root -silent > "$work/shot.xwd" 2>/dev/null || return 1
  "$check" pattern "$work/shot.xwd" "$X" "$Y" "$WIDTH" "$HEIGHT" "$1" 2>"$work/check.err"
}

# start_probe [KB]: with KB, no file the program writes may grow beyond KB
# kilobytes (a full disk; writes past it fail with EFBIG).
start_probe() {
  : > "$work/probe.out"
  (cd "$work" || exit 1
   if [ -n "${1:-}" ]; then ulimit -f "$1" && trap '' XFSZ || exit 1; fi
   exec env -u VELMO_VIDEO -u VELMO_KEYS -u VELMO_RECORD -u VELMO_SNAPSHOT \
      "$probe" > "$work/probe.out" 2> "$work/probe.err") &
  probe_pid=$!
  wait_for 20 have_line ready || fail "the test program did not get ready"
}

# --- Without a display the kit refuses in one line. -------------------------
env -u DISPLAY -u WAYLAND_DISPLAY -u VELMO_VIDEO "$probe" > "$work/probe.out" 2> "$work/probe.err"
status=$?
[ "$status" -eq 2 ] || fail "without a display the kit did not refuse (status $status)"
[ "$(wc -l < "$work/probe.err")" -eq 1 ] || fail "the refusal is not one line"
grep -q 'VELMO_VIDEO=headless' "$work/probe.err" || fail "the refusal does not mention VELMO_VIDEO=headless"

# --- A screen larger than the largest mode. ----------------------------------
start_xvfb 1600x1200

start_probe
find_window() { wid=$(xdotool search --name '^velmo 640x400$' 2>/dev/null | head -n1); [ -n "$wid" ]; }
wait_for 20 find_window || fail "no window titled \"velmo 640x400\""
timeout 20 xdotool windowfocus --sync "$wid" || fail "the window cannot be focused"

# Opening size: the largest whole multiple of 640x400 that fits 1600x1200.
eval "$(xdotool getwindowgeometry --shell "$wid")"
[ "$WIDTH" -eq 1280 ] && [ "$HEIGHT" -eq 800 ] || fail "window opened at ${WIDTH}x${HEIGHT}, not 1280x800"
wait_for 20 shows first || fail "the window does not show the pattern: $(cat "$work/check.err")"

# Characters keep their case; arrows arrive as 8 2 4 6.
xdotool type --delay 30 'aB+-3'
xdotool key --delay 30 Up Down Left Right KP_Up KP_Down KP_Left KP_Right
wait_for 20 keys_are "97 66 43 45 51 56 50 52 54 56 50 52 54 " || fail "keys received: $(keys_seen)"

# The wheel through the window's own events: a turn that a system with
# natural scrolling reports flipped types what the same turn types without.
xdotool type w
wait_for 20 keys_are "97 66 43 45 51 56 50 52 54 56 50 52 54 119 43 43 45 43 43 45 " ||
  fail "keys after the wheel: $(keys_seen)"

# F12 writes the picture and is not delivered: the next key is the "z".
xdotool key F12
xdotool type z
wait_for 20 keys_are "97 66 43 45 51 56 50 52 54 56 50 52 54 119 43 43 45 43 43 45 122 " || fail "keys after F12: $(keys_seen)"
wait_for 20 test -s "$work/velmo-1.png" || fail "F12 wrote no velmo-1.png"
[ "$(head -c 8 "$work/velmo-1.png" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] ||
  fail "velmo-1.png is not a PNG"

# A second F12 takes the next number and leaves the first picture alone.
first_sum=$(cksum < "$work/velmo-1.png")
xdotool key F12
wait_for 20 test -s "$work/velmo-2.png" || fail "a second F12 wrote no velmo-2.png"
[ "$(head -c 8 "$work/velmo-2.png" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] ||
  fail "velmo-2.png is not a PNG"
[ "$(cksum < "$work/velmo-1.png")" = "$first_sum" ] || fail "the second F12 changed velmo-1.png"

# While the program only polls, the poll presents the new picture.
xdotool type p
wait_for 20 have_line polling || fail "the test program did not start polling"
wait_for 20 shows second || fail "the poll did not present the picture: $(cat "$work/check.err")"
xdotool type x

# Each drawing primitive alone gets what it drew to the window: the whole
# picture is drawn again with one of them, and then shown before the next
# read. A primitive that did not mark its rows changed leaves the old one.
for step in "v first vertical lines" "r second filled rectangles" \
            "l first raster lines" "t second shaded triangles"; do
  set -- $step
  xdotool type "$1"
  wait_for 20 shows "$2" || fail "what ${*:3} drew did not reach the window: $(cat "$work/check.err")"
done

# A resized window keeps the aspect, at the largest whole factor that fits.
xdotool windowsize "$wid" 1000 700
wait_for 20 shows second || fail "the resized window does not show the picture: $(cat "$work/check.err")"

# A register write recolours the picture without drawing it again.
xdotool type c
wait_for 20 shows recoloured || fail "the registers did not recolour the picture: $(cat "$work/check.err")"

# Closing the window delivers "q"; the program then leaves text mode.
"$check" close "$wid" || fail "cannot send WM_DELETE_WINDOW"
ends_cleanly "closing the window"
keys_are "97 66 43 45 51 56 50 52 54 56 50 52 54 119 43 43 45 43 43 45 122 112 120 118 114 108 116 99 113 " ||
  fail "keys up to the close: $(keys_seen)"
have_line closed || fail "the program did not finish"
grep -qx 'frames [1-9][0-9]*' "$work/probe.out" || fail "no presented frame was counted"

# A program that ends with the window still open ends cleanly.
start_probe
xdotool search --sync --name '^velmo 640x400$' windowfocus --sync >/dev/null 2>&1 ||
  fail "the second window cannot be focused"
xdotool type e
ends_cleanly "returning from main with the window open"

# F12 on a full disk says so, and leaves neither a picture nor its
# temporary file, and the earlier pictures as they were.
pictures=$(cksum "$work"/velmo-*.png)
start_probe 1
xdotool search --sync --name '^velmo 640x400$' windowfocus --sync >/dev/null 2>&1 ||
  fail "the full-disk window cannot be focused"
xdotool key F12
wait_for 20 grep -q '^velmo: cannot write the picture velmo-3.png: ' "$work/probe.err" ||
  fail "F12 on a full disk was not reported"
[ ! -e "$work/velmo-3.png" ] || fail "F12 on a full disk left velmo-3.png"
! ls -A "$work" | grep -q '^\.velmo-' || fail "F12 on a full disk left its temporary file"
[ "$(cksum "$work"/velmo-*.png)" = "$pictures" ] || fail "F12 on a full disk changed the earlier pictures"
xdotool type q
ends_cleanly "q after F12 on a full disk"

# SIGTERM and SIGHUP while the window is open deliver "q". (SIGINT is
# ignored by a background job of this script, and so by the kit.)
for signal in TERM HUP; do
  start_probe
  kill -"$signal" "$probe_pid"
  ends_cleanly "SIG$signal"
  keys_are "113 " || fail "keys after SIG$signal: $(keys_seen)"
done

rm -f "$work/check.err"
echo "window test: all checks passed"
