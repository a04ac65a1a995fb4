#!/bin/bash
# Colour cycling in velmo's own window under Xvfb: after c the presented
# colours move while velmo waits for a key, keys still work meanwhile (a new
# style is drawn, ] names the next palette in the title), and a second c
# stops them; the snapshot and F12 hold the colours as shown, over the very
# colour indices that the same keys give on the headless screen.
# Every wait is bounded.
# Usage: cycle_window_test.sh VELMO PALETTE CHECK
set -u
velmo=$1
palette=$2
check=$3
for tool in Xvfb xdotool xwd python3; do
  command -v "$tool" >/dev/null || { echo "cycle window test: $tool is missing (see scripts/deps.sh)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/velmo-cycle-window-XXXXXX") || exit 1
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
  echo "cycle window test: $*" >&2
  for f in velmo.err xvfb.err check.err; do
    [ -s "$work/$f" ] && { echo "--- $f:" >&2; cat "$work/$f" >&2; }
  done
  exit 1
}

. "$(dirname "$0")/xvfb_session.sh"

start_xvfb 1400x1000

(cd "$work" && exec env -u VELMO_VIDEO -u VELMO_KEYS -u VELMO_TYPEAHEAD \
    VELMO_RECORD=cycle.keys VELMO_SNAPSHOT=cycle.png \
    "$velmo" 1 > "$work/velmo.out" 2> "$work/velmo.err") &
velmo_pid=$!
find_window() { wid=$(xdotool search --name '^velmo [0-9]+x[0-9]+ mode' 2>/dev/null | head -n1); [ -n "$wid" ]; }
wait_for 30 find_window || fail "no velmo window"
timeout 20 xdotool windowfocus --sync "$wid" || fail "the window cannot be focused"
eval "$(xdotool getwindowgeometry --shell "$wid")"

title_is() { [ "$(xdotool getwindowname "$wid" 2>/dev/null)" = "$1" ]; }
screenshot() { xwd -root -silent > "$work/$1.xwd" 2>/dev/null; }
settled() {
  screenshot one && sleep 0.3 && screenshot two &&
    "$check" same "$work/one.xwd" "$work/two.xwd" "$X" "$Y" "$WIDTH" "$HEIGHT" 2> "$work/check.err"
}
moving() {
  screenshot one && sleep 0.3 && screenshot two &&
    "$check" differ "$work/one.xwd" "$work/two.xwd" "$X" "$Y" "$WIDTH" "$HEIGHT" 30 2> "$work/check.err"
}
start_title="velmo 640x400 mode 1 - centre -0.8 + 0i - width 2.8 - escape count"
wait_for 30 title_is "$start_title" || fail "the first picture did not finish"
wait_for 20 settled || fail "the picture does not settle before cycling: $(cat "$work/check.err")"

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
wait_for 20 settled || fail "the colours still move after the second c: $(cat "$work/check.err")"
xdotool key F12
wait_for 20 test -s "$work/velmo-1.png" || fail "F12 wrote no velmo-1.png"
xdotool type q
wait_for 20 eval '! kill -0 "$velmo_pid" 2>/dev/null' || fail "q did not end velmo"
wait "$velmo_pid"
status=$?
velmo_pid=
[ "$status" -eq 0 ] || fail "velmo ended with status $status"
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
echo "cycle window test: all checks passed"
