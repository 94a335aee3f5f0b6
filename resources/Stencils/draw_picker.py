#!/usr/bin/env python3
"""Draws the stencil picker's pictures: the ruler entry's thumbnail (ruler_thumb.png)
and the shipped stencil images in Shapes/ (white shapes on black: the stencil's
mask). Run from this folder; the pictures are committed."""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from supersample import draw, save  # noqa: E402


def ruler_thumb():
    w, h = 64, 64
    body = (lambda x, y: 4 <= x <= 60 and 22 <= y <= 42, (238, 226, 170, 255))
    edge = (lambda x, y: (4 <= x <= 60 and 22 <= y <= 42) and not (5.2 <= x <= 58.8 and 23.2 <= y <= 40.8),
            (90, 84, 70, 255))
    ticks = (lambda x, y: 23 <= y <= (31 if int(x - 6) % 10 < 1 else 27) and 6 <= x <= 58
             and (x - 6) % 5 < 0.9, (60, 56, 48, 255))
    save("ruler_thumb.png", draw(w, h, [body, edge, ticks]))


def shape(name, inside, size=96):
    save(os.path.join("Shapes", name), draw(size, size, [(lambda x, y: True, (0, 0, 0, 255)),
                                                         (inside, (255, 255, 255, 255))]))


def main():
    ruler_thumb()
    c = 48.0
    shape("Circle.png", lambda x, y: math.hypot(x - c, y - c) <= 40)
    shape("Ellipse.png", lambda x, y: ((x - c) / 44) ** 2 + ((y - c) / 24) ** 2 <= 1)
    shape("French Curve.png",
          lambda x, y: math.hypot(x - 40, y - 52) <= 36 and math.hypot(x - 66, y - 30) >= 22
          and math.hypot(x - 30, y - 62) >= 10)
    shape("Triangle.png", lambda x, y: y <= 86 and y >= 10 + 1.7 * abs(x - c))


main()
