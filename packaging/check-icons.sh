#!/bin/sh
# Every icon is a PNG whose size is the one its folder names.
#   check-icons.sh ICON_FOLDER SIZE...
set -u
folder=$1
shift
for size in "$@"; do
  icon=$folder/hicolor/${size}x${size}/apps/velmo.png
  [ -s "$icon" ] || { echo "missing $icon"; exit 1; }
  [ "$(head -c 8 "$icon" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || { echo "$icon is not a PNG"; exit 1; }
  got=$(od -An -j16 -N8 -tu1 "$icon" | awk '{print $3 * 256 + $4 "x" $7 * 256 + $8}')
  [ "$got" = "${size}x${size}" ] || { echo "$icon is $got"; exit 1; }
done
exit 0
