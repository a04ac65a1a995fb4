#!/bin/bash
# scripts/run.sh as a user starts it, on a copy of the build folder: without
# a display it plays the demonstration and names its pictures; in a window
# (under Xvfb) it says where F12 saves pictures, and the explorer's
# "wrote the picture" line appears while the explorer still runs, not after
# it ends. Every wait is bounded.
# Usage: run_script_test.sh RUN_SH VELMO VELMO_RGB
set -u
run_sh=$1
velmo=$2
palette=$3
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "run.sh test: $tool is missing (see scripts/deps.sh)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/velmo-run-XXXXXX") || exit 1
xvfb_pid=
run_pid=
cleanup() {
  [ -n "$run_pid" ] && kill "$run_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "run.sh test: $*" >&2
  [ -s "$work/out" ] && { echo "--- output:" >&2; cat "$work/out" >&2; }
  exit 1
}
# wait_for and start_xvfb, shared with the window tests.
. "$(dirname "$0")/../platform/xvfb_session.sh"

mkdir "$work/build"
cp "$velmo" "$palette" "$(dirname "$velmo")/velmo-window.so" "$work/build/"
build=$work/build

# --- No display: the demonstration. -----------------------------------------
env -u DISPLAY -u WAYLAND_DISPLAY -u VELMO_VIDEO sh "$run_sh" "$build" > "$work/out" 2>&1 \
  || fail "the demonstration ended with status $?"
for stage in 1-style 2-zoom 3-relief; do
  grep -qF "  $build/demo/$stage.png" "$work/out" || fail "the demonstration does not name $stage.png"
  [ -s "$build/demo/$stage.png" ] || fail "$build/demo/$stage.png was not written"
done

# --- A window: messages as they come. ----------------------------------------
start_xvfb 1280x1024

env -u VELMO_VIDEO sh "$run_sh" "$build" 1 > "$work/out" 2>&1 &
run_pid=$!
said_where() { grep -qxF "velmo: F12 saves the screen as velmo-N.png in $build" "$work/out"; }
wait_for 20 said_where || fail "run.sh does not say where pictures are saved"
find_window() { wid=$(xdotool search --name '^velmo' 2>/dev/null | head -n1); [ -n "$wid" ]; }
wait_for 20 find_window || fail "no velmo window"
timeout 20 xdotool windowfocus --sync "$wid" || fail "the window cannot be focused"
xdotool key F12
wrote() { grep -qxF "velmo: wrote the picture velmo-1.png" "$work/out"; }
wait_for 20 wrote || fail "the F12 message did not appear while velmo runs"
kill -0 "$run_pid" 2>/dev/null || fail "velmo ended before q"
[ -s "$build/velmo-1.png" ] || fail "velmo-1.png is not in the build folder"
xdotool key q
gone() { ! kill -0 "$run_pid" 2>/dev/null; }
wait_for 20 gone || fail "q did not end velmo"
wait "$run_pid"
status=$?
run_pid=
[ "$status" -eq 0 ] || fail "run.sh ended with status $status"
[ "$(grep -c "wrote the picture" "$work/out")" -eq 1 ] || fail "the F12 message was repeated"
exit 0
