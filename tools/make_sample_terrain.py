#!/usr/bin/env python3
"""Writes samples/data/terrain/sample.terrain: a 64 x 64 terrain grid in the
engine's terrain data stream form, with rolling hills, a plateau of two cliff
steps (levels 1 and 2) with a ramp up its south side, and a pond. Run from
the source root; the output is committed, so the engine never needs this
script.

Stream form (little-endian): int32 rows, int32 cols; (rows+1) x (cols+1)
float32 vertex heights, row by row; then per cell, row by row, the 5-byte
tile cell (four quarter types, variant) and the 13-byte cliff cell (four
levels, four ramp marks, cliff set, variant, water type, water level,
changed)."""
import math
import os
import struct

ROWS = COLS = 64
OUT = os.path.join("samples", "data", "terrain", "sample.terrain")

GRASS, ROCK, MUD, PATH = 0, 1, 2, 3

POND_CENTRE, POND_RADIUS = (44, 18), 6.0  # vertex row, column
LOWER_STEP = (10, 30, 34, 56)  # vertex rows and columns at level 1
UPPER_STEP = (14, 24, 40, 50)  # and at level 2
# The ramp climbs the lower step's south edge (vertex row 30) at vertex
# column 45: the quarters marked for a raised pair, running two cells down
# the slope.
RAMP_QUARTER_ROWS = range(59, 65)
RAMP_QUARTER_COLS = range(37, 39)


def in_box(vr, vc, box):
    r0, r1, c0, c1 = box
    return r0 <= vr <= r1 and c0 <= vc <= c1


def pond_depth(vr, vc):
    """0 outside the pond, up to 1 at its centre."""
    d = math.hypot(vr - POND_CENTRE[0], vc - POND_CENTRE[1])
    return max(0.0, 1 - d / POND_RADIUS)


def vertex_level(vr, vc):
    """The cliff level of the quarters around a vertex: one level per vertex,
    so every cell's quarters differ by at most one step."""
    if pond_depth(vr, vc) > 0:
        return -1
    if in_box(vr, vc, UPPER_STEP):
        return 2
    if in_box(vr, vc, LOWER_STEP):
        return 1
    return 0


def vertex_height(vr, vc):
    hills = 0.8 * math.sin(vr * 0.21) * math.cos(vc * 0.17) + 0.5 * math.sin((vr + vc) * 0.11)
    return round(hills - 0.6 * pond_depth(vr, vc), 4)


def variant(*key):
    """A fixed byte per key, so that the file is the same on every run."""
    h = 2166136261
    for k in key:
        h = ((h ^ (k & 0xFFFFFFFF)) * 16777619) & 0xFFFFFFFF
    return h >> 24


def quarter_vertex(row, col, i, j):
    """Quarter (i, j) of cell (row, col) touches vertex (row + i, COLS - col - j):
    vertex columns run opposite to cell columns."""
    return row + i, COLS - col - j


def cell_bytes(row, col):
    levels, types, ramps = [], [], []
    for q in range(4):
        i, j = divmod(q, 2)
        level = vertex_level(*quarter_vertex(row, col, i, j))
        levels.append(level)
        ramp = 2 * row + i in RAMP_QUARTER_ROWS and 2 * col + j in RAMP_QUARTER_COLS
        ramps.append(1 if ramp else 0)
        types.append(PATH if ramp else MUD if level < 0 else ROCK if level > 0 else GRASS)
    wet = min(levels) < 0
    flat = min(levels) == max(levels)
    tile = struct.pack("<5B", *types, variant(row, col, 1))
    cliff = struct.pack("<4b4BbBbbB", *levels, *ramps, 0, 0 if flat else variant(row, col, 2),
                        0 if wet else -1, 0 if wet else -1, 0)
    return tile + cliff


def main():
    data = bytearray(struct.pack("<ii", ROWS, COLS))
    for vr in range(ROWS + 1):
        for vc in range(COLS + 1):
            data += struct.pack("<f", vertex_height(vr, vc))
    for row in range(ROWS):
        for col in range(COLS):
            data += cell_bytes(row, col)
    assert len(data) == 8 + 4 * (ROWS + 1) * (COLS + 1) + 18 * ROWS * COLS
    os.makedirs(os.path.dirname(OUT), exist_ok=True)
    with open(OUT, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
