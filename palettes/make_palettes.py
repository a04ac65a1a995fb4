#!/usr/bin/env python3
"""Writes the palette texts beside this script: one entry per line, red,
green and blue 0..255, 768 numbers in all. The texts are what ships; run
this again only to redesign them.

Every palette keeps index 0 black (the inside of the set and the preview's
background) and index 128 in a colour that stands out as the selection
outline; the gradient over the other indices changes enough from one index
to the next that neighbouring escape counts stay apart even after the
explorer keeps only the top six bits of each component. The texts are map
text as well (one "R G B" a line), so huemap reads them too."""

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


# The later palettes are loops through a few key colours, drawn in straight
# lines in red-green-blue. Each leg takes as many indices as its largest
# component change allows at STEP levels an index, so it is as smooth as it
# can be while neighbouring escape counts stay apart on the 6-bit display;
# after the last key the loop goes back to the first.
STEP = 9


def loop(*keys):
    colours = []
    for k, start in enumerate(keys):
        end = keys[(k + 1) % len(keys)]
        steps = max(1, max(abs(b - a) for a, b in zip(start, end)) // STEP)
        for j in range(steps):
            colours.append(tuple(a + (b - a) * j / steps for a, b in zip(start, end)))

    def gradient(i):
        return tuple(int(round(c)) for c in colours[(i - 1) % len(colours)])

    return gradient


# The outline (index 128) and index 255 of the loops: the first colour of
# these lists far enough from every colour of the gradient (24 and 8 display
# levels in some component), tried in order.
OUTLINES = [(255, 255, 255), (255, 0, 0), (0, 255, 0), (255, 0, 255), (0, 0, 255),
            (255, 255, 0), (0, 255, 255), (0, 0, 0)]
LASTS = [(72, 72, 72), (0, 0, 160), (160, 0, 0), (0, 128, 0), (255, 255, 255),
         (128, 0, 128), (0, 128, 128), (255, 128, 0)]


def far(colour, others, levels):
    return all(max(abs((a >> 2) - (b >> 2)) for a, b in zip(colour, other)) >= levels
               for other in others)


def with_marks(gradient):
    colours = [(0, 0, 0)] + [gradient(i) for i in range(1, 255) if i != OUTLINE]
    outline = next(c for c in OUTLINES if far(c, colours, 24))
    last = next(c for c in LASTS if far(c, colours + [outline], 8))
    return (gradient, outline, last)


LOOPS = {
    # A one-hue ramp, dark navy up to sky blue and down again.
    "blues": loop((0, 0, 70), (90, 170, 255)),
    # Dark brown up to pale sand and down: old photographs.
    "sepia": loop((40, 20, 8), (240, 215, 170)),
    # Deep blue through clear blues to white and back through pale cyan.
    "ice": loop((8, 16, 72), (40, 120, 210), (200, 240, 255), (255, 255, 255),
                (110, 200, 240)),
    # The sea from the deep to the foam: navy, blue, teal, light green.
    "ocean": loop((0, 16, 60), (0, 90, 150), (0, 170, 170), (130, 235, 210),
                  (0, 120, 170)),
    # The colour wheel at full strength: red, yellow, green, cyan, blue,
    # magenta.
    "rainbow": loop((255, 0, 0), (255, 255, 0), (0, 255, 0), (0, 255, 255), (0, 0, 255),
                    (255, 0, 255)),
    # Night purple, crimson, orange, pale yellow.
    "sunset": loop((40, 0, 80), (200, 30, 90), (255, 140, 40), (255, 230, 130)),
    # Dark and light greens with a yellow-green between.
    "forest": loop((10, 40, 10), (60, 140, 30), (190, 220, 80), (90, 110, 30)),
    # Dark brown, copper, pale pink gold.
    "copper": loop((30, 10, 0), (180, 90, 40), (255, 200, 150), (120, 50, 20)),
    # Hot pink, cyan, violet, yellow: a loud one.
    "neon": loop((255, 0, 200), (0, 255, 255), (80, 0, 255), (255, 255, 0)),
    # Soft pink, blue, green and cream.
    "pastel": loop((255, 170, 200), (170, 210, 255), (190, 255, 190), (255, 235, 170)),
    # Night blue, violet, lilac, near white.
    "twilight": loop((0, 0, 40), (60, 40, 160), (180, 120, 230), (250, 225, 255)),
}

PALETTES = {
    "default": (default, (255, 255, 255), (72, 72, 72)),
    "greys": (greys, (255, 224, 0), (0, 0, 160)),
    "fire": (fire, (0, 255, 255), (0, 0, 128)),
}
PALETTES.update({name: with_marks(gradient) for name, gradient in LOOPS.items()})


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
