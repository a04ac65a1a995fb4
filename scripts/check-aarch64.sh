#!/bin/bash
# Proof on a second architecture: cross-builds the explorer's core, the
# headless explorer and the palette tools for aarch64 (Debian's cross
# compiler, arm64 multiarch libraries, cmake/aarch64-linux-gnu.cmake), runs
# a chosen part of their tests under qemu-user, and compares what the
# aarch64 programs make with what the x86 build makes, byte for byte: the
# headless snapshots of key scripts in every colouring style, a zoom and the
# relief, the palettes the converter writes, and what huemap reads.
#
#   bash scripts/check-aarch64.sh [X86_BUILD_FOLDER]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$(pwd)
x86_build=$(cd "${1:-build}" && pwd)
arm_build="${VELMO_ARM64_BUILD:-build-arm64}"
emulator=(qemu-aarch64 -L /usr/aarch64-linux-gnu)
sh scripts/deps.sh aarch64

# Without the worker pool: Debian 12's qemu-user (7.2) does not get a
# second thread started on this machine (a program that only starts one
# std::thread hangs in the emulator before its clone), and the pictures are
# the same on any number of threads, which the x86 run tests.
cmake -S . -B "$arm_build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/aarch64-linux-gnu.cmake" \
  -DVELMO_WINDOW=OFF -DVELMO_POOL=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR="${CI:+ON}" >/dev/null

# The test programs of the evaluator, the renderers, the kit's primitives
# and the command loop, each run whole under the emulator, all at once.
# Left to the x86 run: the tests that start the programs as a user does
# (each program they start would need the emulator), the death tests
# (qemu-user does not carry gtest's clone of the process) and the window.
tests=(explorer/explorer_test_point explorer/explorer_test_point_batch
  explorer/explorer_test_renderers_batch explorer/explorer_test_row_renderer
  explorer/explorer_test_box_renderer explorer/explorer_test_relief
  explorer/explorer_test_selection_box explorer/explorer_test_command_loop
  platform/platform_test_primitives platform/platform_test_triangle
  platform/platform_test_png platform/platform_test_keys
  deep/deep_test_deep_float deep/deep_test_deep_view deep/deep_test_deep_evaluator)
targets=(velmo huelist huegrab huemap palettes)
for t in "${tests[@]}"; do targets+=("$(basename "$t")"); done
cmake --build "$arm_build" --target "${targets[@]}"
cmake --build "$x86_build" --target velmo huemap palettes >/dev/null
arm_build=$(cd "$arm_build" && pwd)

file "$arm_build/velmo" | grep -q 'ARM aarch64' \
  || { echo "$arm_build/velmo is not an aarch64 program" >&2; exit 1; }

logs=$(mktemp -d)
pids=()
# The deep evaluator's seahorse view at 20000 iterations (thousands of
# brute-force pixels) would take several minutes in the emulator: the
# x86 runs take it, and its paths' code is what every other deep view
# here runs; the deep pictures below are compared byte for byte.
for t in "${tests[@]}"; do
  "${emulator[@]}" "$arm_build/tests/$t" --gtest_filter='-*DeathTest*:*seahorse_N20000*' \
    >"$logs/$(basename "$t").log" 2>&1 &
  pids+=($!)
done
failed=0
for k in "${!tests[@]}"; do
  log="$logs/$(basename "${tests[$k]}").log"
  if wait "${pids[$k]}"; then
    echo "aarch64: ${tests[$k]}: $(grep -E '^\[  PASSED' "$log")"
  else
    cat "$log"
    echo "aarch64: ${tests[$k]} FAILED"
    failed=1
  fi
done
rm -rf "$logs"
[ "$failed" -eq 0 ] || exit 1

# The same key scripts on both machines give the same snapshot bytes.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$x86_build/velmo.rgb" "$work/velmo.rgb"
repeat() { local i; for ((i = 0; i < $2; i++)); do printf '%s' "$1"; done; }
differ=0
# NAME MODE KEYS [ARGUMENTS...]: velmo [ARGUMENTS...] MODE, or with
# ARGUMENTS a picture after the mode when it ends in .png.
compare() {
  local name=$1 mode=$2 keys=$3
  shift 3
  local args=("$mode")
  for a in "$@"; do
    case "$a" in *.png) args+=("$a") ;; *) args=("$a" "${args[@]}") ;; esac
  done
  printf '%s' "$keys" > "$work/$name.keys"
  (cd "$work" && VELMO_VIDEO=headless VELMO_KEYS="$name.keys" \
     VELMO_SNAPSHOT="$name-x86.png" "$x86_build/velmo" "${args[@]}" >/dev/null)
  (cd "$work" && VELMO_VIDEO=headless VELMO_KEYS="$name.keys" \
     VELMO_SNAPSHOT="$name-aarch64.png" "${emulator[@]}" "$arm_build/velmo" "${args[@]}" >/dev/null)
  if cmp -s "$work/$name-x86.png" "$work/$name-aarch64.png"; then
    echo "same bytes on aarch64 and x86: $name (mode $mode)"
  else
    echo "DIFFERENT on aarch64 and x86: $name (mode $mode)"
    differ=1
  fi
}
zoom="$(repeat 6 64)$(repeat 2 34)+++++e"
# Three zooms further, onto the spirals of the valley's edge, where most
# orbits run long.
centre="$(repeat 6 63)$(repeat 2 39)"
deeper="$zoom$(repeat 6 20)$(repeat 2 22)e${centre}e${centre}e"
compare escape-count 1 "q"
compare escape-count-zoom 1 "${zoom}q"
compare escape-count-deep 2 "${deeper}Fq"
compare logarithm 1 "Tq"
compare logarithm-deep 1 "T${deeper}q"
compare sine 1 "TTq"
compare sine-deep 1 "TT${deeper}q"
compare relief 1 "3q"
compare relief-deep 1 "${deeper}3q"
# Deep mode: the README's view 1e-100 wide (4096 iterations) as it opens,
# zoomed on by a box, in the logarithm style and as a relief; and the
# zooms above with --deep, which doubles resolve (the same as without).
cp "$source_dir/docs/deep.png" "$work/deep-view.png"
compare deep-view 1 "q" deep-view.png
compare deep-view-zoom 1 "+++++$(repeat 6 40)$(repeat 2 30)eq" deep-view.png
compare deep-view-logarithm 1 "Tq" deep-view.png
compare deep-view-relief 1 "3q" deep-view.png
compare deep-option 2 "${deeper}Fq" --deep

for palette in "$x86_build"/palettes/*.rgb; do
  name=$(basename "$palette")
  if cmp -s "$palette" "$arm_build/palettes/$name"; then
    echo "same bytes on aarch64 and x86: palette $name"
  else
    echo "DIFFERENT on aarch64 and x86: palette $name"
    differ=1
  fi
done

# huemap reads every seed of its fuzz corpus alike: the same palette bytes
# (or none), message and status.
for seed in "$source_dir"/fuzz/corpus/fuzz_huemap/*; do
  name=$(basename "$seed")
  cp "$seed" "$work/$name.in"
  x86=$(cd "$work" && "$x86_build/huemap" "$name.in" "$name-x86.rgb"; echo "status $?")
  arm=$(cd "$work" && "${emulator[@]}" "$arm_build/huemap" "$name.in" "$name-aarch64.rgb"; echo "status $?")
  if [ "$x86" = "$arm" ] && { [ ! -e "$work/$name-x86.rgb" ] && [ ! -e "$work/$name-aarch64.rgb" ] ||
                              cmp -s "$work/$name-x86.rgb" "$work/$name-aarch64.rgb"; }; then
    echo "same bytes on aarch64 and x86: huemap of $name"
  else
    echo "DIFFERENT on aarch64 and x86: huemap of $name"
    differ=1
  fi
done
exit "$differ"
