#!/bin/bash
# Fails, naming the files, when clang-format-14 would change any tracked C++
# source of the project (the house style is .clang-format).
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format-14 > /dev/null || { echo "clang-format-14 is missing (scripts/deps.sh test)" >&2; exit 1; }
mapfile -t sources < <(git ls-files '*.cpp' '*.h')
[ "${#sources[@]}" -gt 0 ] || { echo "no C++ sources found (not a git checkout?)" >&2; exit 1; }
unformatted=()
for source in "${sources[@]}"; do
  if ! clang-format-14 --dry-run --Werror "$source" > /dev/null 2>&1; then
    unformatted+=("$source")
  fi
done
if [ "${#unformatted[@]}" -gt 0 ]; then
  echo "not in the house style (run clang-format-14 -i on them):" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  exit 1
fi
