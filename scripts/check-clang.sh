#!/bin/bash
# Builds the evaluator's and renderers' agreement tests with clang-14 at -O2
# and runs them: the generic 2-lane path is the one that WebAssembly and ARM
# builds use, and clang's optimiser is the one that would expose anything
# it leaves undefined (lane compares, conversions, shifts, aliasing).
#
#   bash scripts/check-clang.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build="${VELMO_CLANG_BUILD:-build-clang}"
sh scripts/deps.sh clang

# clang evaluates constexpr tables in fewer steps than g++ allows by
# default, and warns about vector ABIs that g++ does not.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DCMAKE_CXX_FLAGS="-fconstexpr-steps=100000000 -Wno-psabi" >/dev/null
cmake --build "$build" --target explorer_test_point explorer_test_point_batch \
  explorer_test_renderers_batch
cd "$build"
ctest --output-on-failure -j 4 -R '^(point_test|PointBatch|RenderersAgree|Modes/RenderersAgree)'
