#!/bin/bash
# Posters of growing size from one picture: time and peak memory of each
# (GNU time's maximum resident set size), to show that memory stays flat
# however large the poster. Not a test: figures go to standard output.
#
#   bash bench/poster_memory.sh [BUILD_FOLDER] [PICTURE.png]
#
# The picture defaults to the README's zoom picture.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$source_dir/build}" && pwd)
picture=$(realpath "${2:-$source_dir/docs/zoom.png}")
[ -x /usr/bin/time ] || { echo "poster_memory: /usr/bin/time (Debian package time) is missing" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '%-12s %10s %14s %12s\n' size seconds "max RSS (KB)" "PNG (MB)"
for size in 1000x1000 4000x4000 10000x10000 20000x20000; do
  /usr/bin/time -f '%e %M' -o "$work/time" "$build/velmo" --render "$picture" "$size" "$work/poster.png"
  read -r seconds rss < "$work/time"
  bytes=$(stat -c %s "$work/poster.png")
  awk -v s="$size" -v t="$seconds" -v r="$rss" -v b="$bytes" 'BEGIN { printf "%-12s %10s %14s %12.1f\n", s, t, r, b / 1048576 }'
done
