#!/usr/bin/env python3
"""Draws the tool panes' artwork as PNG files: the tool picker's twelve icons, the
preview's mask, the size buttons, the tool settings pane's two background pieces
and the clean-brush button's shade and tint.

Run from this folder: python3 draw_tool_panes.py. The pictures are committed; this
script only records how they were made. Shapes are rasterised at 4 x 4 samples a
pixel.
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from supersample import draw, save  # noqa: E402


def rounded(x0, y0, x1, y1, r):
    def inside(x, y):
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return x0 <= x <= x1 and y0 <= y <= y1 and (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ellipse(cx, cy, rx, ry):
    return lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0


def band(ax, ay, bx, by, half):
    """A stroke of half-width half from a to b, with square ends."""
    dx, dy = bx - ax, by - ay
    length = math.hypot(dx, dy)
    ux, uy = dx / length, dy / length

    def inside(x, y):
        px, py = x - ax, y - ay
        along = px * ux + py * uy
        across = -px * uy + py * ux
        return 0 <= along <= length and abs(across) <= half
    return inside


def taper(ax, ay, bx, by, half_a, half_b):
    """A band whose half-width runs from half_a at a to half_b at b."""
    dx, dy = bx - ax, by - ay
    length = math.hypot(dx, dy)
    ux, uy = dx / length, dy / length

    def inside(x, y):
        px, py = x - ax, y - ay
        along = px * ux + py * uy
        across = -px * uy + py * ux
        if not 0 <= along <= length:
            return False
        return abs(across) <= half_a + (half_b - half_a) * along / length
    return inside


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


WOOD = (176, 124, 74, 255)
DARK = (40, 42, 48, 255)
METAL = (196, 200, 208, 255)
LIGHT = (238, 236, 230, 255)
S = 30  # icon size

# Each icon is a tool lying from the bottom-left to the top-right, its working end
# at the top right.
ICONS = {
    # oil brush: wooden handle, metal ferrule, a full bristle tip loaded with paint
    "icon_oil.png": [(band(4, 26, 17, 13, 2.0), WOOD), (band(16, 14, 20, 10, 3.0), METAL),
                     (taper(19, 11, 27, 3, 3.5, 1.0), (196, 70, 48, 255))],
    # pencil: yellow body, wooden cone, graphite point
    "icon_pencil.png": [(band(4, 26, 20, 10, 3.0), (232, 190, 50, 255)),
                        (taper(20, 10, 25, 5, 3.0, 1.2), (222, 184, 140, 255)),
                        (taper(24, 6, 27, 3, 1.4, 0.2), DARK)],
    # palette knife: handle, bent neck, a long rounded blade
    "icon_knife.png": [(band(3, 27, 11, 19, 2.2), WOOD), (band(10, 20, 14, 17, 1.0), METAL),
                       (union(ellipse(20, 11, 8, 3.2)), METAL)],
    # paint tube: a crimped tube with a cap
    "icon_tube.png": [(band(5, 25, 19, 11, 5.0), METAL), (band(4, 26, 6, 24, 5.5), (150, 154, 162, 255)),
                      (band(19, 11, 23, 7, 2.5), DARK), (band(9, 21, 15, 15, 2.5), (60, 120, 200, 255))],
    # chalk: a short square stick, dusty
    "icon_chalk.png": [(band(7, 23, 22, 8, 4.0), (226, 226, 220, 255)),
                       (band(19, 11, 23, 7, 4.0), (190, 200, 214, 255))],
    # airbrush: a body with a colour cup and a needle
    "icon_airbrush.png": [(band(5, 25, 22, 8, 2.6), METAL), (disc(13, 13, 4.0), (90, 150, 90, 255)),
                          (band(22, 8, 27, 3, 0.8), DARK), (band(6, 24, 9, 27, 1.6), DARK)],
    # glitter gun: a pistol grip and a barrel with sparkles
    "icon_glitter.png": [(band(6, 26, 11, 16, 2.6), DARK), (band(8, 16, 22, 9, 3.0), (150, 90, 190, 255)),
                         (disc(25, 5, 1.6), (250, 220, 90, 255)), (disc(27, 10, 1.2), (250, 220, 90, 255)),
                         (disc(21, 3, 1.2), (250, 220, 90, 255))],
    # paint roller: handle, frame and the roller
    "icon_roller.png": [(band(4, 27, 12, 19, 2.0), WOOD), (band(12, 19, 16, 15, 0.9), METAL),
                        (band(16, 15, 15, 10, 0.9), METAL), (band(12, 8, 26, 8, 4.0), (200, 80, 90, 255))],
    # colour sampler: an eye dropper with a bulb
    "icon_sampler.png": [(taper(5, 25, 17, 13, 0.6, 2.2), (180, 210, 230, 255)),
                         (band(16, 14, 19, 11, 3.0), DARK), (ellipse(23, 7, 4.5, 4.5), (60, 60, 70, 255))],
    # pen: a nib with its slit, and a dark barrel
    "icon_pen.png": [(band(11, 19, 25, 5, 3.0), DARK), (taper(10, 20, 4, 26, 3.0, 0.3), (210, 180, 90, 255)),
                     (band(8, 22, 5, 25, 0.3), DARK)],
    # crayon: a wrapped stick with a blunt cone
    "icon_crayon.png": [(band(4, 26, 19, 11, 3.4), (50, 110, 200, 255)),
                        (band(8, 22, 15, 15, 3.5), (230, 230, 225, 255)),
                        (taper(19, 11, 25, 5, 3.4, 1.2), (50, 110, 200, 255))],
    # eraser: a two-tone block
    "icon_eraser.png": [(band(6, 24, 14, 16, 5.0), (60, 110, 200, 255)),
                        (band(14, 16, 23, 7, 5.0), (236, 150, 160, 255))],
}

for name, shapes in ICONS.items():
    save(name, draw(S, S, shapes))

# The preview's mask: where the sample stroke shows, with a thin frame.
save("preview_mask.png", draw(84, 140, [(rounded(0, 0, 84, 140, 8), (30, 32, 38, 255)),
                                        (rounded(1, 1, 83, 139, 7), (255, 255, 255, 255))]))

# The size buttons: a plus and a minus on a small disc.
PLATE = (86, 92, 106, 255)
save("size_larger.png", draw(22, 22, [(disc(11, 11, 10), PLATE), (band(6, 11, 16, 11, 1.3), LIGHT),
                                      (band(11, 6, 11, 16, 1.3), LIGHT)]))
save("size_smaller.png", draw(22, 22, [(disc(11, 11, 10), PLATE), (band(6, 11, 16, 11, 1.3), LIGHT)]))

# The tool settings pane: the right end of the panel, top and bottom, with rounded
# corners and a rim; the pane repeats their first column to its left and the
# bottom piece's first row between them.
PANEL = (52, 55, 63, 240)
RIM = (30, 32, 38, 255)
save("controls_top.png", draw(40, 24, [(rounded(-20, 0, 40, 48, 10), RIM),
                                       (rounded(-20, 1, 39, 48, 9), PANEL)]))
save("controls_bottom.png", draw(40, 24, [(rounded(-20, -24, 40, 24, 10), RIM),
                                          (rounded(-20, -24, 39, 23, 9), PANEL)]))

# The clean-brush button: a jar of cleaner with a rag over its rim. The shade is
# the picture's light and shape; the tint's alpha says where the rag's colour goes.
W, H = 56, 56
jar = rounded(12, 18, 44, 54, 6)
lid = rounded(10, 14, 46, 22, 3)
rag = union(ellipse(28, 14, 17, 7), rounded(14, 12, 24, 36, 4), rounded(33, 12, 41, 30, 4))
save("clean_shade.png", draw(W, H, [
    (jar, (170, 190, 200, 235)),
    (rounded(16, 24, 22, 50, 3), (230, 240, 245, 255)),
    (lid, (120, 124, 132, 255)),
    (rag, (236, 236, 236, 255)),
    (ellipse(24, 12, 7, 2.5), (255, 255, 255, 255)),
    (band(20, 26, 20, 34, 0.8), (200, 200, 200, 255)),
]))
save("clean_tint.png", draw(W, H, [(rag, (255, 255, 255, 255))]))
