#!/usr/bin/env python3
"""Writes samples/data/maps/sample.section: the terrain section of a map
stream for a 64 x 64-cell map surrounded by border patches 32 cells wide
(sampled every 4 cells). One landscape covers the map and its ring: flat
ground around the centre where the sample scene's objects stand, a hill to
the north-west, a plateau two cliff levels up to the north-east, one water
cell (the lake type, level 0) under the sample's pond, and hills rising
towards the ring's far edge. Tile types follow the terrain set "Meadow":
0 grass, 1 rock, 2 mud, 3 path. Run from the source root; the output is
committed, so the engine never needs this script.

Section (little-endian): int32 BordersEnabled (1); the terrain data stream
(int32 rows, int32 cols, (rows+1) x (cols+1) float32 vertex heights row by
row, then per cell the 5-byte tile cell and the 13-byte cliff cell); then
the border block: float32 Width, float32 Step, and the eight patches LT, MT,
RT, LM, RM, LB, MB, RB, each int32 rows, int32 cols, (rows+1) x (cols+1)
float32 heights, rows x cols 5-byte tile cells.

Frames: map vertex (r, c) lies at world X = r - 32, Z = 32 - c; map cell
(i, j) covers X i - 32 .. i - 31, Z j - 32 .. j - 31. Patch vertex (row,
col) lies at X = col + x0, Z = row + z0 with x0 = -64 (L), -32 (M), 32 (R)
and z0 = -64 (T), -32 (M), 32 (B); patch tile rows run the other way in Z
(their texture rows grow towards -Z)."""
import math
import os
import struct

SIZE = 64  # map cells along X and Z
HALF = SIZE // 2
RING = 32  # border width in cells
STEP = 4.0  # border sampling step
OUT = os.path.join("samples", "data", "maps", "sample.section")

GRASS, ROCK, MUD, PATH = 0, 1, 2, 3

HILL_CENTRE, HILL_RADIUS, HILL_HEIGHT = (-14.0, -14.0), 9.0, 5.0  # world X, Z
PLATEAU = (10, 20, -20, -10)  # world X and Z extents of the raised cells
PLATEAU_LEVEL = 2
WATER_CELL = (1, -1)  # world X, Z of the water cell's low corner
FLAT_RADIUS = 7.0


def smoothstep(a, b, x):
    t = min(1.0, max(0.0, (x - a) / (b - a)))
    return t * t * (3 - 2 * t)


def height(x, z):
    """The landscape's vertex height at world (x, z), over the map and the
    ring alike."""
    d = math.hypot(x - HILL_CENTRE[0], z - HILL_CENTRE[1])
    hill = HILL_HEIGHT * math.cos(0.5 * math.pi * d / HILL_RADIUS) ** 2 if d < HILL_RADIUS else 0.0
    away = smoothstep(FLAT_RADIUS, FLAT_RADIUS + 8, math.hypot(x, z))
    rolling = 0.6 * math.sin(x * 0.15) * math.cos(z * 0.12) + 0.3 * math.sin((x + z) * 0.07)
    outside = max(abs(x) - HALF, abs(z) - HALF, 0.0)
    rise = 0.22 * outside + 1.2 * math.sin(x * 0.09) * math.sin(z * 0.08) * smoothstep(0, 8, outside)
    return round(hill + away * rolling + rise, 4)


def variant(*key):
    """A fixed byte per key, so that the file is the same on every run."""
    h = 2166136261
    for k in key:
        h = ((h ^ (k & 0xFFFFFFFF)) * 16777619) & 0xFFFFFFFF
    return h >> 24


def tile_type(x, z):
    """The ground type at the world point (x, z) (a cell's centre)."""
    if in_plateau(x, z):
        return ROCK
    if math.hypot(x - (WATER_CELL[0] + 0.5), z - (WATER_CELL[1] + 0.5)) < 2.5:
        return MUD
    if abs(z - 3.5) < 1 and x < -4:
        return PATH
    return ROCK if height(x, z) > 3.0 else GRASS


def in_plateau(x, z):
    x0, x1, z0, z1 = PLATEAU
    return x0 <= x < x1 and z0 <= z < z1


def map_cell(i, j):
    """Tile and cliff bytes of map cell (i, j)."""
    x, z = i - HALF, j - HALF  # the cell's low corner
    kind = tile_type(x + 0.5, z + 0.5)
    tile = struct.pack("<5B", kind, kind, kind, kind, variant(i, j, 1))
    level = PLATEAU_LEVEL if in_plateau(x, z) else 0
    water = (x, z) == WATER_CELL
    cliff = struct.pack("<4b4BbBbbB", level, level, level, level, 0, 0, 0, 0, 0, variant(i, j, 2) if level else 0,
                        0 if water else -1, 0 if water else -1, 0)
    return tile + cliff


def terrain_data():
    data = bytearray(struct.pack("<ii", SIZE, SIZE))
    for r in range(SIZE + 1):
        for c in range(SIZE + 1):
            data += struct.pack("<f", height(r - HALF, HALF - c))
    for i in range(SIZE):
        for j in range(SIZE):
            data += map_cell(i, j)
    assert len(data) == 8 + 4 * (SIZE + 1) ** 2 + 18 * SIZE * SIZE
    return data


# The patches in stream order: name, rows, cols, x0, z0 (vertex (0, 0)'s
# place), and the band of tile rows (T, M, B).
PATCHES = [
    ("LT", RING, RING, -HALF - RING, -HALF - RING, "T"),
    ("MT", RING, SIZE, -HALF, -HALF - RING, "T"),
    ("RT", RING, RING, HALF, -HALF - RING, "T"),
    ("LM", SIZE, RING, -HALF - RING, -HALF, "M"),
    ("RM", SIZE, RING, HALF, -HALF, "M"),
    ("LB", RING, RING, -HALF - RING, HALF, "B"),
    ("MB", RING, SIZE, -HALF, HALF, "B"),
    ("RB", RING, RING, HALF, HALF, "B"),
]


def patch(index, rows, cols, x0, z0, band):
    out = bytearray(struct.pack("<ii", rows, cols))
    for row in range(rows + 1):
        for col in range(cols + 1):
            out += struct.pack("<f", height(col + x0, row + z0))
    # Tile row k covers Z from z1 - k - 1 to z1 - k, z1 the band's edge
    # towards +Z.
    z1 = {"T": -HALF, "M": HALF, "B": HALF + RING}[band]
    for row in range(rows):
        for col in range(cols):
            kind = tile_type(col + x0 + 0.5, z1 - row - 0.5)
            out += struct.pack("<5B", kind, kind, kind, kind, variant(index, row, col))
    return out


def main():
    section = bytearray(struct.pack("<i", 1))
    section += terrain_data()
    section += struct.pack("<ff", float(RING), STEP)
    for index, (_, rows, cols, x0, z0, band) in enumerate(PATCHES):
        section += patch(index, rows, cols, x0, z0, band)
    os.makedirs(os.path.dirname(OUT), exist_ok=True)
    with open(OUT, "wb") as f:
        f.write(section)


if __name__ == "__main__":
    main()
