#!/usr/bin/env python3
"""Draws the controls' artwork as PNG files: the image button's two looks, the
round button's two looks, the check box's two ticks, the slider's track and its
knob's two looks.

Run from this folder: python3 draw_controls.py. The pictures are committed; this
script only records how they were made. Shapes are rounded rectangles and discs,
rasterised at 4 x 4 samples a pixel.
"""
import struct
import zlib

SS = 4


def rounded(w, h, r, inset=0.0):
    def inside(x, y):
        x0, y0, x1, y1 = inset, inset, w - inset, h - inset
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return x0 <= x <= x1 and y0 <= y <= y1 and (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def draw(w, h, layers):
    """layers: (predicate, (r, g, b, a)) from the back to the front."""
    px = [[(0, 0, 0, 0) for _ in range(w)] for _ in range(h)]
    for inside, colour in layers:
        for y in range(h):
            for x in range(w):
                n = sum(inside(x + (sx + 0.5) / SS, y + (sy + 0.5) / SS)
                        for sy in range(SS) for sx in range(SS))
                if not n:
                    continue
                a = colour[3] / 255.0 * n / (SS * SS)
                r0, g0, b0, a0 = px[y][x]
                ao = a + a0 / 255.0 * (1 - a)
                if ao <= 0:
                    continue
                mix = [(colour[i] * a + (r0, g0, b0)[i] * a0 / 255.0 * (1 - a)) / ao for i in range(3)]
                px[y][x] = (round(mix[0]), round(mix[1]), round(mix[2]), round(ao * 255))
    return px


def save(name, px):
    h, w = len(px), len(px[0])
    raw = b"".join(b"\0" + bytes(c for p in row for c in p) for row in px)

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data))
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(name, "wb") as f:
        f.write(png)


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
