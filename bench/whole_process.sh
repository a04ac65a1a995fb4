#!/bin/bash
# Whole processes of velmo as a script runs them: headless, 1280x1024, a key
# file drawing one picture ten times ("P" the full-detail pass, "F" the box
# renderer over the screen, "3" the relief) after the start-up picture, then
# "q". Prints each key's median wall time of RUNS runs in milliseconds, and
# the same for a start with "q" alone. Compare with the scalar model
# (velmo_bench --benchmark_filter=scalar_model): ten pictures plus the
# start-up picture.
#
#   bash bench/whole_process.sh VELMO [RUNS]   (default 11 runs)
set -euo pipefail
velmo=$(realpath "$1")
runs=${2:-11}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# Any palette will do: the drawing does not look at it.
head -c 768 /dev/zero >velmo.rgb
median_ms() {
  local keys=$1 times=()
  printf '%s' "$keys" >keys
  for _ in $(seq "$runs"); do
    local start end
    start=$(date +%s%N)
    VELMO_VIDEO=headless VELMO_KEYS=keys "$velmo" 5 >/dev/null
    end=$(date +%s%N)
    times+=($(( (end - start) / 1000 )))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {m=a[int((NR+1)/2)]; printf "%.1f", m/1000}'
}
echo "start and q: $(median_ms q) ms"
for key in P F 3; do
  echo "$key ten times: $(median_ms "$key$key$key$key$key$key$key$key$key${key}q") ms"
done
