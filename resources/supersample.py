"""What the resource drawing scripts share: shapes given as inside-tests are laid
from the back to the front at SS x SS samples a pixel (draw), and the pixels are
written as an 8-bit RGBA PNG (save)."""
import struct
import zlib

SS = 4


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
