#!/usr/bin/env python3
"""Draws the stencil pin (pin.png): a needle whose point is at (4, 44) and a round
red head up and to the right. Run from this folder; the picture is committed."""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from supersample import draw, save  # noqa: E402

W, H = 26, 48
TIP = (4.5, 44.5)
HEAD = (16.0, 11.0)
R = 8.0


def near_segment(x, y, a, b, width):
    ax, ay = a
    bx, by = b
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    px, py = ax + t * dx, ay + t * dy
    return math.hypot(x - px, y - py) <= width / 2


layers = [
    (lambda x, y: near_segment(x, y, TIP, HEAD, 3.2), (40, 40, 44, 200)),
    (lambda x, y: near_segment(x, y, TIP, HEAD, 1.6), (205, 208, 214, 255)),
    (lambda x, y: math.hypot(x - HEAD[0] - 1, y - HEAD[1] - 1) <= R, (0, 0, 0, 90)),
    (lambda x, y: math.hypot(x - HEAD[0], y - HEAD[1]) <= R, (150, 20, 24, 255)),
    (lambda x, y: math.hypot(x - HEAD[0], y - HEAD[1]) <= R - 1.2, (215, 40, 44, 255)),
    (lambda x, y: math.hypot(x - HEAD[0] + 2.5, y - HEAD[1] + 2.5) <= 2.6, (255, 200, 200, 230)),
]
save("pin.png", draw(W, H, layers))
