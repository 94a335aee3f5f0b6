#!/usr/bin/env python3
"""Writes the swatch files the program ships. A swatch file is the header line
("Velmora Swatches", UTF-16LE, then LF CR), then the swatch section as one tagged
item 0xFF00308F (tag u32, length i64, little-endian): the count, the colours
(0xAARRGGBB), the version line "Velmora Swatches v2" and the names, each text
UTF-16LE ending in a 0 unit. The panes' tests load these files in every language.

Run from this folder: python3 make_swatches.py. The files are committed.
"""
import struct


def text(s, terminated):
    return s.encode("utf-16-le") + (b"\0\0" if terminated else b"")


def swatch_file(swatches):
    section = struct.pack("<I", len(swatches))
    section += b"".join(struct.pack("<I", colour) for colour, _ in swatches)
    section += text("Velmora Swatches v2", True)
    section += b"".join(text(name, True) for _, name in swatches)
    return (text("Velmora Swatches", False) + text("\n\r", False) +
            struct.pack("<Iq", 0xFF00308F, len(section)) + section)


FILES = {
    "Earth Pigments.vsw": [
        (0xFFE3A857, "Yellow Ochre"), (0xFFB5651D, "Raw Sienna"), (0xFF8A3324, "Burnt Sienna"),
        (0xFF826644, "Raw Umber"), (0xFF5B3A29, "Burnt Umber"), (0xFF7D2E2E, "Venetian Red"),
        (0xFF6B7F59, "Green Earth"), (0xFF3B3C36, "Payne's Grey")],
    "Primaries.vsw": [
        (0xFFE4202B, "Cadmium Red"), (0xFFF6C700, "Cadmium Yellow"), (0xFF1F3FA8, "Ultramarine"),
        (0xFF0075A8, "Phthalo Blue"), (0xFF00836C, "Viridian"), (0xFF9E1B58, "Alizarin Crimson"),
        (0xFFF4F1E8, "Titanium White"), (0xFF1C1B1A, "Ivory Black")],
}

for name, swatches in FILES.items():
    with open(name, "wb") as f:
        f.write(swatch_file(swatches))
