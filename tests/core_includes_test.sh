#!/bin/bash
# The core's include check passes on the real core and catches each kind of
# include the core may not have, in a core made up for the test.
set -euo pipefail
check=$1 core=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

bash "$check" "$core" || fail "the real core"

mkdir "$work/core"
printf '#pragma once\n' > "$work/core/own.h"
printf '#include <cmath>\n#include "gravik.h"\n#include "own.h"\n' > "$work/core/good.cpp"
bash "$check" "$work/core" > /dev/null || fail "a core that includes only what it may"

for bad in '<SDL.h>' '<SDL2/SDL_video.h>' '<png.h>' '<emscripten/html5.h>' '<X11/Xlib.h>' \
           '"gravik_inspect.h"' '"kit.h"' '"platform/kit.h"' '"../tests/helper.h"'; do
  printf '#include "own.h"\n  #  include %s\n' "$bad" > "$work/core/bad.cpp"
  out=$(bash "$check" "$work/core") && fail "$bad passed"
  [[ "$out" == "bad.cpp:2: includes "* ]] || fail "$bad: $out"
done
rm "$work/core/bad.cpp"

# The additions in around/ are held to the same, and may include the core.
mkdir "$work/core/around"
printf '#include "own.h"\n#include "gravik_picture.h"\n' > "$work/core/around/added.cpp"
bash "$check" "$work/core" > /dev/null || fail "an addition that includes only what it may"
printf '#include "own.h"\n#include "kit.h"\n' > "$work/core/around/added.cpp"
out=$(bash "$check" "$work/core") && fail "kit.h passed in around/"
[[ "$out" == "around/added.cpp:2: includes "* ]] || fail "around/: $out"
rm "$work/core/around/added.cpp"
echo "the include check catches every kind of include the core may not have"
