#!/bin/bash
# Builds the Debian package from a build folder, checks it with lintian
# (no error, no warning) and desktop-file-validate, installs it, uses each
# installed program once as a user would (velmo also as the desktop entry
# starts it), runs the README's examples for an installed package, opens
# the manual pages and removes the package again, whatever happens on the
# way.
#
#   bash scripts/ci-package.sh BUILD_FOLDER
#
# Must run as root (dpkg -i). The build folder is configured for the
# prefix /usr first, so the programs and pages name the palettes folder
# the package really installs.
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: bash scripts/ci-package.sh BUILD_FOLDER" >&2
  exit 2
fi
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(mkdir -p "$1" && cd "$1" && pwd)
prefix=/usr
palettes=$prefix/share/velmo/palettes

fail() { echo "ci-package: FAIL: $*" >&2; exit 1; }
step() { echo "ci-package: $*"; }

[ "$(id -u)" -eq 0 ] || fail "must run as root (it installs the package with dpkg -i)"

# Never replace what we did not put there.
if dpkg-query -W -f='${Status}' velmo 2>/dev/null | grep -q "install ok installed"; then
  fail "a package named velmo is already installed; remove it first"
fi
for program in velmo huelist huegrab huemap; do
  [ ! -e "$prefix/bin/$program" ] || fail "$prefix/bin/$program exists already"
done

work=$(mktemp -d)
installed=0
cleanup() {
  status=$?
  if [ "$installed" -eq 1 ]; then
    step "removing the package"
    dpkg -r velmo >/dev/null || { echo "ci-package: dpkg -r velmo failed" >&2; status=1; }
  fi
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# --- Build and pack ----------------------------------------------------------
step "building in $build for prefix $prefix"
quietly() { "$@" > "$work/log" 2>&1 || { cat "$work/log"; fail "$* failed"; }; }
# On the shared libraries, as Debian wants its packages built.
quietly cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_INSTALL_PREFIX=$prefix \
  -DVELMO_STATIC_LIBRARIES=OFF
quietly cmake --build "$build"
(cd "$build" && quietly cpack -G DEB -B "$work/package")
shopt -s nullglob
debs=("$work"/package/velmo_*.deb)
shopt -u nullglob
[ ${#debs[@]} -eq 1 ] || fail "expected one velmo_*.deb, found ${#debs[@]}"
deb=${debs[0]}
step "built $(basename "$deb")"

# --- Metadata ----------------------------------------------------------------
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = velmo ] || fail "Package is '$(field Package)'"
version=$(sed -n 's/^project(velmo VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', project says '$version'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
[ "$(field Section)" = graphics ] || fail "Section is '$(field Section)'"
depends=$(field Depends)
step "Depends: $depends"
# PACKAGE: whether Depends names it (alone or as one of alternatives).
depends_on() { echo "$depends" | tr ',|' '\n\n' | awk '{print $1}' | grep -qxF "$1"; }
# The window and the snapshots need these two whatever the linker says.
for package in libsdl2-2.0-0 libpng16-16; do
  depends_on "$package" || fail "Depends lacks $package"
done
# Every library a packed program needs comes from a package it depends on.
dpkg-deb -x "$deb" "$work/root"
module=$(cd "$work/root" && find ".$prefix/lib" -path '*/velmo/velmo-window.so' | head -n1)
[ -n "$module" ] || fail "package lacks the window module (lib/.../velmo/velmo-window.so)"
for program in velmo huelist huegrab huemap "$module"; do
  binary=$work/root$prefix/bin/$program
  [ "$program" = "$module" ] && binary=$work/root/$module
  for library in $(readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    path=$(ldd "$binary" | awk -v l="$library" '$1 == l {print $3}')
    [ -n "$path" ] || fail "$program needs $library, which is not found"
    # dpkg knows a file by the path it was unpacked to, which /usr-merge
    # may have made another path than the one the loader finds.
    real=$(readlink -f "$path")
    owner=$(dpkg -S "*/$(basename "$(dirname "$real")")/$(basename "$real")" 2>/dev/null \
      | head -n1 | cut -d: -f1)
    [ -n "$owner" ] || fail "no package owns $real"
    depends_on "$owner" || fail "$program needs $library from $owner, not in Depends"
  done
done
contents=$(dpkg-deb -c "$deb" | awk '{print $NF}')
icon_sizes="16 22 24 32 48 64 128 256"
icons=$(for size in $icon_sizes; do echo "share/icons/hicolor/${size}x${size}/apps/velmo.png"; done)
for path in bin/velmo bin/huelist bin/huegrab bin/huemap \
            share/man/man1/velmo.1.gz share/man/man1/huelist.1.gz share/man/man1/huegrab.1.gz \
            share/man/man1/huemap.1.gz \
            share/velmo/palettes/default.rgb share/velmo/palettes/default.txt \
            share/doc/velmo/copyright share/doc/velmo/changelog.gz \
            share/applications/velmo.desktop libexec/velmo/velmo-desktop $icons; do
  echo "$contents" | grep -qx "\.$prefix/$path" || fail "package lacks $prefix/$path"
done
sh "$source_dir/packaging/check-icons.sh" "$work/root$prefix/share/icons" $icon_sizes \
  || fail "an icon is not the size of its folder"

# --- What Debian asks of a package --------------------------------------------
step "lintian"
status=0
lintian --fail-on error,warning --tag-display-limit 0 "$deb" > "$work/lintian.log" 2>&1 || status=$?
grep -v "running with root privileges" "$work/lintian.log" || true
[ "$status" -eq 0 ] || fail "lintian reports errors or warnings"
step "desktop-file-validate"
report=$(desktop-file-validate "$work/root$prefix/share/applications/velmo.desktop" 2>&1) \
  || fail "desktop-file-validate: $report"
[ -z "$report" ] || fail "desktop-file-validate: $report"

# --- Install -----------------------------------------------------------------
step "installing"
installed=1
# Minimal Debian images may exclude manual pages from every package; these
# are part of what is being tested, so they are let in.
dpkg -i --path-include="$prefix/share/man/man1/*" "$deb" >/dev/null

# --- The explorer, headless, from a folder of the user's -------------------
step "running $prefix/bin/velmo headless"
mkdir "$work/explore"
cd "$work/explore"
cp "$palettes/default.rgb" velmo.rgb
printf '66++eTt3q' > keys
status=0
VELMO_VIDEO=headless VELMO_KEYS=keys VELMO_SNAPSHOT=picture.png \
  "$prefix/bin/velmo" 1 > out.txt 2>&1 || status=$?
[ "$status" -eq 0 ] || { cat out.txt; fail "velmo ended with status $status"; }
[ -s picture.png ] || fail "velmo wrote no picture.png"
[ "$(head -c 8 picture.png | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] \
  || fail "picture.png is not a PNG"
# IHDR: width 640, height 400, bit depth 8, colour type 3 (indexed).
[ "$(od -An -j16 -N10 -tx1 picture.png | tr -d ' \n')" = 00000280000001900803 ] \
  || fail "picture.png is not an indexed 640x400 picture"

# Without velmo.rgb it says where the installed palettes are.
mkdir "$work/empty"
cd "$work/empty"
printf 'q' > keys
status=0
report=$(VELMO_VIDEO=headless VELMO_KEYS=keys "$prefix/bin/velmo" 1 2>&1) || status=$?
[ "$status" -eq 1 ] || fail "velmo without velmo.rgb ended with status $status"
echo "$report" | grep -qF "$palettes" || fail "the missing-palette report does not name $palettes: $report"
[ -d "$palettes" ] || fail "$palettes does not exist"

# --- The README's examples for the installed package -------------------------
step "running the README's examples for the installed package"
mkdir "$work/readme"
bash "$source_dir/tests/tools/readme_examples_test.sh" "$source_dir/README.md" --installed "$work/readme" \
  > "$work/readme.log" 2>&1 || { cat "$work/readme.log"; fail "a README example failed"; }

# --- From the desktop's menu ------------------------------------------------
# The entry's command, run as the menu runs it: in the home folder, here
# one without a velmo.rgb, so velmo runs in the user's own folder, seeded
# with the default palette; a second start finds it there. A folder that
# has a velmo.rgb is used as it is.
step "starting velmo as the desktop entry does"
command=$(sed -n 's/^Exec=//p' "$prefix/share/applications/velmo.desktop")
[ "$command" = "$prefix/libexec/velmo/velmo-desktop" ] || fail "the desktop entry runs '$command'"
mkdir "$work/home"
desktop_run() {  # FOLDER: runs the entry's command there; the picture shows where velmo ran
  (cd "$1" && HOME=$work/home XDG_DATA_HOME= VELMO_VIDEO=headless VELMO_KEYS=$work/menu.keys \
     VELMO_SNAPSHOT=menu.png "$command" > "$work/menu.out" 2>&1) \
    || { cat "$work/menu.out"; fail "the desktop entry's command failed in $1"; }
}
printf '66eq' > "$work/menu.keys"
own=$work/home/.local/share/velmo
desktop_run "$work/home"
cmp -s "$own/velmo.rgb" "$palettes/default.rgb" || fail "$own/velmo.rgb is not the default palette"
[ -s "$own/menu.png" ] || fail "velmo did not run in $own"
[ ! -e "$work/home/menu.png" ] || fail "velmo ran in the home folder, which has no velmo.rgb"
printf 'x' >> "$own/velmo.rgb"                    # the user's own palette is kept
rm "$own/menu.png"
desktop_run "$work/home"
[ "$(stat -c %s "$own/velmo.rgb")" -eq 769 ] || fail "the user's velmo.rgb was replaced"
[ -s "$own/menu.png" ] || fail "velmo did not run in $own the second time"
mkdir "$work/mine"
cp "$palettes/fire.rgb" "$work/mine/velmo.rgb"
desktop_run "$work/mine"
[ -s "$work/mine/menu.png" ] || fail "velmo did not run in a folder that has a velmo.rgb"

# --- huelist: a text of 768 numbers ------------------------------------------
step "running $prefix/bin/huelist"
mkdir "$work/list"
cd "$work/list"
{
  echo "300 -1 12abc"          # the number rule: 44, 255, 12
  for i in $(seq 1 255); do echo "$i $((255 - i)) $(( (i * 7) % 256 ))"; done
} > colours.txt
output=$("$prefix/bin/huelist" colours.txt mine.rgb) || fail "huelist ended with status $?"
[ -z "$output" ] || fail "huelist printed: $output"
{
  echo "44 255 12"
  for i in $(seq 1 255); do echo "$i $((255 - i)) $(( (i * 7) % 256 ))"; done
} > expected.txt
od -An -v -tu1 -w3 mine.rgb | awk '{print $1, $2, $3}' > got.txt
[ "$(stat -c %s mine.rgb)" -eq 768 ] || fail "huelist wrote $(stat -c %s mine.rgb) bytes"
cmp -s got.txt expected.txt || fail "huelist wrote other bytes than the text says"

# --- huegrab: an 8-bit bitmap made here --------------------------------------
step "running $prefix/bin/huegrab"
mkdir "$work/grab"
cd "$work/grab"
byte() { printf "\\$(printf '%03o' "$1")"; }
le32() { byte $(($1 & 255)); byte $((($1 >> 8) & 255)); byte $((($1 >> 16) & 255)); byte $((($1 >> 24) & 255)); }
le16() { byte $(($1 & 255)); byte $((($1 >> 8) & 255)); }
{
  printf 'BM'; le32 1082; le32 0; le32 1078           # file header
  le32 40; le32 1; le32 1; le16 1; le16 8; le32 0     # information header
  le32 4; le32 2835; le32 2835; le32 256; le32 0
  for k in $(seq 0 255); do                           # colour table: blue, green, red, 0
    byte $(( (k * 3) % 256 )); byte $((255 - k)); byte "$k"; byte 0
  done
  byte 7; byte 0; byte 0; byte 0                      # the one pixel, padded
} > picture.bmp
[ "$(stat -c %s picture.bmp)" -eq 1082 ] || fail "the test bitmap has $(stat -c %s picture.bmp) bytes"
output=$("$prefix/bin/huegrab" picture.bmp grabbed.rgb) || fail "huegrab ended with status $?"
[ -z "$output" ] || fail "huegrab printed: $output"
for k in $(seq 0 255); do echo "$k $((255 - k)) $(( (k * 3) % 256 ))"; done > expected.txt
od -An -v -tu1 -w3 grabbed.rgb | awk '{print $1, $2, $3}' > got.txt
[ "$(stat -c %s grabbed.rgb)" -eq 768 ] || fail "huegrab wrote $(stat -c %s grabbed.rgb) bytes"
cmp -s got.txt expected.txt || fail "huegrab wrote other bytes than the bitmap's colour table"

# --- huemap: a GIMP palette and a .map text --------------------------------
step "running $prefix/bin/huemap"
mkdir "$work/map"
cd "$work/map"
{
  printf 'GIMP Palette\nName: three\n# a comment\n\n'
  printf '  0   0   0\tBlack\n255 128   0\tOrange\n 12  34  56\tNight\n'
} > three.gpl
output=$("$prefix/bin/huemap" three.gpl mine.rgb) || fail "huemap ended with status $?"
[ -z "$output" ] || fail "huemap printed: $output"
for k in $(seq 0 85); do echo "0 0 0"; echo "255 128 0"; echo "12 34 56"; done | head -n 256 > expected.txt
od -An -v -tu1 -w3 mine.rgb | awk '{print $1, $2, $3}' > got.txt
[ "$(stat -c %s mine.rgb)" -eq 768 ] || fail "huemap wrote $(stat -c %s mine.rgb) bytes"
cmp -s got.txt expected.txt || fail "huemap did not repeat the three colours over 256"
printf '1 2 3 first\n300 0 0\n' > bad.map
output=$("$prefix/bin/huemap" bad.map mine.rgb) && fail "huemap accepted a value of 300"
[ "$output" = "bad.map line 2: 300 is not a colour value (0 to 255)" ] || fail "huemap said: $output"
od -An -v -tu1 -w3 mine.rgb | awk '{print $1, $2, $3}' | cmp -s - expected.txt \
  || fail "a refused file changed the palette"
output=$("$prefix/bin/huemap" "$palettes/fire.txt" fire.rgb) || fail "huemap of fire.txt: $output"
cmp -s fire.rgb "$palettes/fire.rgb" || fail "huemap reads the shipped fire.txt otherwise than huelist"

# --- Manual pages ------------------------------------------------------------
step "opening the manual pages"
for page in velmo huelist huegrab huemap; do
  [ "$(man -w "$page")" = "$prefix/share/man/man1/$page.1.gz" ] \
    || fail "man finds $page at '$(man -w "$page" 2>&1)'"
  man -P cat "$page" > "$work/$page.txt" 2>/dev/null || fail "man $page failed"
  grep -q "$page" "$work/$page.txt" || fail "man $page shows nothing of $page"
done

step "all checks passed"
