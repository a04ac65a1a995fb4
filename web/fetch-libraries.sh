#!/bin/sh
# Fetches the Debian source packages of zlib, libpng, GMP and MPFR, the same
# releases the native build links, and unpacks them with Debian's patches
# applied, for the web page's module to compile for WebAssembly
# (web/libraries.cmake, web/build-mpfr.sh). Nothing of them is kept in the
# repository; a folder that already holds all four is used as it is.
#
#   sh web/fetch-libraries.sh FOLDER     # FOLDER/zlib, libpng, gmp, mpfr
#
# apt-get reads a sources list of its own (bookworm's source archives, with
# its updates and security fixes) into FOLDER/apt, so the machine's own
# lists and caches stay untouched, and it checks every file against the
# archive's signed index.
set -e

[ $# -eq 1 ] || { echo "usage: fetch-libraries.sh FOLDER" >&2; exit 2; }
out=$1
[ -f "$out/zlib/zlib.h" ] && [ -f "$out/libpng/png.h" ] && [ -f "$out/gmp/gmp-h.in" ] &&
  [ -f "$out/mpfr/src/mpfr.h" ] && exit 0

apt_dir=$out/apt
rm -rf "$apt_dir" "$out/zlib" "$out/libpng" "$out/gmp" "$out/mpfr"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/sources"
cat > "$apt_dir/debian.sources" <<EOF
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF

apt_get() {
  apt-get -q -o Dir::Etc::SourceList="$apt_dir/debian.sources" -o Dir::Etc::SourceParts=/dev/null \
    -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache" \
    -o Debug::NoLocking=true "$@"
}

apt_get update > "$apt_dir/update.log" 2>&1 ||
  { cat "$apt_dir/update.log" >&2; echo "fetch-libraries.sh: cannot read Debian's source lists" >&2; exit 1; }
(cd "$apt_dir/sources" && apt_get source --download-only zlib libpng1.6 gmp mpfr4) > "$apt_dir/source.log" 2>&1 ||
  { cat "$apt_dir/source.log" >&2; echo "fetch-libraries.sh: cannot fetch zlib, libpng, GMP and MPFR" >&2; exit 1; }

# apt-get has checked every file against the signed index, so the
# uploaders' own signatures (whose keys are not on the machine) are not
# asked for again.
unpack() {  # source package, folder
  (cd "$apt_dir/sources" && dpkg-source -q --no-check -x "$1"_*.dsc "$2" > /dev/null)
  mv "$apt_dir/sources/$2" "$out/$2"
}
unpack zlib zlib
unpack libpng1.6 libpng
unpack gmp gmp
unpack mpfr4 mpfr
