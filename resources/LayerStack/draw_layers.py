#!/usr/bin/env python3
"""Draws the layer stack's artwork as PNG files: the pane's top and bottom
background pieces, the scroll track and thumb, the group header and end bars, the
drag ghost, the visibility eyes, the group indicators, the blend mode marks and the
small buttons.

Run from this folder: python3 draw_layers.py. The pictures are committed; this
script only records how they were made.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from supersample import draw, save  # noqa: E402


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x < x1 and y0 <= y < y1


def rounded(x0, y0, x1, y1, r):
    def inside(x, y):
        if not (x0 <= x < x1 and y0 <= y < y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r0, r1):
    return lambda x, y: r0 * r0 <= (x - cx) ** 2 + (y - cy) ** 2 <= r1 * r1


def triangle(a, b, c):
    def side(p, q, x, y):
        return (q[0] - p[0]) * (y - p[1]) - (q[1] - p[1]) * (x - p[0])

    def inside(x, y):
        s = [side(a, b, x, y), side(b, c, x, y), side(c, a, x, y)]
        return all(v >= 0 for v in s) or all(v <= 0 for v in s)
    return inside


def eye(cx, cy, w, h):
    return lambda x, y: ((x - cx) / w) ** 2 + ((y - cy) / h) ** 2 <= 1.0


PANEL = (0x3A, 0x3C, 0x43, 242)
EDGE = (0x1E, 0x1F, 0x24, 255)
LIGHT = (0xE8, 0xE4, 0xDC, 255)

# The pane's top: a rounded panel edge over its first rows (the middle repeats the
# last row); the bottom closes it with rounded corners.
save("stack_top.png", draw(240, 40, [(rounded(0, 0, 252, 60, 9), EDGE),
                                     (rounded(1, 1, 251, 60, 8), PANEL),
                                     (rect(10, 29, 230, 30), (0x55, 0x58, 0x60, 255))]))
save("stack_bottom.png", draw(240, 16, [(rounded(0, -40, 252, 16, 9), EDGE),
                                        (rounded(1, -40, 251, 15, 8), PANEL)]))
# The scroll track and its thumb (stretched vertically, their round ends kept).
save("track.png", draw(8, 24, [(rounded(1, 0, 7, 24, 3), (0x26, 0x27, 0x2C, 255))]))
save("thumb.png", draw(8, 24, [(rounded(1, 0, 7, 24, 3), (0xA8, 0xAC, 0xB6, 255))]))
# The group header's bar, the group end's bar and the drag ghost (stretched across).
save("group_bar.png", draw(40, 22, [(rounded(0, 0, 40, 22, 6), (0x6B, 0x5A, 0x3C, 255)),
                                    (rounded(1, 1, 39, 21, 5), (0xB8, 0x94, 0x55, 255))]))
save("group_end.png", draw(40, 8, [(rounded(0, 0, 40, 8, 4), (0x6B, 0x5A, 0x3C, 255)),
                                   (rounded(1, 1, 39, 7, 3), (0x9A, 0x7C, 0x48, 255))]))
save("group_ghost.png", draw(40, 22, [(rounded(0, 0, 40, 22, 6), (0x3D, 0x6F, 0xD9, 200)),
                                      (rounded(1, 1, 39, 21, 5), (0x8F, 0xB0, 0xF0, 170))]))
# Visibility: an open eye (shown) and a struck-out one (hidden).
save("eye_open.png", draw(20, 14, [(eye(10, 7, 9, 5.5), LIGHT), (disc(10, 7, 3.2), EDGE),
                                   (disc(10, 7, 1.3), LIGHT)]))
save("eye_closed.png", draw(20, 14, [(eye(10, 7, 9, 5.5), (0x77, 0x79, 0x80, 255)),
                                     (lambda x, y: abs((x - 10) - (y - 7) * 1.4) < 1.2, (0xD9, 0x4A, 0x3D, 255))]))
# The group's indicator: closed (pointing right) and open (pointing down).
save("group_closed.png", draw(12, 12, [(triangle((3, 1), (10, 6), (3, 11)), EDGE)]))
save("group_open.png", draw(12, 12, [(triangle((1, 3), (11, 3), (6, 10)), EDGE)]))
# The blend marks: the three classic modes and any other mode.
save("blend_screen.png", draw(14, 14, [(disc(7, 7, 6), LIGHT), (ring(7, 7, 5, 6), EDGE)]))
save("blend_burn.png", draw(14, 14, [(disc(7, 7, 6), EDGE), (rect(0, 0, 7, 14), (0, 0, 0, 0)),
                                     (lambda x, y: x < 7 and (x - 7) ** 2 + (y - 7) ** 2 <= 36, LIGHT),
                                     (ring(7, 7, 5, 6), EDGE)]))
save("blend_multiply.png", draw(14, 14, [(disc(7, 7, 6), (0x2A, 0x2B, 0x30, 255)), (ring(7, 7, 5, 6), LIGHT)]))
save("blend_other.png", draw(14, 14, [(triangle((7, 1), (13, 7), (7, 13)), LIGHT),
                                      (triangle((7, 1), (1, 7), (7, 13)), LIGHT),
                                      (triangle((7, 4), (10, 7), (7, 10)), EDGE),
                                      (triangle((7, 4), (4, 7), (7, 10)), EDGE)]))
# The information button and the pane menu button.
save("info.png", draw(16, 16, [(disc(8, 8, 7.5), LIGHT), (disc(8, 4.5, 1.3), EDGE),
                               (rect(7, 7, 9, 13), EDGE)]))
save("menu.png", draw(16, 14, [(rounded(1, 1, 15, 3.5, 1), LIGHT), (rounded(1, 6, 15, 8.5, 1), LIGHT),
                               (rounded(1, 11, 15, 13.5, 1), LIGHT)]))
