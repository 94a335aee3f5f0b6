#!/usr/bin/env python3
"""Draws the paper panes' artwork as PNG files: the invert toggle's two looks (a
small round button, normal and under the pointer) and its two states (a raised
bump for the grain as it is, a hollow for the grain turned over).

Run from this folder: python3 draw_paper.py. The pictures are committed; this
script only records how they were made.
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from supersample import draw, save  # noqa: E402

S = 20


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r0, r1):
    return lambda x, y: r0 * r0 <= (x - cx) ** 2 + (y - cy) ** 2 <= r1 * r1


def arc(cx, cy, r, w, up):
    # Half a ring: the upper half (a bump) or the lower half (a hollow).
    def inside(x, y):
        d = math.hypot(x - cx, y - cy)
        return abs(d - r) <= w / 2 and ((y <= cy) if up else (y >= cy))
    return inside


def bar(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


c = S / 2.0
save("invert_normal.png", draw(S, S, [(disc(c, c, 9.5), (96, 101, 112, 255)),
                                      (disc(c, c, 8.5), (236, 232, 224, 255))]))
save("invert_hover.png", draw(S, S, [(disc(c, c, 9.5), (70, 110, 190, 255)),
                                     (disc(c, c, 8.5), (214, 228, 250, 255))]))
ink = (42, 38, 32, 255)
save("invert_off.png", draw(S, S, [(arc(c, c + 3, 5.5, 1.8, True), ink), (bar(3, c + 2.6, 17, c + 4.0), ink)]))
save("invert_on.png", draw(S, S, [(arc(c, c - 3, 5.5, 1.8, False), ink), (bar(3, c - 4.0, 17, c - 2.6), ink)]))
