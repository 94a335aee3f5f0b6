#!/usr/bin/env python3
"""Draws the prompts' artwork as PNG files: the prompts' background (stretched with
its corners kept), the text field's background (stretched along its length) and the
progress bar's track and fill.

Run from this folder: python3 draw_prompts.py. The pictures are committed; this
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


def band(y0, y1):
    return lambda x, y: y0 <= y < y1


def both(a, b):
    return lambda x, y: a(x, y) and b(x, y)


# The prompts' background: warm light paper in a darker rim, round corners.
save("prompt_background.png", draw(36, 36, [(rounded(36, 36, 10), (0x6E, 0x68, 0x5E, 255)),
                                            (rounded(36, 36, 9, 1.5), (0xEF, 0xEB, 0xE3, 255))]))
# The text field: white in a grey rim, 28 pixels high like the fields.
save("field_background.png", draw(30, 28, [(rounded(30, 28, 5), (0x9A, 0xA0, 0xAA, 255)),
                                           (rounded(30, 28, 4, 1), (0xFF, 0xFF, 0xFF, 255))]))
# The progress bar: a sunken groove, and a blue fill with a lighter upper half.
save("progress_track.png", draw(36, 18, [(rounded(36, 18, 6), (0x5A, 0x56, 0x50, 255)),
                                         (rounded(36, 18, 5, 1), (0xD2, 0xCD, 0xC4, 255))]))
save("progress_fill.png", draw(36, 12, [(rounded(36, 12, 4), (0x2E, 0x6C, 0xE0, 255)),
                                        (both(rounded(36, 12, 3, 1), band(0, 6)), (0x6F, 0xA0, 0xFF, 255))]))
