#!/bin/sh
# Starts the explorer in a window from the build folder, which holds the
# default velmo.rgb that the build makes:
#
#   sh scripts/run.sh BUILD_FOLDER [RESOLUTION_NUMBER]   (default 3: 800x600)
#
# Without a display it says so and plays a short demonstration on the
# headless screen instead (a zoom, a change of colouring style and the
# relief), saving each stage as a PNG and printing where they are. In the
# window, F12 saves the screen in the build folder; it says so at the start.
set -u

build=${1:-build}
[ $# -gt 0 ] && shift
if [ ! -x "$build/velmo" ]; then
  echo "run.sh: $build/velmo is missing; run make build first" >&2
  exit 1
fi
if [ ! -f "$build/velmo.rgb" ]; then
  echo "run.sh: $build/velmo.rgb is missing; run make build first" >&2
  exit 1
fi
build=$(cd "$build" && pwd)
[ $# -eq 0 ] && set -- 3

# KEY N: the key N times.
repeat() {
  i=0
  while [ "$i" -lt "$2" ]; do printf '%s' "$1"; i=$((i + 1)); done
}

demo() {
  echo "velmo: no display can be opened; playing a demonstration on the headless screen instead"
  out=$build/demo
  mkdir -p "$out" || exit 1
  # The logarithm style of the default view; back to the escape count (two
  # more style changes) and the box moved to the valley between the main
  # body and the large bulb, grown and zoomed into; the relief of that.
  zoom="TTT$(repeat 6 64)$(repeat 2 34)+++++e"
  stage() {
    printf '%s' "$2" > "$out/$1.keys" || exit 1
    if ! (cd "$build" && VELMO_VIDEO=headless VELMO_KEYS="$out/$1.keys" \
          VELMO_SNAPSHOT="$out/$1.png" ./velmo 1 >/dev/null); then
      echo "run.sh: the demonstration could not be rendered" >&2
      exit 1
    fi
    echo "  $out/$1.png  ($3)"
  }
  echo "the pictures, one per stage (each stage's keys are in its .keys file):"
  stage 1-style "Tq" "the logarithm style"
  stage 2-zoom "${zoom}q" "back to the escape count, zoomed in"
  stage 3-relief "${zoom}3q" "the relief of the zoomed view"
  echo "the demonstration ends with $out/3-relief.png"
  exit 0
}

# A window needs a display server; without one there is nothing to try.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  demo
fi

# The explorer's messages on standard error ("wrote the picture ...") are
# passed on as they come and kept: the kit explains there why a window
# cannot be opened, and that one case turns into the demonstration.
echo "velmo: F12 saves the screen as velmo-N.png in $build"
errors=$(mktemp) || exit 1
status_file=$(mktemp) || exit 1
{ { (cd "$build" && VELMO_VIDEO=window ./velmo "$@"; echo $? > "$status_file") 2>&1 1>&3 3>&- \
    | tee "$errors" >&2; } 3>&1; }
status=$(cat "$status_file")
rm -f "$status_file"
if [ "$status" -ne 0 ] && grep -q "VELMO_VIDEO=headless" "$errors"; then
  rm -f "$errors"
  demo
fi
rm -f "$errors"
exit "$status"
