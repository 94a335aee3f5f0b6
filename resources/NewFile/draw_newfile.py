#!/usr/bin/env python3
"""Draws the new-painting dialog's artwork as PNG files: the small downward arrow
that marks the size and units menus (a mask: white, its coverage in alpha).

Run from this folder: python3 draw_newfile.py. The pictures are committed; this
script only records how they were made.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from supersample import draw, save  # noqa: E402


def arrow(w, h):
    # A triangle pointing down, its base along the top edge.
    def inside(x, y):
        half = (w / 2.0) * (1.0 - y / h)
        return 0 <= y <= h and abs(x - w / 2.0) <= half
    return inside


save("menu_arrow.png", draw(9, 6, [(arrow(9, 6), (255, 255, 255, 255))]))
