#!/bin/bash
# velmo's own window under Xvfb, driven as a user drives it: the title tells
# where the view is after every command; a click, the wheel, a double click,
# a right click and the back and forward buttons type the keys they stand
# for (the record file shows them, the same keys typed give the same
# picture, and a click never pushes a move that the box's edge would
# refuse); a window smaller or larger than the mode shows all four sides of the box; F1 shows the key list over the
# picture until the next key, and neither the record nor the picture sees it;
# F12's picture carries the view as the snapshot does, and the title says
# "saved velmo-N.png" for two seconds; after c the colours move while velmo
# waits, keys work meanwhile, and the pictures hold the colours as shown
# over the indices the headless screen gives; a window destroyed under
# velmo, or the X server gone, ends velmo as a close does, its snapshot
# written.
# Every wait is bounded.
# Usage: view_window_test.sh VELMO PALETTE CHECK
set -u
velmo=$1
palette=$2
check=$3
for tool in Xvfb xdotool xwd python3; do
  command -v "$tool" >/dev/null || { echo "view window test: $tool is missing (see scripts/deps.sh)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/velmo-view-window-XXXXXX") || exit 1
xvfb_pid=
velmo_pid=
cleanup() {
  [ -n "$velmo_pid" ] && kill "$velmo_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
cp "$palette" "$work/velmo.rgb"

fail() {
  echo "view window test: $*" >&2
  for f in velmo.err xvfb.err check.err; do
    [ -s "$work/$f" ] && { echo "--- $f:" >&2; cat "$work/$f" >&2; }
  done
  exit 1
}

. "$(dirname "$0")/xvfb_session.sh"

start_xvfb 1600x1200

# start NAME MODE [PICTURE]: velmo in the window, recording to NAME.keys and
# leaving NAME.png at the end; $wid is its window.
start() {
  local name=$1
  shift
  (cd "$work" && exec env -u VELMO_VIDEO -u VELMO_KEYS -u VELMO_TYPEAHEAD \
      VELMO_RECORD="$name.keys" VELMO_SNAPSHOT="$name.png" \
      "$velmo" "$@" > "$work/velmo.out" 2> "$work/velmo.err") &
  velmo_pid=$!
  find_window() { wid=$(xdotool search --name '^velmo [0-9]+x[0-9]+ mode' 2>/dev/null | head -n1); [ -n "$wid" ]; }
  wait_for 30 find_window ||
    fail "$name: no velmo window with the view in its title (windows: $(for w in $(xdotool search --name velmo 2>/dev/null); do printf '"%s" ' "$(xdotool getwindowname "$w")"; done))"
  timeout 20 xdotool windowfocus --sync "$wid" || fail "the window cannot be focused"
}

velmo_gone() { ! kill -0 "$velmo_pid" 2>/dev/null; }
# finish WHAT: types q; velmo ends within 20 s with status 0.
finish() {
  xdotool type q
  wait_for 20 velmo_gone || fail "$1: q did not end velmo"
  wait "$velmo_pid"
  local status=$?
  velmo_pid=
  [ "$status" -eq 0 ] || fail "$1: velmo ended with status $status"
}

title_is() { [ "$(xdotool getwindowname "$wid" 2>/dev/null)" = "$1" ]; }
title_is_not() { ! title_is "$1"; }
# after_command TITLE: the title, set when the loop asks for its next key,
# has left TITLE: the command that was typed has finished its drawing.
after_command() {
  wait_for 60 title_is_not "$1" || fail "the title stayed \"$1\""
}
current_title() { xdotool getwindowname "$wid"; }
geometry() { eval "$(xdotool getwindowgeometry --shell "$wid")"; }
screenshot() { xwd -root -silent > "$work/$1.xwd" 2>/dev/null; }

# The colour a palette index shows in: its 6-bit intensities widened to 8.
colour_of() {
  od -An -tu1 -j $(( $1 * 3 )) -N3 "$work/velmo.rgb" |
    awk '{ for (i = 1; i <= 3; i++) { v = int($i / 4); printf "%d ", v * 4 + int(v / 16) } }'
}

# --- The title follows every command. ------------------------------------------
start title 1
wait_for 20 title_is "velmo 640x400 mode 1 - centre -0.8 + 0i - width 2.8 - escape count" ||
  fail "title at start: $(xdotool getwindowname "$wid")"
xdotool type T
wait_for 20 title_is "velmo 640x400 mode 1 - centre -0.8 + 0i - width 2.8 - logarithm" ||
  fail "title after T: $(xdotool getwindowname "$wid")"
xdotool type E
wait_for 20 title_is "velmo 640x400 mode 1 - centre -0.8 + 0i - width 8.4 - logarithm" ||
  fail "title after E: $(xdotool getwindowname "$wid")"
xdotool type a
wait_for 20 title_is "velmo 640x400 mode 1 - centre -0.8 + 0i - width 8.4 - logarithm - proportions kept" ||
  fail "title after a: $(xdotool getwindowname "$wid")"
# The iteration limit, shown when it is not 256.
xdotool type TTI
wait_for 60 title_is "velmo 640x400 mode 1 - centre -0.8 + 0i - width 8.4 - escape count, 512 iterations - proportions kept" ||
  fail "title after I: $(xdotool getwindowname "$wid")"
xdotool type i
wait_for 60 title_is "velmo 640x400 mode 1 - centre -0.8 + 0i - width 8.4 - escape count - proportions kept" ||
  fail "title after i: $(xdotool getwindowname "$wid")"
finish "the title session"

# --- The mouse types keys. -------------------------------------------------------
repeat() { local i; for ((i = 0; i < $2; i++)); do printf '%s' "$1"; done; }
# 640x400 opens at 1280x800 on this screen: a window pixel is half a screen
# pixel.
start mouse 1
geometry
[ "$WIDTH" -eq 1280 ] && [ "$HEIGHT" -eq 800 ] || fail "the window opened at ${WIDTH}x${HEIGHT}"
sleep 0.5
# The box's centre (5, 5) toward screen pixel (200, 150): 39 moves right and
# 29 down.
xdotool mousemove --window "$wid" 400 300 click 1
# The wheel: two notches away from the user grow the box, one toward it
# shrinks it: side 12.
sleep 0.3
xdotool click 4 click 4 click 5
# The far corner (635, 395): from (195, 145) the box may go right 86 times
# and down 48 times before an edge refuses it; 87 and 49 would bring its
# centre nearest.
sleep 0.3
xdotool mousemove --window "$wid" 1270 790 click 1
# A double click at (320, 200): the first press moves the box 62 left and
# 38 up, the second zooms in.
sleep 0.3
before=$(current_title)
xdotool mousemove --window "$wid" 640 400 click --repeat 2 --delay 60 1
after_command "$before"
# A right click zooms out; the back button (8) goes back to the view
# zoomed in, the forward button (9) forward again.
for button in 3 8 9; do
  before=$(current_title)
  xdotool click "$button"
  after_command "$before"
done
finish "the mouse session"
moves="$(repeat 6 39)$(repeat 2 29)++-$(repeat 6 86)$(repeat 2 48)$(repeat 4 62)$(repeat 8 38)"
expected="${moves}eEuUq"
[ "$(cat "$work/mouse.keys")" = "$expected" ] ||
  fail "the mouse typed $(od -An -c "$work/mouse.keys" | tr -s ' \n' ' ')"

# A click one pixel past the picture on any side types nothing; one on its
# last pixel counts. At 1400x1000 the picture is 1280x800 from (60, 100).
start edges 1
xdotool windowsize "$wid" 1400 1000
wait_for 20 sh -c 'xdotool getwindowgeometry --shell "$0" | grep -qx "WIDTH=1400"' "$wid" ||
  fail "the window did not take the size 1400x1000"
sleep 0.5
for point in "59 500" "1340 500" "700 99" "700 900"; do
  xdotool mousemove --window "$wid" $point click 3
done
before=$(current_title)
xdotool mousemove --window "$wid" 1339 899 click 3
after_command "$before"
finish "the edges session"
[ "$(cat "$work/edges.keys")" = "Eq" ] ||
  fail "clicks past the picture typed $(od -An -c "$work/edges.keys" | tr -s ' \n' ' ')"

# The same keys typed give the same record and the same picture, in the
# window and headless.
start typed 1
sleep 0.5
xdotool type --delay 5 "$moves"
before=$(current_title)
xdotool type e
after_command "$before"
for key in E u U; do
  before=$(current_title)
  xdotool type "$key"
  after_command "$before"
done
finish "the typed session"
cmp -s "$work/typed.keys" "$work/mouse.keys" || fail "the typed keys are not the mouse's"
cmp -s "$work/typed.png" "$work/mouse.png" || fail "the typed keys drew another picture"
(cd "$work" && env -u VELMO_RECORD VELMO_VIDEO=headless VELMO_KEYS=mouse.keys VELMO_SNAPSHOT=replay.png \
   "$velmo" 1 > /dev/null 2>&1) || fail "the headless replay failed"
cmp -s "$work/replay.png" "$work/mouse.png" || fail "the replayed keys drew another picture"

# A triple click: the first press moves the box toward the pointer, each
# further one zooms in, as on the web page.
start triple 1
sleep 0.5
xdotool mousemove --window "$wid" 400 300 click --repeat 3 --delay 60 1
wait_for 20 grep -q "ee$" "$work/triple.keys" || fail "a triple click did not zoom in twice: $(cat "$work/triple.keys")"
finish "the triple click session"
[ "$(cat "$work/triple.keys")" = "$(repeat 6 39)$(repeat 2 29)eeq" ] ||
  fail "a triple click typed $(od -An -c "$work/triple.keys" | tr -s ' \n' ' ')"

# --- Every side of the box shows at every window size. ---------------------------
# The box is moved to (25, 25) and grown to side 18; after the relief view
# it is at (0, 0), side 10, in colour 0 on colour 128.
box_colour=$(colour_of 128)
relief_colour=$(colour_of 0)
while read -r mode mw mh ww wh keys bx by side colour; do
  start box "$mode"
  xdotool windowsize "$wid" "$ww" "$wh"
  xdotool type "$keys"
  case $colour in box) rgb=$box_colour ;; *) rgb=$relief_colour ;; esac
  shows_box() {
    geometry
    screenshot box
    # shellcheck disable=SC2086
    "$check" box "$work/box.xwd" "$X" "$Y" "$WIDTH" "$HEIGHT" "$mw" "$mh" "$bx" "$by" "$side" $rgb \
      2> "$work/check.err"
  }
  wait_for 20 shows_box ||
    fail "mode $mode in a ${ww}x${wh} window: $(cat "$work/check.err")"
  geometry
  [ "$WIDTH" -eq "$ww" ] && [ "$HEIGHT" -eq "$wh" ] || fail "the window is ${WIDTH}x${HEIGHT}, not ${ww}x${wh}"
  finish "mode $mode in a ${ww}x${wh} window"
done <<'EOF'
5 1280 1024 1000 800 6666622222++++ 25 25 18 box
5 1280 1024 641 512 6666622222++++ 25 25 18 box
5 1280 1024 700 560 3 0 0 10 relief
4 1024 768 700 500 6666622222++++ 25 25 18 box
3 800 600 333 250 6666622222++++ 25 25 18 box
1 640 400 1300 850 6666622222++++ 25 25 18 box
2 640 480 1600 1000 6666622222++++ 25 25 18 box
EOF

# --- F1 shows the key list over the picture until the next key. ------------------
start help 1
geometry
# The picture is finished once two screenshots a moment apart agree.
settled() {
  screenshot before && sleep 0.2 && screenshot again &&
    "$check" same "$work/before.xwd" "$work/again.xwd" "$X" "$Y" "$WIDTH" "$HEIGHT" 2>/dev/null
}
wait_for 60 title_is "velmo 640x400 mode 1 - centre -0.8 + 0i - width 2.8 - escape count" ||
  fail "the first picture did not finish"
wait_for 20 settled || fail "the window's picture does not settle"
xdotool key F1
help_shown() { screenshot help && "$check" differ "$work/before.xwd" "$work/help.xwd" "$X" "$Y" "$WIDTH" "$HEIGHT" 10 2> "$work/check.err"; }
wait_for 20 help_shown || fail "F1 showed no key list: $(cat "$work/check.err")"
xdotool type x
help_gone() { screenshot after && "$check" same "$work/before.xwd" "$work/after.xwd" "$X" "$Y" "$WIDTH" "$HEIGHT" 2> "$work/check.err"; }
wait_for 20 help_gone || fail "the key list stayed after the next key: $(cat "$work/check.err")"
# F12 saves the same screen, with its view, as the snapshot at the end.
view_title=$(current_title)
xdotool key F12
wait_for 20 test -s "$work/velmo-1.png" || fail "F12 wrote no velmo-1.png"
# The title says so for two seconds (a window started from a desktop menu
# has no terminal), then shows the view again.
wait_for 20 title_is "saved velmo-1.png" || fail "F12 gave no sign in the title: $(current_title)"
wait_for 20 title_is "$view_title" || fail "the title after F12's notice: $(current_title)"
finish "the F1 session"
cmp -s "$work/velmo-1.png" "$work/help.png" || fail "F12's picture is not the snapshot (pixels or view)"
[ "$(cat "$work/help.keys")" = "xq" ] || fail "F1 reached the command loop: $(cat "$work/help.keys")"
(cd "$work" && env -u VELMO_RECORD VELMO_VIDEO=headless VELMO_KEYS=help.keys VELMO_SNAPSHOT=plain.png \
   "$velmo" 1 > /dev/null 2>&1) || fail "the headless replay failed"
cmp -s "$work/plain.png" "$work/help.png" || fail "the key list reached the picture"

# --- Colour cycling: the colours move while velmo waits for a key. --------------
start cycle 1
geometry
moving() {
  screenshot one && sleep 0.3 && screenshot two &&
    "$check" differ "$work/one.xwd" "$work/two.xwd" "$X" "$Y" "$WIDTH" "$HEIGHT" 30 2> "$work/check.err"
}
still() {
  screenshot one && sleep 0.3 && screenshot two &&
    "$check" same "$work/one.xwd" "$work/two.xwd" "$X" "$Y" "$WIDTH" "$HEIGHT" 2> "$work/check.err"
}
wait_for 60 title_is "velmo 640x400 mode 1 - centre -0.8 + 0i - width 2.8 - escape count" ||
  fail "the first picture did not finish"
wait_for 20 still || fail "the picture does not settle before cycling: $(cat "$work/check.err")"

# c: the colours move while velmo only waits for the next key.
xdotool type c
wait_for 20 moving || fail "the colours do not move after c: $(cat "$work/check.err")"
# Keys work while it cycles: a new style is drawn, the next palette named.
xdotool type T
wait_for 30 title_is "velmo 640x400 mode 1 - centre -0.8 + 0i - width 2.8 - logarithm" ||
  fail "T while cycling: the title is $(xdotool getwindowname "$wid")"
xdotool type ']'
wait_for 20 title_is "velmo 640x400 mode 1 - centre -0.8 + 0i - width 2.8 - logarithm - palette blues.rgb" ||
  fail "] while cycling: the title is $(xdotool getwindowname "$wid")"
xdotool type 'C>>'
wait_for 20 moving || fail "the colours do not move after C and >: $(cat "$work/check.err")"
# A second c stops them where they are; F12 saves them so.
xdotool type c
wait_for 20 still || fail "the colours still move after the second c: $(cat "$work/check.err")"
rm -f "$work/velmo-1.png"
xdotool key F12
wait_for 20 test -s "$work/velmo-1.png" || fail "F12 wrote no velmo-1.png while cycling stopped"
finish "the cycling session"
[ "$(cat "$work/cycle.keys")" = "cT]C>>cq" ] || fail "the record holds $(od -An -c "$work/cycle.keys")"
cmp -s "$work/velmo-1.png" "$work/cycle.png" || fail "F12's picture is not the snapshot"

# The same keys on the headless screen, where cycling steps once a key
# read: c T ] C > > c turn the colours 1, 2, 3, 2, 1, 0 steps, so it holds
# the second palette as it is. The window's picture has the very same
# colour indices, and that palette turned by some number of steps.
(cd "$work" && env -u VELMO_RECORD VELMO_VIDEO=headless VELMO_KEYS=cycle.keys VELMO_SNAPSHOT=plain.png \
   "$velmo" 1 > /dev/null 2>&1) || fail "the headless replay failed"
python3 - "$work/cycle.png" "$work/plain.png" <<'PY' || fail "the window's picture and the headless one disagree"
import sys, zlib

def chunks(path):
    data = open(path, "rb").read()
    pos, idat, plte = 8, b"", b""
    while pos < len(data):
        n = int.from_bytes(data[pos:pos + 4], "big")
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + n]
        idat += body if kind == b"IDAT" else b""
        plte = body if kind == b"PLTE" else plte
        pos += 12 + n
    return zlib.decompress(idat), plte

(window, shown), (headless, base) = chunks(sys.argv[1]), chunks(sys.argv[2])
if window != headless:
    sys.exit("the colour indices differ")
colour = lambda p, i: p[3 * i:3 * i + 3]
turned = lambda k: all(colour(shown, i) == colour(base, 1 + (i - 1 - k) % 255) for i in range(1, 256))
if colour(shown, 0) != colour(base, 0) or not any(turned(k) for k in range(255)):
    sys.exit("the window's colours are not the palette turned")
PY
# --- Z in the window: deep mode, past double precision. -------------------------
# Z, then seven zooms on the box in the top left corner: from the sixth the
# view is past the threshold and the title says deep.
start deep 1
wait_for 60 title_is "velmo 640x400 mode 1 - centre -0.8 + 0i - width 2.8 - escape count" ||
  fail "the deep session's first picture did not finish"
# Z leaves the title as it is (the view is the same); the zooms that follow
# stop its drawing, as any key does.
xdotool type Z
for i in 1 2 3 4 5 6 7; do
  before=$(current_title)
  xdotool type e
  after_command "$before"
done
title_deep() { current_title | grep -Eq '^velmo 640x400 mode 1 - deep - centre -2\.19[0-9]* \+ 1\.19[0-9]*i - width [0-9]\.[0-9]e-[0-9]+ - escape count'; }
wait_for 20 title_deep || fail "the title after Z and seven zooms: $(current_title)"
finish "the deep session"
[ "$(cat "$work/deep.keys")" = "Zeeeeeeeq" ] || fail "the deep session typed $(cat "$work/deep.keys")"
printf eeeeeeeq > "$work/deep-replay.keys"
(cd "$work" && env -u VELMO_RECORD VELMO_VIDEO=headless VELMO_KEYS=deep-replay.keys VELMO_SNAPSHOT=deep-replay.png \
   "$velmo" --deep 1 > /dev/null 2>&1) || fail "the headless deep replay failed"
cmp -s "$work/deep-replay.png" "$work/deep.png" || fail "Z in the window drew another picture than --deep"

# ended_by WHAT STATUS PICTURE: WHAT ended velmo, with STATUS, and its
# snapshot PICTURE is written.
ended_by() {
  wait_for 20 velmo_gone || fail "$1 did not end velmo"
  wait "$velmo_pid"
  local status=$?
  velmo_pid=
  [ "$status" -eq "$2" ] || fail "$1 ended velmo with status $status: $(cat "$work/velmo.err")"
  [ -s "$work/$3" ] || fail "$1 lost the snapshot"
}

# A window destroyed under velmo (xdotool windowclose, as some window
# managers close) ends the session as a close does: the snapshot written,
# status 0, nothing said.
start destroyed 1
wait_for 60 title_is "velmo 640x400 mode 1 - centre -0.8 + 0i - width 2.8 - escape count" ||
  fail "destroyed: the first picture did not finish"
xdotool windowclose "$wid"
ended_by "a destroyed window" 0 destroyed.png
[ ! -s "$work/velmo.err" ] || fail "a destroyed window: $(cat "$work/velmo.err")"

# A lost X connection (the server gone) ends velmo too: the snapshot
# written, status 1 and one line.
start lost 1
wait_for 60 title_is "velmo 640x400 mode 1 - centre -0.8 + 0i - width 2.8 - escape count" ||
  fail "lost: the first picture did not finish"
kill "$xvfb_pid"
wait "$xvfb_pid" 2>/dev/null
xvfb_pid=
ended_by "a lost connection" 1 lost.png
[ "$(cat "$work/velmo.err")" = "velmo: the connection to the display was lost" ] ||
  fail "a lost connection said: $(cat "$work/velmo.err")"

echo "view window test: all checks passed"
