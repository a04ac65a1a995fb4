#!/bin/sh
# Installs the Debian packages of the named groups (default: build), or,
# when not root, prints the line that would and stops.
#
#   sh scripts/deps.sh [build] [test] [clang] [web] [aarch64]
#
# build: what building and running the three programs need (make run).
# test:  what the tests, benchmarks, manual-page and package checks need
#        (make test installs build and test); libtbb-dev only for the
#        benchmark that sets velmo's pool against oneTBB; ffmpeg (ffmpeg and
#        ffprobe) for the zoom videos' tests and benchmark; libmpfr-dev for
#        the point math's reference in its tests.
# clang: the clang toolchain of the fuzz targets and the clang build check,
#        installed by the scripts that use it.
# web:   the web page's build (Debian's Emscripten, clang 16 for the one
#        file that clang 14 miscompiles for WebAssembly, and what fetches
#        and unpacks the source packages of zlib and libpng, which the
#        module's PNG files need, and GMP and MPFR for its deep mode) and its tests in a headless Chromium
#        (make web, make web-test).
# aarch64: the cross compiler, qemu-user and the arm64 libraries of the
#        aarch64 check (adds the arm64 architecture to dpkg first).
# One package a line, so that additions merge.
set -e

build="
cmake
ninja-build
g++
make
pkg-config
libsdl2-dev
libsdl2-ttf-dev
libx11-dev
fonts-dejavu-core
libpng-dev
libmpfr-dev
"

test="
libgtest-dev
libgmock-dev
libbenchmark-dev
libtbb-dev
libmpfr-dev
xvfb
xauth
xdotool
x11-apps
time
groff-base
man-db
dpkg-dev
file
imagemagick
lintian
desktop-file-utils
clang-format-14
ffmpeg
"

clang="
clang-14
libclang-rt-14-dev
"

web="
emscripten
binaryen
clang-16
dpkg-dev
debian-archive-keyring
xz-utils
bzip2
chromium
chromium-driver
python3
python3-selenium
"

aarch64="
g++-aarch64-linux-gnu
qemu-user
libpng-dev:arm64
libgtest-dev:arm64
libgmock-dev:arm64
libbenchmark-dev:arm64
libmpfr-dev:arm64
"

[ $# -eq 0 ] && set -- build
wanted=""
for group in "$@"; do
  case "$group" in
    build) wanted="$wanted $build" ;;
    test) wanted="$wanted $test" ;;
    clang) wanted="$wanted $clang" ;;
    web) wanted="$wanted $web" ;;
    aarch64) wanted="$wanted $aarch64" ;;
    *) echo "deps.sh: unknown group '$group' (build, test, clang, web or aarch64)" >&2; exit 2 ;;
  esac
done

missing=""
for p in $wanted; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "installing:$missing"
  case "$missing" in
    *:arm64*) dpkg --print-foreign-architectures | grep -qx arm64 || dpkg --add-architecture arm64 ;;
  esac
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y $missing
else
  echo "missing Debian packages; please run:"
  case "$missing" in *:arm64*) echo "  sudo dpkg --add-architecture arm64 && sudo apt-get update" ;; esac
  echo "  sudo apt-get install -y$missing"
  exit 1
fi
