#!/usr/bin/env python3
"""Writes the sample GUI data of samples/data/gui: hitmask.bmp, a 32 x 32
hit mask with a white disc on black (the round button's clickable part:
presses on the black corners pass to what lies below). Run from the source
root; the output is committed, so the engine never needs this script."""
import os
import struct

FOLDER = os.path.join("samples", "data", "gui")


def write(name, data):
    os.makedirs(FOLDER, exist_ok=True)
    with open(os.path.join(FOLDER, name), "wb") as f:
        f.write(data)


def bmp(size, pixel):
    """An uncompressed 24-bit Windows bitmap, bottom row first; pixel(x, y)
    (y from the top) gives (r, g, b)."""
    row_bytes = (size * 3 + 3) & ~3
    body = bytearray()
    for y in reversed(range(size)):
        row = bytearray()
        for x in range(size):
            r, g, b = pixel(x, y)
            row += bytes((b, g, r))
        body += row + b"\0" * (row_bytes - len(row))
    head = struct.pack("<2sIHHI", b"BM", 54 + len(body), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, size, size, 1, 24, 0, len(body), 2835, 2835, 0, 0)
    return head + info + bytes(body)


def disc(x, y, size=32):
    """White inside the circle through the square's edges, black outside."""
    c = (size - 1) / 2
    inside = (x - c) ** 2 + (y - c) ** 2 <= (size / 2) ** 2
    return (255, 255, 255) if inside else (0, 0, 0)


write("hitmask.bmp", bmp(32, disc))
