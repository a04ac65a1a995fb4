#!/bin/bash
# The explorer's core (explorer/*.cpp and *.h and the additions in
# explorer/around/, not explorer/platform) sees the machine only through
# the kit's contracts: of the platform it includes gravik.h, gravik_picture.h
# (picture files) and gravik_pool.h (the pool's hooks) alone, and nothing of
# SDL, libpng, X11 or Emscripten. Every other quoted include must be a file
# of the core or of around/, named without a folder. Lists each offending
# line and exits 1; exits 0 when there is none.
#
#   bash scripts/check-core-includes.sh [CORE_FOLDER]   (default explorer)
set -euo pipefail
core=${1:-$(cd "$(dirname "$0")/.." && pwd)/explorer}
status=0
shopt -s nullglob
for file in "$core"/*.cpp "$core"/*.h "$core"/around/*.cpp "$core"/around/*.h; do
  while IFS= read -r found; do
    line=${found%%:*}
    text=${found#*:}
    name=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^>"]*)[>"].*/\1/' <<<"$text")
    bad=""
    case "$name" in
      SDL*|*/SDL*|png.h|pngconf.h|zlib.h|X11/*|emscripten*|*/emscripten*)
        bad="a library of the platform" ;;
    esac
    if [ -z "$bad" ] && [[ "$text" =~ \#[[:space:]]*include[[:space:]]*\" ]]; then
      case "$name" in
        gravik.h|gravik_picture.h|gravik_pool.h) ;;
        */*) bad="not a contract of the kit nor a file of the core" ;;
        *) [ -f "$core/$name" ] || [ -f "$core/around/$name" ] ||
             bad="not a contract of the kit nor a file of the core" ;;
      esac
    fi
    if [ -n "$bad" ]; then
      echo "${file#"$core"/}:$line: includes $name: $bad"
      status=1
    fi
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include' "$file" || true)
done
[ "$status" -eq 0 ] && echo "the core includes of the platform only its contracts"
exit "$status"
