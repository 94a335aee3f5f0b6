#!/usr/bin/env python3
"""Writes the papers that come with the program as paper files: the header line,
then the tagged items 0 to 9 (version, name, grain image, colour, level and the
five grain values), in the byte form the program writes (little-endian; texts in
UTF-16 followed by LF CR).

Run from this folder: python3 make_papers.py. The files are committed; this
script only records how they were made.
"""
import struct

HEADER = "Velmora Paper"
EXTENSION = ".paper"

# name, grain image, colour (ARGB), level, values 1 to 5
PAPERS = [
    ("Fine Watercolour", "FineWatercolour", 0xFFFFFDF7, 255, (0.30, 0.50, 0.20, 0.50, 0.10)),
    ("Rough Watercolour", "RoughWatercolour", 0xFFFBF7EE, 255, (0.55, 0.50, 0.45, 0.55, 0.05)),
    ("Smooth Watercolour", "SmoothWatercolour", 0xFFFFFFFA, 255, (0.15, 0.50, 0.10, 0.45, 0.30)),
    ("Rough Pastel", "RoughPastel", 0xFFE9E2D2, 255, (0.60, 0.50, -0.35, 0.60, 0.00)),
    ("Canvas Weave", "CanvasWeave", 0xFFF3EEE2, 255, (0.45, 0.50, 0.40, 0.50, 0.15)),
    ("Linen", "Linen", 0xFFEFE8DA, 255, (0.35, 0.50, 0.25, 0.50, 0.20)),
]


def text(s):
    return (s + "\n\r").encode("utf-16-le")


def item(tag, payload):
    return struct.pack("<Iq", tag, len(payload)) + payload


def paper(name, grain, colour, level, values):
    v1, v2, v3, v4, v5 = values
    out = text(HEADER)
    out += item(0, struct.pack("<i", 1))
    out += item(1, text(name))
    out += item(2, text(grain))
    out += item(3, struct.pack("<I", colour))
    out += item(4, struct.pack("<i", level))
    out += item(5, struct.pack("<f", v4))
    out += item(6, struct.pack("<f", v5))
    out += item(7, struct.pack("<f", v2))
    out += item(8, struct.pack("<f", v1))
    out += item(9, struct.pack("<f", v3))
    return out


for entry in PAPERS:
    with open(entry[0] + EXTENSION, "wb") as f:
        f.write(paper(*entry))
