#!/usr/bin/env python3
"""Draws the menus' artwork as PNG files: the popup levels' background (stretched
in nine slices), the submenu arrows and the check mark, and the in-window menu
bar's three pieces (its left end, its right end, and the piece that carries the
slide handle on a tab below the bar).

Run from this folder: python3 draw_menus.py. The pictures are committed; this
script only records how they were made. It borrows the drawing helpers of
../Controls/draw_controls.py (rounded rectangles rasterised at 4 x 4 samples a
pixel).
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Controls"))
_here = os.getcwd()
os.chdir(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Controls"))
from draw_controls import draw, rounded, save  # noqa: E402  (it redraws its own pictures in place)
os.chdir(_here)

BODY = (0x2C, 0x2F, 0x37, 246)
EDGE = (0x58, 0x5E, 0x6B, 255)

# A popup level: a dark rounded panel with a light edge; 36 x 36, corners 12.
save("popup_back.png", draw(36, 36, [(rounded(36, 36, 7), EDGE), (rounded(36, 36, 6, 1), BODY)]))


def triangle(ax, ay, bx, by, cx, cy):
    def inside(x, y):
        d1 = (x - bx) * (ay - by) - (ax - bx) * (y - by)
        d2 = (x - cx) * (by - cy) - (bx - cx) * (y - cy)
        d3 = (x - ax) * (cy - ay) - (cx - ax) * (y - ay)
        neg = d1 < 0 or d2 < 0 or d3 < 0
        pos = d1 > 0 or d2 > 0 or d3 > 0
        return not (neg and pos)
    return inside


LIGHT = (0xE6, 0xE2, 0xDA, 255)
save("popup_arrow_right.png", draw(6, 9, [(triangle(0.5, 0.5, 5.5, 4.5, 0.5, 8.5), LIGHT)]))
save("popup_arrow_left.png", draw(6, 9, [(triangle(5.5, 0.5, 0.5, 4.5, 5.5, 8.5), LIGHT)]))


def tick(x, y):
    def near(ax, ay, bx, by, width):
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        return (x - ax - t * dx) ** 2 + (y - ay - t * dy) ** 2 <= width * width
    return near(1.5, 5.5, 4, 8.2, 1.1) or near(4, 8.2, 9, 1.5, 1.1)


save("popup_check.png", draw(10, 10, [(tick, LIGHT)]))

# The menu bar: 36 high, the body 30 (its top 6 pixels above the window), a tab of
# 6 below the middle piece. Ends are 24 wide: half their corner, half plain body.
BAR = (0x30, 0x33, 0x3B, 250)
BAR_EDGE = (0x5C, 0x62, 0x70, 255)


def band(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def end_piece(left):
    # A rounded body 48 wide, of which the left (or right) 24 columns are kept.
    full = draw(48, 36, [(rounded(48, 30, 8), BAR_EDGE), (rounded(48, 30, 7, 1), BAR)])
    return [row[:24] if left else row[24:] for row in full]


save("bar_left.png", end_piece(True))
save("bar_right.png", end_piece(False))
# The middle piece: plain body, with the tab (rounded at the bottom) under its middle.
tab = rounded(32, 16, 6)
save("bar_handle.png", draw(48, 36, [
    (band(0, 0, 48, 29), BAR_EDGE), (band(0, 0, 48, 28.9), BAR),
    (lambda x, y: y >= 20 and tab(x - 8, y - 20), BAR_EDGE),
    (lambda x, y: y >= 20 and rounded(30, 15, 5)(x - 9, y - 20), BAR),
]))
