#!/usr/bin/env python3
"""Draws the footprint walk's pictures: the print (footprint.png, 28 x 44, a left
sole with five toes, toes up; only its alpha counts, the walk tints it) and the five
pictures that pattern the prints (picture1.png to picture5.png, 96 x 72, half
transparent so the paint colour shows through): a sunset, stripes, a checker, a
flower and waves. 4 x 4 samples a pixel for the print.

Run from this folder: python3 draw_footprints.py. The pictures are committed; this
script only records how they were made.
"""
import math
import struct
import zlib


def write_png(path, width, height, pixel):
    rows = []
    for y in range(height):
        row = bytearray([0])
        for x in range(width):
            row += bytes(pixel(x, y))
        rows.append(bytes(row))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(b"".join(rows), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def inside_ellipse(x, y, cx, cy, rx, ry, tilt=0.0):
    dx, dy = x - cx, y - cy
    c, s = math.cos(tilt), math.sin(tilt)
    u, v = dx * c + dy * s, -dx * s + dy * c
    return (u / rx) ** 2 + (v / ry) ** 2 <= 1.0


def sole(x, y):
    # Heel, ball and the arch between them, then five toes from the big one.
    if inside_ellipse(x, y, 13.0, 36.0, 6.5, 7.0):
        return True
    if inside_ellipse(x, y, 14.5, 22.0, 9.0, 7.0, 0.15):
        return True
    if inside_ellipse(x, y, 12.0, 29.0, 5.0, 7.0):
        return True
    toes = [(20.0, 7.0, 3.2), (14.2, 5.2, 2.4), (9.6, 6.2, 2.1), (6.0, 8.6, 1.9), (3.4, 11.8, 1.7)]
    return any(inside_ellipse(x, y, cx, cy, r, r * 1.2) for cx, cy, r in toes)


def footprint(x, y):
    n = 0
    for sy in range(4):
        for sx in range(4):
            if sole(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4):
                n += 1
    return (255, 255, 255, int(n / 16 * 255 + 0.5))


W, H = 96, 72
HALF = 150


def sunset(x, y):
    t = y / (H - 1)
    return (int(250 - 60 * t), int(190 - 150 * t), int(60 + 120 * t), HALF)


def stripes(x, y):
    return (40, 110, 200, HALF) if (x + y) // 12 % 2 else (240, 240, 230, HALF)


def checker(x, y):
    return (30, 30, 30, HALF) if (x // 16 + y // 16) % 2 else (230, 60, 60, HALF)


def flower(x, y):
    dx, dy = x - W / 2, y - H / 2
    r = math.hypot(dx, dy)
    petal = 20 + 10 * math.cos(6 * math.atan2(dy, dx))
    if r < 8:
        return (250, 210, 40, HALF)
    if r < petal:
        return (230, 90, 170, HALF)
    return (70, 160, 80, HALF)


def waves(x, y):
    v = 0.5 + 0.5 * math.sin(x / 7.0 + 3 * math.sin(y / 9.0))
    return (int(20 + 40 * v), int(90 + 100 * v), int(160 + 90 * v), HALF)


def main():
    write_png("footprint.png", 28, 44, footprint)
    for i, draw in enumerate([sunset, stripes, checker, flower, waves], 1):
        write_png("picture%d.png" % i, W, H, draw)


if __name__ == "__main__":
    main()
