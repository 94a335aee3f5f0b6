#!/usr/bin/env python3
"""Draws the swatch palette's artwork as PNG files: the chip base (its alpha gives
every chip its shape; the palette tints its colour), the scroll track and thumb,
and the icons of the view and add buttons.

Run from this folder: python3 draw_swatches.py. The pictures are committed; this
script only records how they were made.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from supersample import draw, save  # noqa: E402


def rounded(x0, y0, x1, y1, r):
    def inside(x, y):
        if not (x0 <= x < x1 and y0 <= y < y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x < x1 and y0 <= y < y1


WHITE = (255, 255, 255, 255)
INK = (74, 70, 64, 255)

# The chip: a rounded square with a soft rim (the rim's alpha is lower, so a tint
# keeps a lighter edge over the palette).
save("chip_base.png", draw(32, 32, [(rounded(0, 0, 32, 32, 6), (255, 255, 255, 150)),
                                   (rounded(1.5, 1.5, 30.5, 30.5, 5), WHITE)]))
save("track.png", draw(8, 24, [(rounded(1, 0, 7, 24, 3), (120, 114, 106, 110))]))
save("thumb.png", draw(6, 24, [(rounded(0, 0, 6, 24, 3), (96, 90, 82, 230))]))
# The grid icon: four small squares; the list icon: three bars.
grid = []
for gy in range(2):
    for gx in range(2):
        grid.append((rect(1 + gx * 7, 1 + gy * 7, 6 + gx * 7, 6 + gy * 7), INK))
save("view_grid.png", draw(14, 14, grid))
save("view_list.png", draw(14, 14, [(rect(1, 2 + i * 4, 13, 4 + i * 4), INK) for i in range(3)]))
save("add.png", draw(12, 12, [(rect(5, 1, 7, 11), INK), (rect(1, 5, 11, 7), INK)]))
save("options.png", draw(14, 8, [(lambda x, y: abs(x - 7) <= (7 - y) * 0.9 and y >= 1 and y <= 7, INK)]))
save("close.png", draw(14, 14, [(lambda x, y: abs((x - 7) - (y - 7)) <= 1.1 and 2 <= x <= 12 and 2 <= y <= 12, INK),
                                  (lambda x, y: abs((x - 7) + (y - 7)) <= 1.1 and 2 <= x <= 12 and 2 <= y <= 12, INK)]))
