#!/bin/sh
# Checks one manual page: it must format without a single warning, both
# through groff directly and through man-db as a reader opens it.
set -u
page=$1
out=$(groff -ww -z -man "$page" 2>&1) || { echo "$out"; exit 1; }
if [ -n "$out" ]; then echo "$out"; exit 1; fi
out=$(MANPAGER=cat MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) \
  || { echo "$out"; echo "man could not open $page"; exit 1; }
if [ -n "$out" ]; then echo "$out"; exit 1; fi
exit 0
