#!/usr/bin/env python3
"""Draws the layer transform panel's own pictures as PNG files: the move, zoom and
rotate icons (72300-72302) in a dark ink that reads on the panel's light strip (the
tool box's white ones, 51720-51722, are made for its dark strip), and the menu
button's picture (72303), three dots on a small plate.

Run from this folder: python3 draw_transform_panel.py. The pictures are committed;
this script only records how they were made.
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from supersample import draw, save  # noqa: E402

INK = (0x3A, 0x3E, 0x46, 255)
PLATE = (0xDD, 0xD7, 0xCC, 255)
RIM = (0xA8, 0xA0, 0x94, 255)


def rounded(x0, y0, x1, y1, r):
    def inside(x, y):
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return x0 <= x <= x1 and y0 <= y <= y1 and (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def ring(cx, cy, r0, r1):
    return lambda x, y: r0 * r0 <= (x - cx) ** 2 + (y - cy) ** 2 <= r1 * r1


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def poly(points):
    def inside(x, y):
        n, c = len(points), False
        for i in range(n):
            (x0, y0), (x1, y1) = points[i], points[(i + 1) % n]
            if (y0 > y) != (y1 > y) and x < (x1 - x0) * (y - y0) / (y1 - y0) + x0:
                c = not c
        return c
    return inside


# Move: a four-way arrow, the tool box's shape in the dark ink.
arrow = []
for (dx, dy) in ((1, 0), (-1, 0), (0, 1), (0, -1)):
    tip = (14 + dx * 12, 14 + dy * 12)
    side = (-dy, dx)
    base = (14 + dx * 7, 14 + dy * 7)
    arrow.append(poly([tip, (base[0] + side[0] * 5, base[1] + side[1] * 5),
                       (base[0] - side[0] * 5, base[1] - side[1] * 5)]))
save("transform_move.png", draw(28, 28, [(rect(12.5, 5, 15.5, 23), INK), (rect(5, 12.5, 23, 15.5), INK)] +
                                [(a, INK) for a in arrow]))

# Zoom: a lens with its handle.
handle = poly([(17, 19), (19, 17), (26, 24), (24, 26)])
save("transform_zoom.png", draw(28, 28, [(ring(11, 11, 6.5, 9), INK), (handle, INK)]))


# Rotate: an open ring with an arrow head.
def arc(x, y):
    d = math.hypot(x - 14, y - 14)
    a = math.atan2(y - 14, x - 14)
    return 7.5 <= d <= 10.5 and not (-1.9 < a < -0.9)


save("transform_rotate.png", draw(28, 28, [(arc, INK), (poly([(18, 1), (24, 8), (15, 9)]), INK)]))

# The menu button: three dots on a rimmed plate.
save("transform_menu.png", draw(28, 28, [(rounded(1, 1, 27, 27, 6), RIM), (rounded(2, 2, 26, 26, 5), PLATE)] +
                                [(disc(cx, 14, 2.3), INK) for cx in (8.5, 14, 19.5)]))
