#!/usr/bin/env python3
"""Writes samples/ulmar.png, the launcher's 64 x 64 icon: a grey keep with a
red banner on a round dusk-blue shield, transparent outside the shield.
Run from the source root; the output is committed."""
import os
import struct
import zlib

SIZE = 64


def pixel(x, y):
    c = (SIZE - 1) / 2
    d = ((x - c) ** 2 + (y - c) ** 2) ** 0.5
    if d > SIZE / 2 - 1:
        return (0, 0, 0, 0)
    if d > SIZE / 2 - 4:
        return (200, 170, 90, 255)  # the shield's golden rim
    r, g, b = 30 + y, 40 + y, 110 - y // 2  # dusk, lighter towards the ground
    keep = 20 <= x <= 43 and 26 <= y <= 52
    merlon = 20 <= x <= 43 and 20 <= y < 26 and (x - 20) % 6 < 3
    if keep or merlon:
        r, g, b = 150, 150, 145
        if 29 <= x <= 34 and 40 <= y <= 52:
            r, g, b = 50, 35, 25  # the gate
    if x == 31 and 8 <= y < 20:
        r, g, b = 90, 70, 50  # the banner's pole
    if 32 <= x <= 41 and 8 <= y <= 14:
        r, g, b = 200, 30, 30  # the banner
    return (r, g, b, 255)


def png(size, pixel):
    raw = b"".join(b"\0" + bytes(v for x in range(size) for v in pixel(x, y)) for y in range(size))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


with open(os.path.join("samples", "ulmar.png"), "wb") as f:
    f.write(png(SIZE, pixel))
