#!/bin/bash
# Tests, fuzz targets and benchmarks reach into the kit only through its
# contracts and its inspection (gravik.h, gravik_picture.h, gravik_pool.h,
# gravik_inspect.h): no header of the kit's own (kit.h, frame.h,
# window_help.h, ...). Lists each offending line and exits 1; exits 0 when
# there is none.
#
#   bash scripts/check-test-includes.sh [ROOT]   (default: this checkout)
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
platform=$root/explorer/platform
status=0
while IFS= read -r found; do
  file=${found%%:*}
  rest=${found#*:}
  line=${rest%%:*}
  text=${rest#*:}
  name=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]*)".*/\1/' <<<"$text")
  base=${name##*/}
  case "$base" in
    gravik.h|gravik_picture.h|gravik_pool.h|gravik_inspect.h) continue ;;
  esac
  if [ -f "$platform/$base" ]; then
    echo "${file#"$root"/}:$line: includes $name: a header of the kit's own"
    status=1
  fi
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' \
           --include='*.cpp' --include='*.h' "$root/tests" "$root/fuzz" "$root/bench" || true)
[ "$status" -eq 0 ] && echo "tests, fuzz targets and benchmarks include only the kit's contracts"
exit "$status"
