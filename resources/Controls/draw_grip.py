#!/usr/bin/env python3
"""Draws the main window's size grip (16 x 16): three dark diagonal ridges with a
light edge below each, seen on light paper and on dark backgrounds alike, at 4 x 4
samples a pixel.

Run from this folder: python3 draw_grip.py. The picture is committed; this script
only records how it was made.
"""
import struct
import zlib

SIZE = 16
SS = 4


def coverage(x, y, offset, width):
    """Samples of pixel (x, y) inside the band offset <= x + y < offset + width."""
    n = 0
    for sy in range(SS):
        for sx in range(SS):
            s = x + (sx + 0.5) / SS + y + (sy + 0.5) / SS
            if offset <= s < offset + width:
                n += 1
    return n / (SS * SS)


def main():
    rows = []
    for y in range(SIZE):
        row = bytearray([0])
        for x in range(SIZE):
            r = g = b = a = 0.0
            for offset in (15.0, 21.0, 27.0):
                light = coverage(x, y, offset, 1.5)
                dark = coverage(x, y, offset + 1.5, 1.2)
                if light:
                    r, g, b, a = 0x55, 0x56, 0x5C, max(a, light * 0.9)
                elif dark:
                    r, g, b, a = 0xFF, 0xFF, 0xFF, max(a, dark * 0.8)
            row += bytes([int(r), int(g), int(b), int(a * 255 + 0.5)])
        rows.append(bytes(row))
    raw = b"".join(rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open("size_grip.png", "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main()
