#!/usr/bin/env python3
"""Draws the colour panes' artwork as PNG files: the colour picker's shade-area
template (its alpha is the quarter disc around the bottom-right pixel), the notice
disc, the two markers and the floating colour's patches.

Run from this folder: python3 draw_picker.py. The pictures are committed; this
script only records how they were made. Shapes are rasterised at 4 x 4 samples a
pixel.
"""
import colorsys
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from supersample import draw, save  # noqa: E402


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r0, r1):
    return lambda x, y: r0 * r0 <= (x - cx) ** 2 + (y - cy) ** 2 <= r1 * r1


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x < x1 and y0 <= y < y1


# The shade area's shape: a quarter disc of radius 160 whose centre is the middle of
# the bottom-right pixel; white, only its alpha counts.
save("shade_template.png", draw(160, 160, [(disc(159.5, 159.5, 160.0), (255, 255, 255, 255))]))
# The notice disc: a warm quarter disc in a darker rim, the same apex.
save("notice_disc.png", draw(150, 150, [(disc(149.5, 149.5, 150.0), (0x8A, 0x6A, 0x2E, 255)),
                                        (disc(149.5, 149.5, 147.5), (0xF2, 0xD6, 0x8C, 255))]))
# The rim behind it, a little larger.
save("notice_rim.png", draw(156, 156, [(disc(155.5, 155.5, 156.0), (0x1E, 0x20, 0x26, 255))]))
# The shade marker: a white ring in a dark outline; the strip marker: a white bar.
save("shade_marker.png", draw(14, 14, [(ring(7, 7, 3.0, 7.0), (0x20, 0x20, 0x24, 255)),
                                       (ring(7, 7, 4.0, 6.0), (255, 255, 255, 255))]))
save("strip_marker.png", draw(20, 8, [(rect(0, 0, 20, 8), (0x20, 0x20, 0x24, 255)),
                                      (rect(1, 1, 19, 7), (255, 255, 255, 255)),
                                      (rect(3, 3, 17, 5), (0, 0, 0, 0))]))
# The floating colour's spectrum patch: hue across, lightness down.
spectrum = []
for y in range(64):
    row = []
    for x in range(192):
        r, g, b = colorsys.hls_to_rgb(x / 192.0, 0.9 - 0.8 * y / 63.0, 1.0)
        row.append((round(r * 255), round(g * 255), round(b * 255), 255))
    spectrum.append(row)
save("spectrum.png", spectrum)
