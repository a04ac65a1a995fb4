#!/usr/bin/env python3
"""Writes a copy of a PNG velmo wrote with its view chunk replaced by a deep
view's, for the README's deep picture (make-pictures.sh):

    deep_picture.py IN.png OUT.png CENTRE_X CENTRE_Y WIDTH HEIGHT ITERATIONS
"""
import struct
import sys
import zlib


def chunks(data):
    at = 8
    while at + 12 <= len(data):
        (length,) = struct.unpack(">I", data[at:at + 4])
        yield data[at + 4:at + 8], data[at + 8:at + 8 + length]
        at += 12 + length


def main():
    source, out, cx, cy, width, height, limit = sys.argv[1:8]
    text = (f"mode 1\nstyle 0\niterations {limit}\ncentre_x {cx}\ncentre_y {cy}\n"
            f"width {width}\nheight {height}\n")
    data = open(source, "rb").read()
    png = data[:8]
    for kind, body in chunks(data):
        if kind == b"tEXt" and body.startswith(b"velmo view\0"):
            body = b"velmo view\0" + text.encode()
        png += struct.pack(">I", len(body)) + kind + body
        png += struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    open(out, "wb").write(png)


if __name__ == "__main__":
    main()
