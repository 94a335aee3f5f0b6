#!/usr/bin/env python3
"""Draws the prompts' artwork as PNG files: the prompts' background (stretched with
its corners kept), the text field's background (stretched along its length) and the
progress bar's track and fill.

Run from this folder: python3 draw_prompts.py. The pictures are committed; this
script only records how they were made. Shapes are rounded rectangles, rasterised
at 4 x 4 samples a pixel.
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


def band(y0, y1):
    return lambda x, y: y0 <= y < y1


def both(a, b):
    return lambda x, y: a(x, y) and b(x, y)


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
