#!/usr/bin/env python3
"""Writes the palette texts beside this script: one entry per line, red,
green and blue 0..255, 768 numbers in all. The texts are what ships; run
this again only to redesign them.

Every palette keeps index 0 black (the inside of the set and the preview's
background) and index 128 in a colour that stands out as the selection
outline; the gradient over the other indices changes enough from one index
to the next that neighbouring escape counts stay apart even after the
explorer keeps only the top six bits of each component."""

import colorsys
import math
import os

OUTLINE = 128
LAST = 255


def clamp(x):
    return max(0.0, min(1.0, x))


def to_bytes(rgb):
    return tuple(int(round(255 * clamp(c))) for c in rgb)


def default(i):
    # A colour wheel of 40 indices a turn, starting at blue, with saturation
    # and brightness drifting at other rates so the turns differ; the first
    # few escape counts, most of the picture far from the set, fade in.
    hue = (2.0 / 3.0 + (i - 1) / 40.0) % 1.0
    sat = 0.82 + 0.14 * math.cos(2 * math.pi * i / 56.0)
    val = 0.80 + 0.20 * math.sin(2 * math.pi * i / 72.0)
    val *= min(1.0, 0.45 + 0.55 * i / 8.0)
    return to_bytes(colorsys.hsv_to_rgb(hue, sat, val))


def greys(i):
    # Grey levels up and down, 24 steps each way, never reaching black.
    phase = (i - 1) % 48
    tri = phase if phase < 24 else 48 - phase
    level = (32 + 9 * tri) / 255.0
    return to_bytes((level, level, level))


def fire(i):
    # Dark red through orange and yellow to near white and back, 36 steps
    # each way.
    phase = (i - 1) % 72
    t = (phase if phase < 36 else 72 - phase) / 36.0
    return to_bytes((0.30 + 1.4 * t, 1.6 * t - 0.35, 2.6 * t - 1.7))


PALETTES = {
    "default": (default, (255, 255, 255), (72, 72, 72)),
    "greys": (greys, (255, 224, 0), (0, 0, 160)),
    "fire": (fire, (0, 255, 255), (0, 0, 128)),
}


def entries(gradient, outline, last):
    for i in range(256):
        if i == 0:
            yield (0, 0, 0)
        elif i == OUTLINE:
            yield outline
        elif i == LAST:
            yield last
        else:
            yield gradient(i)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for name, (gradient, outline, last) in PALETTES.items():
        with open(os.path.join(here, name + ".txt"), "w", newline="\n") as text:
            for rgb in entries(gradient, outline, last):
                text.write("%d %d %d\n" % rgb)


if __name__ == "__main__":
    main()
