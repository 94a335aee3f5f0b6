#!/usr/bin/env python3
"""Draws the software cursors and the palette knife's mode pictures as PNG files.

Run from this folder: python3 draw_pictures.py. The pictures are committed; this
script only records how they were made. Shapes are polygons and round-capped
strokes, rasterised at 4 x 4 samples a pixel.
"""
import math
import struct
import zlib

SS = 4


class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[(0, 0, 0, 0) for _ in range(w)] for _ in range(h)]

    def _cover(self, inside):
        """Coverage 0..1 of each pixel by the predicate on sample points."""
        out = {}
        for y in range(self.h):
            for x in range(self.w):
                n = 0
                for sy in range(SS):
                    for sx in range(SS):
                        if inside(x + (sx + 0.5) / SS, y + (sy + 0.5) / SS):
                            n += 1
                if n:
                    out[(x, y)] = n / (SS * SS)
        return out

    def fill(self, inside, rgba):
        for (x, y), c in self._cover(inside).items():
            self.over(x, y, rgba, c)

    def over(self, x, y, rgba, cover):
        r, g, b, a = rgba
        a = a / 255 * cover
        dr, dg, db, da = self.px[y][x]
        da = da / 255
        oa = a + da * (1 - a)
        if oa <= 0:
            return
        mix = lambda s, d: (s * a + d * da * (1 - a)) / oa
        self.px[y][x] = (round(mix(r, dr)), round(mix(g, dg)), round(mix(b, db)), round(oa * 255))

    def save(self, path):
        raw = b"".join(b"\0" + bytes(c for p in row for c in p) for row in self.px)
        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
        png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0))
        png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
        with open(path, "wb") as f:
            f.write(png)


def polygon(points):
    def inside(x, y):
        c = False
        n = len(points)
        for i in range(n):
            x0, y0 = points[i]
            x1, y1 = points[(i + 1) % n]
            if (y0 > y) != (y1 > y) and x < x0 + (y - y0) * (x1 - x0) / (y1 - y0):
                c = not c
        return c
    return inside


def seg_dist(px, py, a, b):
    ax, ay = a
    bx, by = b
    dx, dy = bx - ax, by - ay
    l2 = dx * dx + dy * dy
    t = 0 if l2 == 0 else max(0, min(1, ((px - ax) * dx + (py - ay) * dy) / l2))
    qx, qy = ax + t * dx, ay + t * dy
    return math.hypot(px - qx, py - qy)


def stroke(points, width):
    segs = list(zip(points, points[1:]))
    return lambda x, y: any(seg_dist(x, y, a, b) <= width / 2 for a, b in segs)


def grow(inside, r):
    """The shape grown by r pixels (sampled on a small ring)."""
    offs = [(r * math.cos(k * math.pi / 8), r * math.sin(k * math.pi / 8)) for k in range(16)] + [(0, 0)]
    return lambda x, y: any(inside(x + ox, y + oy) for ox, oy in offs)


BLACK, WHITE = (0, 0, 0, 255), (255, 255, 255, 255)
SHADOW = (0, 0, 0, 70)


def outlined(c, inside, fill, edge, shadow=True):
    if shadow:
        c.fill(grow(lambda x, y: inside(x - 1, y - 1), 1.2), SHADOW)
    c.fill(grow(inside, 1.2), edge)
    c.fill(inside, fill)


def arc(cx, cy, r, a0, a1, n=40):
    return [(cx + r * math.cos(a0 + (a1 - a0) * i / n), cy + r * math.sin(a0 + (a1 - a0) * i / n)) for i in range(n + 1)]


def arrow_head(tip, direction, size):
    dx, dy = direction
    l = math.hypot(dx, dy)
    dx, dy = dx / l, dy / l
    bx, by = tip[0] - dx * size, tip[1] - dy * size
    return polygon([tip, (bx - dy * size * 0.6, by + dx * size * 0.6), (bx + dy * size * 0.6, by - dx * size * 0.6)])


def pointer(fill, edge, path):
    c = Canvas(20, 26)
    shape = polygon([(2, 2), (2, 20), (6.5, 16), (9.5, 23), (12.5, 21.8), (9.6, 15), (15.5, 15)])
    outlined(c, shape, fill, edge)
    c.save(path)


def move(path):
    c = Canvas(26, 26)
    m = 13
    body = stroke([(m, 5), (m, 21)], 2.2)
    body2 = stroke([(5, m), (21, m)], 2.2)
    heads = [arrow_head((m, 2), (0, -1), 4.5), arrow_head((m, 24), (0, 1), 4.5),
             arrow_head((2, m), (-1, 0), 4.5), arrow_head((24, m), (1, 0), 4.5)]
    shape = lambda x, y: body(x, y) or body2(x, y) or any(h(x, y) for h in heads)
    outlined(c, shape, BLACK, WHITE)
    c.save(path)


def rotate(path):
    c = Canvas(26, 26)
    ring = stroke(arc(13, 13, 8, math.radians(-60), math.radians(220)), 2.4)
    end = arc(13, 13, 8, math.radians(-60), math.radians(220))[-1]
    head = arrow_head((end[0] + 1.5, end[1] - 4.0), (0.6, -1), 5)
    shape = lambda x, y: ring(x, y) or head(x, y)
    outlined(c, shape, BLACK, WHITE)
    c.save(path)


def zoom(path):
    c = Canvas(26, 26)
    lens = stroke(arc(10, 10, 6.5, 0, 2 * math.pi, 60), 2.4)
    handle = stroke([(15, 15), (22.5, 22.5)], 4.0)
    plus = lambda x, y: stroke([(7, 10), (13, 10)], 1.6)(x, y) or stroke([(10, 7), (10, 13)], 1.6)(x, y)
    shape = lambda x, y: lens(x, y) or handle(x, y) or plus(x, y)
    outlined(c, shape, BLACK, WHITE)
    c.save(path)


def double_arrow(path, a, b):
    """A two-headed arrow from a to b on a 26 x 26 picture."""
    c = Canvas(26, 26)
    dx, dy = b[0] - a[0], b[1] - a[1]
    body = stroke([a, b], 2.2)
    h1 = arrow_head(b, (dx, dy), 5)
    h2 = arrow_head(a, (-dx, -dy), 5)
    outlined(c, lambda x, y: body(x, y) or h1(x, y) or h2(x, y), BLACK, WHITE)
    c.save(path)


def hand(path):
    """An open hand: a palm and four fingers, the thumb to the left."""
    c = Canvas(26, 26)
    palm = polygon([(7, 13), (19, 13), (19, 19), (16, 24), (10, 24), (7, 20)])
    fingers = [stroke([(x, 14), (x, top)], 3.0) for x, top in ((8.5, 6), (11.8, 3.5), (15.0, 4), (18.0, 7))]
    thumb = stroke([(7.5, 19), (3.5, 14)], 3.0)
    shape = lambda x, y: palm(x, y) or thumb(x, y) or any(f(x, y) for f in fingers)
    outlined(c, shape, WHITE, BLACK)
    c.save(path)


def turn(path):
    """Two arcs with heads: turning about the middle."""
    c = Canvas(26, 26)
    top = arc(13, 13, 9, math.radians(200), math.radians(340))
    bottom = arc(13, 13, 9, math.radians(20), math.radians(160))
    rings = [stroke(top, 2.2), stroke(bottom, 2.2)]
    heads = [arrow_head((top[-1][0] + 0.5, top[-1][1] + 3.5), (0.4, 1), 4.5),
             arrow_head((bottom[-1][0] - 0.5, bottom[-1][1] - 3.5), (-0.4, -1), 4.5)]
    shape = lambda x, y: any(r(x, y) for r in rings) or any(h(x, y) for h in heads)
    outlined(c, shape, BLACK, WHITE)
    c.save(path)


STEEL, STEEL_DARK = (200, 206, 214, 255), (90, 96, 106, 255)
WOOD = (150, 96, 52, 255)
PAINT = (196, 64, 44, 255)


def knife_mode(mode, path):
    c = Canvas(40, 40)
    handle = stroke([(29, 11), (36, 4)], 5)
    c.fill(handle, WOOD)
    c.fill(stroke([(24, 16), (29, 11)], 1.8), STEEL_DARK)
    if mode == 0:
        # A trowel blade, symmetric about its middle.
        blade = polygon([(24, 16), (8, 22), (5, 31), (10, 35), (19, 32), (25, 17)])
        c.fill(grow(blade, 0.8), STEEL_DARK)
        c.fill(blade, STEEL)
        c.fill(stroke([(6, 34), (14, 37), (22, 36)], 2.4), PAINT)
    elif mode == 1:
        # A long straight blade that lays most at its far end.
        blade = polygon([(24, 16), (4, 30), (3, 34), (7, 33), (25, 18)])
        c.fill(grow(blade, 0.8), STEEL_DARK)
        c.fill(blade, STEEL)
        c.fill(polygon([(1, 35), (8, 35), (6, 38), (1, 38)]), PAINT)
    else:
        # A smudge: a smear of paint drawn out into a fading streak.
        for i in range(14):
            t = i / 13
            a = round(255 * (1 - t) ** 1.3)
            c.fill(stroke([(5 + t * 20, 33 - t * 6), (7 + t * 20, 32.5 - t * 6)], 7 - 4 * t), (196, 64, 44, a))
        c.fill(stroke([(22, 22), (27, 15)], 4.5), (226, 184, 150, 255))
    c.save(path)


if __name__ == "__main__":
    pointer(BLACK, WHITE, "pointer.png")
    pointer(WHITE, BLACK, "pointer_alt.png")
    move("move.png")
    rotate("rotate.png")
    zoom("zoom.png")
    double_arrow("size.png", (3, 13), (23, 13))
    hand("hand.png")
    turn("turn.png")
    double_arrow("scale.png", (4, 22), (22, 4))
    for m in range(3):
        knife_mode(m, "../Tools/knife_mode%d.png" % m)
