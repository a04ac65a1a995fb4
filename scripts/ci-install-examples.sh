#!/bin/bash
# Runs the README's installing examples exactly as written, in the source
# folder: first the install into /usr/local, then the Debian package
# through apt. After each it checks what the example put in place, runs
# the installed programs once, and removes everything again, whatever
# happens on the way.
#
#   bash scripts/ci-install-examples.sh
#
# Must run as root, on a machine where neither velmo's package nor its
# programs in /usr/local are installed. Where sudo is missing (a root
# shell in a container), the examples' "sudo" runs its command as it is.
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
fail() { echo "ci-install-examples: FAIL: $*" >&2; exit 1; }
step() { echo "ci-install-examples: $*"; }

[ "$(id -u)" -eq 0 ] || fail "must run as root (the examples install)"
if dpkg-query -W -f='${Status}' velmo 2>/dev/null | grep -q "install ok installed"; then
  fail "a package named velmo is already installed; remove it first"
fi
for program in velmo huelist huegrab huemap; do
  for prefix in /usr/local /usr; do
    [ ! -e "$prefix/bin/$program" ] || fail "$prefix/bin/$program exists already"
  done
done

work=$(mktemp -d)
manifest=""
package_installed=0
cleanup() {
  status=$?
  if [ -n "$manifest" ] && [ -f "$manifest" ]; then
    step "removing what cmake --install put in /usr/local"
    xargs -d '\n' rm -f < "$manifest"
    # The folders the install made, if nothing else is in them.
    for folder in /usr/local/share/velmo/palettes /usr/local/share/velmo \
                  /usr/local/libexec/velmo /usr/local/lib/velmo; do
      [ -d "$folder" ] && rmdir --ignore-fail-on-non-empty "$folder"
    done
  fi
  if [ "$package_installed" -eq 1 ]; then
    step "removing the package"
    apt-get remove -y velmo > /dev/null || { echo "ci-install-examples: apt-get remove velmo failed" >&2; status=1; }
  fi
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if ! command -v sudo > /dev/null; then
  mkdir "$work/bin"
  printf '#!/bin/sh\nexec "$@"\n' > "$work/bin/sudo"
  chmod +x "$work/bin/sudo"
  export PATH="$work/bin:$PATH"
fi

mkdir "$work/blocks"
bash "$source_dir/tests/tools/readme_examples_test.sh" "$source_dir/README.md" \
  --extract install "$work/blocks"
blocks=("$work"/blocks/*.install)
[ "${#blocks[@]}" -eq 2 ] || fail "expected the README's two installing examples, found ${#blocks[@]}"

run_example() {  # FILE
  echo "README example, in $source_dir:"; sed 's/^/  | /' "$1"
  (cd "$source_dir" && bash -e -o pipefail "$1" < /dev/null) || fail "the example above failed"
}

# Each program answers --version from where it was installed, and the
# palette and manual page are where the README says.
check_installed() {  # PREFIX
  for program in velmo huelist huegrab huemap; do
    "$1/bin/$program" --version > /dev/null || fail "$1/bin/$program --version failed"
  done
  [ "$(stat -c %s "$1/share/velmo/palettes/default.rgb")" -eq 768 ] \
    || fail "$1/share/velmo/palettes/default.rgb is not a palette"
  [ -f "$1/share/man/man1/velmo.1.gz" ] || fail "no $1/share/man/man1/velmo.1.gz"
  (cd "$work" && cp "$1/share/velmo/palettes/default.rgb" velmo.rgb &&
     printf 'q' > keys && VELMO_VIDEO=headless VELMO_KEYS=keys "$1/bin/velmo" 3 > /dev/null) \
    || fail "$1/bin/velmo 3 did not run"
  # The installed velmo finds its window module: without a display it is
  # the display, not the module, that is missing.
  (cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY VELMO_VIDEO=window VELMO_KEYS=keys \
     "$1/bin/velmo" 3 > /dev/null 2> window.err) || true
  grep -q 'no display can be opened' "$work/window.err" \
    || fail "$1/bin/velmo does not find its window module: $(cat "$work/window.err")"
}

step "the install into /usr/local"
manifest="$source_dir/build/install_manifest.txt"
rm -f "$manifest"
run_example "${blocks[0]}"
check_installed /usr/local
xargs -d '\n' rm -f < "$manifest"
for folder in /usr/local/share/velmo/palettes /usr/local/share/velmo /usr/local/libexec/velmo \
              /usr/local/lib/velmo; do
  [ -d "$folder" ] && rmdir --ignore-fail-on-non-empty "$folder"
done
manifest=""

step "the Debian package through apt"
package_installed=1
run_example "${blocks[1]}"
dpkg-query -W -f='${Status}' velmo | grep -q "install ok installed" || fail "apt did not install velmo"
check_installed /usr
step "both examples installed velmo as the README says"
