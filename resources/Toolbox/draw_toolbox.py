#!/usr/bin/env python3
"""Draws the tool box's artwork as PNG files: the strip's left cap, right cap and
middle (51710-51712), the move, zoom and rotate icons (51720-51722) and the
two group buttons' pictures (stencils and tracing image).

Run from this folder: python3 draw_toolbox.py. The pictures are committed; this
script only records how they were made.
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from supersample import draw, save  # noqa: E402

H = 58
PLATE = (0x3C, 0x40, 0x48, 235)
RIM = (0x23, 0x26, 0x2C, 245)
LIGHT = (0xE8, 0xE4, 0xDC, 255)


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


# The strip: rounded at the bottom corners, square at the top (it hangs from the edge).
save("toolbox_left.png", draw(16, H, [(rounded(0, -20, 32, H, 12), RIM), (rounded(1, -20, 32, H - 1, 11), PLATE)]))
save("toolbox_right.png", draw(16, H, [(rounded(-16, -20, 16, H, 12), RIM),
                                       (rounded(-16, -20, 15, H - 1, 11), PLATE)]))
save("toolbox_middle.png", draw(8, H, [(rect(0, 0, 8, H), RIM), (rect(0, 0, 8, H - 1), PLATE)]))

# Move: a four-way arrow.
arrow = []
for (dx, dy) in ((1, 0), (-1, 0), (0, 1), (0, -1)):
    tip = (14 + dx * 12, 14 + dy * 12)
    side = (-dy, dx)
    base = (14 + dx * 7, 14 + dy * 7)
    arrow.append(poly([tip, (base[0] + side[0] * 5, base[1] + side[1] * 5),
                       (base[0] - side[0] * 5, base[1] - side[1] * 5)]))
save("tool_move.png", draw(28, 28, [(rect(12.5, 5, 15.5, 23), LIGHT), (rect(5, 12.5, 23, 15.5), LIGHT)] +
                           [(a, LIGHT) for a in arrow]))
# Zoom: a lens with its handle.
handle = poly([(17, 19), (19, 17), (26, 24), (24, 26)])
save("tool_zoom.png", draw(28, 28, [(ring(11, 11, 6.5, 9), LIGHT), (handle, LIGHT)]))
# Rotate: an open ring with an arrow head.


def arc(x, y):
    d = math.hypot(x - 14, y - 14)
    a = math.atan2(y - 14, x - 14)
    return 7.5 <= d <= 10.5 and not (-1.9 < a < -0.9)


save("tool_rotate.png", draw(28, 28, [(arc, LIGHT), (poly([(18, 1), (24, 8), (15, 9)]), LIGHT)]))

# The group buttons: a ruler with a set square, and a framed picture.
save("group_stencils.png", draw(36, 26, [
    (poly([(3, 23), (3, 5), (21, 23)]), (0xF0, 0xC0, 0x4C, 255)),
    (poly([(7, 19), (7, 14), (12, 19)]), (0, 0, 0, 0)),
    (rounded(16, 6, 34, 12, 1.5), (0x9C, 0xD4, 0xF0, 255)),
]))
save("group_tracing.png", draw(36, 26, [
    (rounded(4, 2, 32, 24, 2), LIGHT),
    (rect(7, 5, 29, 21), (0x6C, 0x9C, 0xD8, 255)),
    (poly([(7, 21), (15, 11), (22, 21)]), (0x4C, 0x8C, 0x4C, 255)),
    (poly([(16, 21), (23, 14), (29, 21)]), (0x3C, 0x70, 0x3C, 255)),
    (disc(24, 9, 2.5), (0xF8, 0xE0, 0x70, 255)),
]))
