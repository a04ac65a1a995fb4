#!/bin/bash
# Builds the libFuzzer targets with clang-14, AddressSanitizer and
# UndefinedBehaviorSanitizer, then runs each one for SECONDS seconds
# (default 60) from its seed corpus. Any crash, hang, leak, sanitizer report
# or failed check ends the script with a non-zero status; the input that
# caused it is left in build-fuzz/findings/<target>/.
#
#   bash scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
build="${VELMO_FUZZ_BUILD:-build-fuzz}"
sh scripts/deps.sh clang

# clang evaluates constexpr tables in fewer steps than g++ allows by
# default, and warns about vector ABIs that g++ does not: both only here.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DVELMO_FUZZ=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
  -DCMAKE_CXX_FLAGS="-O1 -g -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -fconstexpr-steps=100000000 -Wno-psabi" \
  >/dev/null
cmake --build "$build" --target fuzz_all

# The targets run side by side, as many at a time as there are cores: each
# gets its SECONDS on a core of its own, as when they ran one after another.
jobs=$(nproc)
fuzz_one() {
  local target=$1 corpus=$2
  # Inputs found during the run go to a scratch corpus, so the committed
  # seeds stay small; findings get their own folder.
  local work="$build/corpus/$target"
  local findings="$build/findings/$target"
  mkdir -p "$work" "$findings"
  local options=()
  [ -f "fuzz/$target.options" ] && read -r -a options < "fuzz/$target.options"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "$build/fuzz/$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 \
    -print_final_stats=1 -artifact_prefix="$findings/" "${options[@]}" \
    "$work" "$corpus" > "$build/fuzz-$target.log" 2>&1
}
targets=()
for corpus in fuzz/corpus/*/; do
  target="$(basename "$corpus")"
  [ -x "$build/fuzz/$target" ] || continue
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
    wait -n
  done
  echo "fuzzing $target for ${seconds}s"
  rm -f "$build/fuzz-$target.status"
  (ended=0; fuzz_one "$target" "$corpus" || ended=$?; echo "$ended" > "$build/fuzz-$target.status") &
  targets+=("$target")
done
wait
status=0
for target in "${targets[@]}"; do
  if [ "$(cat "$build/fuzz-$target.status" 2>/dev/null)" != 0 ]; then
    echo "FINDING in $target (log: $build/fuzz-$target.log, input in $build/findings/$target/)"
    tail -n 40 "$build/fuzz-$target.log"
    status=1
  else
    echo "$target: $(grep -E '^stat::number_of_executed_units|^#[0-9]+.*DONE' "$build/fuzz-$target.log" | tail -n 1 || true)"
  fi
done
exit "$status"
