#!/bin/sh
# Builds GMP and MPFR, as fetch-libraries.sh unpacked them, for WebAssembly
# with Emscripten into static libraries, so that the page's deep views take
# their reference orbits from the very MPFR the native build links: the
# orbit is correctly rounded, so the same release gives the same bits with
# 32-bit limbs as with 64-bit ones. GMP is built in plain C (no assembly,
# host none). A folder that already holds both libraries is used as it is.
#
#   sh web/build-mpfr.sh FOLDER     # FOLDER/mpfr-wasm/{include,lib}
set -e

[ $# -eq 1 ] || { echo "usage: build-mpfr.sh FOLDER" >&2; exit 2; }
out=$(cd "$1" && pwd)
prefix=$out/mpfr-wasm
[ -f "$prefix/lib/libmpfr.a" ] && [ -f "$prefix/lib/libgmp.a" ] && [ -f "$prefix/include/mpfr.h" ] &&
  exit 0
rm -rf "$prefix"
log=$out/mpfr-wasm.log
: > "$log"

run() {  # what, command...
  what=$1
  shift
  "$@" >> "$log" 2>&1 || { tail -n 30 "$log" >&2; echo "build-mpfr.sh: $what failed (see $log)" >&2; exit 1; }
}

flags="-O2 -ffp-contract=off -fno-fast-math"

# Debian's GMP source leaves its manual out, and its own build drops the
# manual's folder from the generated configure script and makefile as well.
cd "$out/gmp"
sed -i 's| doc/Makefile||' configure
sed -i 's|^SUBDIRS = \(.*\) doc$|SUBDIRS = \1|' Makefile.in
run "configuring GMP" emconfigure ./configure --host=none --build="$(./config.guess)" \
  --disable-assembly --disable-shared --enable-static --prefix="$prefix" CC_FOR_BUILD=cc \
  CFLAGS="$flags"
run "building GMP" emmake make -j8
run "installing GMP" emmake make install

cd "$out/mpfr"
run "configuring MPFR" emconfigure ./configure --host=none --build="$(./config.guess)" \
  --disable-shared --enable-static --disable-thread-safe --with-gmp="$prefix" --prefix="$prefix" \
  CFLAGS="$flags"
run "building MPFR" emmake make -j8 -C src
run "installing MPFR" emmake make -C src install
