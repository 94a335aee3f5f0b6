#!/usr/bin/env python3
"""Draws the controls' artwork as PNG files: the image button's two looks, the
round button's two looks, the check box's two ticks, the slider's track and its
knob's two looks.

Run from this folder: python3 draw_controls.py. The pictures are committed; this
script only records how they were made. Shapes are rounded rectangles and discs,
rasterised at 4 x 4 samples a pixel.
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


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


# Image button: a slate plate, and a brighter blue one under the pointer.
save("free_normal.png", draw(60, 28, [(rounded(60, 28, 8), (0x4A, 0x50, 0x5C, 255)),
                                      (rounded(60, 28, 7, 1), (0x5A, 0x61, 0x6E, 255))]))
save("free_hover.png", draw(60, 28, [(rounded(60, 28, 8), (0x2E, 0x6C, 0xE0, 255)),
                                     (rounded(60, 28, 7, 1), (0x4F, 0x8C, 0xFF, 255))]))
# A second pair for a button drawn from other artwork: green.
save("free_alt_normal.png", draw(60, 28, [(rounded(60, 28, 8), (0x2F, 0x6B, 0x3A, 255))]))
save("free_alt_hover.png", draw(60, 28, [(rounded(60, 28, 8), (0x4C, 0xB8, 0x5C, 255))]))
# Round button: a grey disc, and an orange one.
save("round_normal.png", draw(28, 28, [(disc(14, 14, 13), (0x5A, 0x61, 0x6E, 255))]))
save("round_hover.png", draw(28, 28, [(disc(14, 14, 13), (0xF0, 0x9A, 0x3C, 255))]))
# Check box: an empty box, and the box with a tick mark.
box = [(rounded(14, 14, 3), (0xE8, 0xE8, 0xEC, 255)), (rounded(14, 14, 2, 2), (0x34, 0x37, 0x3F, 255))]
save("tick_off.png", draw(14, 14, box))


def tick(x, y):
    # Two thick strokes: down-right then up-right.
    def near(ax, ay, bx, by, width):
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        return (x - ax - t * dx) ** 2 + (y - ay - t * dy) ** 2 <= width * width
    return near(3.5, 7, 6, 10, 1.3) or near(6, 10, 11, 3.5, 1.3)


save("tick_on.png", draw(14, 14, box + [(tick, (0x4F, 0x8C, 0xFF, 255))]))
# Slider: a thin rounded groove, and the knob in grey and in blue.
save("slider_track.png", draw(60, 10, [(rounded(60, 10, 3, 1), (0x22, 0x24, 0x2A, 255)),
                                       (rounded(60, 10, 2, 2), (0x5A, 0x61, 0x6E, 255))]))
save("knob_normal.png", draw(20, 8, [(rounded(20, 8, 3), (0xD8, 0xD8, 0xDE, 255))]))
save("knob_hover.png", draw(20, 8, [(rounded(20, 8, 3), (0x4F, 0x8C, 0xFF, 255))]))
