#!/usr/bin/env python3
"""Draws the splash picture (splash.png, 480 x 300, opaque).

Run from this folder: python3 draw_splash.py. The picture is committed; this script
only records how it was made. A dark slate ground with three soft painted bands,
like broad wet strokes, across its upper part; the lower left stays quiet for the
texts that the splash draws over it.
"""
import math
import struct
import zlib

W, H = 480, 300


def lerp(a, b, t):
    return a + (b - a) * t


def mix(c0, c1, t):
    return tuple(lerp(a, b, t) for a, b in zip(c0, c1))


# Each band: centre line y = base + amp * sin(x * freq + phase), a half-width that
# swells and thins along x, and its colour.
BANDS = [
    (92.0, 26.0, 0.011, 0.4, 30.0, (214, 160, 72)),   # ochre
    (128.0, 22.0, 0.014, 2.1, 22.0, (64, 150, 150)),  # teal
    (60.0, 18.0, 0.017, 4.0, 16.0, (196, 92, 104)),   # rose
]


def band_cover(x, y, band):
    base, amp, freq, phase, half, _ = band
    cy = base + amp * math.sin(x * freq + phase)
    slope = amp * freq * math.cos(x * freq + phase)
    # Distance across the band, corrected for its slope.
    d = abs(y - cy) / math.sqrt(1.0 + slope * slope)
    width = half * (0.55 + 0.45 * math.sin(x * 0.009 + phase * 1.7) ** 2)
    # Fades in from the left and out to the right, like a stroke laid and lifted.
    along = min(1.0, x / 60.0) * min(1.0, (W - x) / 90.0)
    if d >= width + 1.5:
        return 0.0
    edge = max(0.0, min(1.0, (width + 1.5 - d) / 3.0))
    # Bristle streaks: a faint ripple across the band.
    streak = 0.85 + 0.15 * math.sin((y - cy) * 1.3 + x * 0.05)
    return 0.78 * edge * along * streak


def main():
    top, bottom = (38, 41, 52), (24, 26, 33)
    raw = bytearray()
    for y in range(H):
        raw.append(0)
        for x in range(W):
            t = y / (H - 1)
            c = mix(top, bottom, t)
            # A soft light at the upper right.
            glow = max(0.0, 1.0 - math.hypot(x - 380, y - 50) / 320.0) ** 2
            c = mix(c, (92, 88, 104), 0.35 * glow)
            for band in BANDS:
                a = band_cover(x + 0.5, y + 0.5, band)
                if a > 0:
                    c = mix(c, band[5], a)
            raw += bytes(int(round(max(0, min(255, v)))) for v in c) + b"\xff"

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    with open("splash.png", "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main()
