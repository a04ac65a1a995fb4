#!/bin/sh
# Installs the Debian packages the build and the tests need, or, when not
# root, prints the line that would and stops.
set -e
PACKAGES="cmake ninja-build g++ make pkg-config libgtest-dev libgmock-dev \
libbenchmark-dev libsdl2-dev libpng-dev xvfb xauth xdotool x11-apps \
clang-14 libclang-rt-14-dev groff-base man-db dpkg-dev file"

missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "installing:$missing"
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y $missing
else
  echo "missing Debian packages; please run:"
  echo "  sudo apt-get install -y$missing"
  exit 1
fi
