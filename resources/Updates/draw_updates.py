#!/usr/bin/env python3
"""Draws the download list's artwork as PNG files: the inner edge of the list's
frame (stretched with its corners kept), the scroll track and the scroll thumb
(both stretched along their length).

Run from this folder: python3 draw_updates.py. The pictures are committed; this
script only records how they were made. Shapes are rounded rectangles, rasterised
at 4 x 4 samples a pixel.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from supersample import draw, save  # noqa: E402


def rounded(w, h, r, inset=0.0):
    def inside(x, y):
        x0, y0, x1, y1 = inset, inset, w - inset, h - inset
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return x0 <= x <= x1 and y0 <= y <= y1 and (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def ring(w, h, r, width):
    outer, inner = rounded(w, h, r), rounded(w, h, r - width, width)
    return lambda x, y: outer(x, y) and not inner(x, y)


# The frame's inner edge: a thin darker line round the list, clear inside.
save("list_edge.png", draw(24, 24, [(ring(24, 24, 7, 1.2), (0x8C, 0x84, 0x76, 255))]))
# The scroll track: a soft groove.
save("scroll_track.png", draw(14, 24, [(rounded(14, 24, 6), (0xC9, 0xC2, 0xB4, 255)),
                                        (rounded(14, 24, 5, 1), (0xDD, 0xD7, 0xCB, 255))]))
# The scroll thumb: a darker pill.
save("scroll_thumb.png", draw(12, 24, [(rounded(12, 24, 5.5), (0x6E, 0x68, 0x5E, 255)),
                                        (rounded(12, 24, 4.5, 1), (0x92, 0x8B, 0x7F, 255))]))
