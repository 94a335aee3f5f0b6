#!/usr/bin/env python3
"""Draws the about box's and the busy pane's pictures as PNG files: the program's
picture (a painter's palette with paint and a brush), the rare pair (a paint tube
and a drop of paint) and the busy pane's turning colour wheel.

Run from this folder: python3 draw_about.py. The pictures are committed; this
script only records how they were made. Shapes are rasterised at 4 x 4 samples a
pixel, laid from the back to the front.
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from supersample import draw, save  # noqa: E402


def ellipse(cx, cy, rx, ry):
    return lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0


def circle(cx, cy, r):
    return ellipse(cx, cy, r, r)


def minus(a, b):
    return lambda x, y: a(x, y) and not b(x, y)


def capsule(x0, y0, x1, y1, r):
    dx, dy = x1 - x0, y1 - y0
    length2 = dx * dx + dy * dy

    def inside(x, y):
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / length2))
        px, py = x0 + t * dx, y0 + t * dy
        return (x - px) ** 2 + (y - py) ** 2 <= r * r
    return inside


def box(x0, y0, x1, y1):
    return lambda x, y: x0 <= x < x1 and y0 <= y < y1


def sector(cx, cy, r, a0, a1):
    def inside(x, y):
        if (x - cx) ** 2 + (y - cy) ** 2 > r * r:
            return False
        a = math.atan2(y - cy, x - cx) % (2 * math.pi)
        return a0 <= a < a1
    return inside


# The program's picture: a wooden palette with a thumb hole, six blobs of paint and
# a brush laid across it.
palette = minus(ellipse(110, 92, 104, 76), circle(62, 124, 15))
paints = [((60, 50), (0xD8, 0x2A, 0x2A)), ((102, 36), (0xF2, 0xB1, 0x1B)), ((146, 40), (0x3C, 0x9A, 0x3A)),
          ((180, 68), (0x23, 0x5C, 0xC8)), ((170, 116), (0x7A, 0x3C, 0xA8)), ((126, 140), (0xF4, 0xF1, 0xEA))]
layers = [(minus(ellipse(113, 96, 104, 76), circle(65, 128, 15)), (0x20, 0x18, 0x10, 110)),
          (palette, (0x9C, 0x6B, 0x3E, 255)),
          (minus(ellipse(110, 88, 96, 66), circle(62, 124, 19)), (0xB7, 0x84, 0x52, 255))]
for (cx, cy), colour in paints:
    layers.append((circle(cx + 1.5, cy + 2, 12), (0x40, 0x28, 0x18, 90)))
    layers.append((circle(cx, cy, 12), colour + (255,)))
    layers.append((circle(cx - 4, cy - 4, 3.5), (0xFF, 0xFF, 0xFF, 150)))
layers += [(capsule(36, 178, 150, 70, 5), (0x5A, 0x2E, 0x1A, 255)),
           (capsule(150, 70, 168, 53, 6.5), (0xB8, 0xB8, 0xC0, 255)),
           (capsule(168, 53, 196, 26, 7.5), (0x2B, 0x22, 0x1C, 255)),
           (capsule(190, 32, 204, 18, 4), (0xD8, 0x2A, 0x2A, 255))]
save("about_palette.png", draw(220, 190, layers))

# The rare pair: a tube of paint and a drop squeezed from it.
save("about_tube.png", draw(48, 72, [
    (box(12, 4, 36, 14), (0x30, 0x30, 0x34, 255)),
    (capsule(24, 18, 24, 60, 14), (0xD8, 0xD8, 0xDC, 255)),
    (box(10, 24, 38, 50), (0x23, 0x5C, 0xC8, 255)),
    (box(8, 60, 40, 68), (0xA0, 0xA0, 0xA8, 255))]))
save("about_drop.png", draw(26, 32, [
    (circle(13, 20, 10), (0x23, 0x5C, 0xC8, 255)),
    (lambda x, y: abs(x - 13) <= (y - 2) * 0.55 and 2 <= y <= 20, (0x23, 0x5C, 0xC8, 255)),
    (circle(10, 17, 3), (0xFF, 0xFF, 0xFF, 150))]))

# The busy pane's colour wheel: six paint colours around a light hub, one white spot
# so that the turning shows.
colours = [(0xD8, 0x2A, 0x2A), (0xF2, 0xB1, 0x1B), (0x3C, 0x9A, 0x3A), (0x23, 0x9A, 0xC8), (0x23, 0x5C, 0xC8),
           (0x7A, 0x3C, 0xA8)]
wheel = [(circle(20, 20, 19), (0x3A, 0x34, 0x2C, 255))]
for i, colour in enumerate(colours):
    wheel.append((sector(20, 20, 17.5, i * math.pi / 3, (i + 1) * math.pi / 3), colour + (255,)))
wheel += [(circle(20, 20, 6), (0xEF, 0xEB, 0xE3, 255)), (circle(31, 12, 3), (0xFF, 0xFF, 0xFF, 230))]
save("busy_wheel.png", draw(40, 40, wheel))
