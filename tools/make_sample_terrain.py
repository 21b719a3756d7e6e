#!/usr/bin/env python3
"""Writes samples/data/terrain/sample.terrain: a 64 x 64 terrain grid in the
engine's terrain data stream form, with rolling hills, a plateau of two cliff
steps (levels 1 and 2) with a ramp up its south side, and a pond. Also the
ground's libraries beside it: the tile blocks of its four terrain types
(tileblocks.txt, tilematerials.txt and three 256 x 256 TGA pictures: the
meadow's grass.tga for the tsDouble blocks (the pond's mud under the water
wears it too), with its mask grassmask.tga, and the atlases rock.tga and
path.tga for the tsSingle blocks), the terrain sets "Meadow" and "Dunes" (terrainsets.txt) and
the cliff set "Stone" (cliffsets.txt with its materials cliffmaterials.txt;
the block models under cliffs/ come from tools/make_sample_models.py). Run
from the source root; the output is committed, so the engine never needs
this script.

Stream form (little-endian): int32 rows, int32 cols; (rows+1) x (cols+1)
float32 vertex heights, row by row; then per cell, row by row, the 5-byte
tile cell (four quarter types, variant) and the 13-byte cliff cell (four
levels, four ramp marks, cliff set, variant, water type, water level,
changed)."""
import math
import os
import struct

from sample_tree import sections

ROWS = COLS = 64
FOLDER = os.path.join("samples", "data", "terrain")
OUT = os.path.join(FOLDER, "sample.terrain")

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


# --- The ground's libraries -----------------------------------------------------
def write(name, data):
    with open(os.path.join(FOLDER, name), "wb") as f:
        f.write(data.encode() if isinstance(data, str) else data)


def tga(width, height, pixel):
    """An uncompressed TGA, bottom row first; pixel(x, y) gives (r, g, b) or
    (r, g, b, a), and four components make a 32-bit picture."""
    alpha = len(pixel(0, 0)) == 4
    head = struct.pack("<BBB5sHHHHBB", 0, 0, 2, b"\0" * 5, 0, 0, width, height, 32 if alpha else 24,
                       8 if alpha else 0)
    body = bytearray()
    for y in range(height):
        for x in range(width):
            p = pixel(x, y)
            body += bytes((p[2], p[1], p[0]) + ((p[3],) if alpha else ()))
    return head + bytes(body)


# Edge-pair masks: the mask atlas entry of (corner mask, variant bit).
EDGE_PAIRS = [(0, 16), (2, 18), (1, 17), (3, 19), (8, 24), (10, 26), (9, 25), (11, 27),
              (4, 20), (6, 22), (5, 21), (7, 23), (12, 28), (14, 30), (13, 29), (15, 31)]


def lattice(ix, iy, seed):
    """A fixed value in [0, 1) per lattice point."""
    h = (ix * 374761393 + iy * 668265263 + seed * 2246822519) & 0xFFFFFFFF
    h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
    return ((h ^ (h >> 16)) & 0xFFFF) / 65536.0


def noise(x, y, period, octaves, seed):
    """Smooth value noise in [0, 1] that repeats every period pixels: the
    first octave has 4 lattice cells a period, each further one twice as
    many at half the weight."""
    total, weight, cells = 0.0, 0.0, 4
    for o in range(octaves):
        step = period / cells
        fx, fy = x / step, y / step
        ix, iy = int(fx), int(fy)
        tx, ty = fx - ix, fy - iy
        tx, ty = tx * tx * (3 - 2 * tx), ty * ty * (3 - 2 * ty)
        v = [lattice((ix + dx) % cells, (iy + dy) % cells, seed + o) for dy in (0, 1) for dx in (0, 1)]
        top = v[0] + (v[1] - v[0]) * tx
        bottom = v[2] + (v[3] - v[2]) * tx
        amp = 0.5 ** o
        total += amp * (top + (bottom - top) * ty)
        weight += amp
        cells *= 2
    return total / weight


def mix(a, b, t):
    t = max(0.0, min(1.0, t))
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


# The tsDouble pictures span 8 x 8 cells of the ground as one seamless
# field; the tsSingle atlases hold 4 x 4 tiles of 64 pixels, each seamless
# on its own (all share one field, so that neighbouring tiles meet).
def grass_pixel(x, y):
    """Meadow: patches of deeper and drier green, fine blades, a few pale
    flowers; green at least twice as strong as red everywhere, so that the
    grass stays green under the warm evening light."""
    patch = noise(x, y, 256, 3, 11)
    blades = noise(x, y, 256, 2, 17) * 0.3 + lattice(x, y, 5) * 0.7
    c = mix((40, 112, 30), (62, 146, 40), patch * 1.4 - 0.2)
    c = mix(c, (28, 84, 20), (blades - 0.55) * 2.5)
    if lattice(x, y, 23) > 0.985:
        c = mix(c, (72, 184, 62), 0.7)
    return c


def single_atlas(field):
    """A 4 x 4 atlas of 64-pixel tiles from field(x, y) over one tile."""
    return lambda x, y: field(x % 64, y % 64, (x // 64) * 4 + y // 64)


def rock_field(x, y, tile):
    """Grey stone: blotches, fine grain and dark cracks where the field
    runs through its middle value."""
    blotch = noise(x, y, 64, 3, 41)
    grain = lattice(x + 64 * tile, y, 43)
    grey = 96 + 60 * blotch + 14 * (grain - 0.5)
    crack = abs(noise(x, y, 64, 2, 47) - 0.5) < 0.025
    g = int(grey * (0.6 if crack else 1.0))
    return (g, g, int(g * 0.95))


def path_field(x, y, tile):
    """Trodden sand and gravel: pale ochre with grey pebbles."""
    sand = noise(x, y, 64, 3, 53)
    c = mix((150, 128, 92), (186, 164, 120), sand)
    if lattice(x, y, 59) > 0.93:
        c = mix(c, (120, 116, 110), 0.8)
    return c


def mask_pixel(x, y):
    """8 x 4 tiles of 32 pixels: the alpha of tile a blends its corner mask's
    corners (bit 3, 1, 2, 0 at the tile's corners) over the tile."""
    a = (x // 32) * 4 + y // 32
    mask = next(m for m, pair in enumerate(EDGE_PAIRS) if a in pair)
    corners = [(mask >> 3) & 1, (mask >> 1) & 1, (mask >> 2) & 1, mask & 1]
    u, v = (x % 32) / 31.0, (y % 32) / 31.0
    top = corners[0] * (1 - u) + corners[1] * u
    bottom = corners[2] * (1 - u) + corners[3] * u
    return (255, 255, 255, int(round(255 * (top * (1 - v) + bottom * v))))


def libraries():
    # Terrain types 0..3 of sample.terrain: grass, rock, mud and path.
    write("tileblocks.txt", sections([
        {"TileBlockName": "Grass", "TileBlockPath": r"data\terrain"},
        {"TileBlockName": "Rock", "TileBlockPath": r"data\terrain", "TileType": "ttUsual"},
        {"TileBlockName": "Mud", "TileBlockPath": r"data\terrain"},
        {"TileBlockName": "Path", "TileBlockPath": r"data\terrain", "TileType": "ttUsual"},
    ], "The ground tiles of the sample terrain; each names its material in tilematerials.txt."))
    write("tilematerials.txt", sections([
        {"Material": {"Name": "Grass", "Texture.Image": r"data\terrain\grass.tga", "Texture2Name": "GrassMask"}},
        {"Material": {"Name": "Rock", "Texture.Image": r"data\terrain\rock.tga"}},
        {"Material": {"Name": "Mud", "Texture.Image": r"data\terrain\grass.tga", "Texture2Name": "GrassMask"}},
        {"Material": {"Name": "Path", "Texture.Image": r"data\terrain\path.tga"}},
        {"Material": {"Name": "GrassMask", "Texture.Image": r"data\terrain\grassmask.tga"}},
    ], "Tile materials: the grass atlas blends into its neighbours through the mask GrassMask."))
    write("grass.tga", tga(256, 256, grass_pixel))
    write("rock.tga", tga(256, 256, single_atlas(rock_field)))
    write("path.tga", tga(256, 256, single_atlas(path_field)))
    write("grassmask.tga", tga(256, 128, mask_pixel))
    write("terrainsets.txt", sections([
        {"SetName": "Meadow", "DefaultIndex": 0, "blocks": {
            "slot0": {"TileBlock": "Grass", "CliffBlockSet": "Stone"},
            "slot1": {"TileBlock": "Rock", "CliffBlockSet": "Stone"},
            "slot2": {"TileBlock": "Mud", "CliffBlockSet": "Stone"},
            "slot3": {"TileBlock": "Path", "CliffBlockSet": "Stone"}}},
        {"SetName": "Dunes", "DefaultIndex": 3, "blocks": {
            "slot0": {"TileBlock": "Path", "CliffBlockSet": "Stone"},
            "slot1": {"TileBlock": "Rock", "CliffBlockSet": "Stone"},
            "slot2": {"TileBlock": "Mud", "CliffBlockSet": "Stone"},
            "slot3": {"TileBlock": "Path", "CliffBlockSet": "Stone"}}},
    ], "Terrain sets: the tile block and cliff set of each terrain type, by slot."))
    variants = {}
    for code in ["AAAB", "AABB", "ABAB", "ABBB", "AAAC"]:
        variants[code] = {"0": {"Path": r"data\terrain\cliffs\%s.obj" % code.lower()}}
    write("cliffsets.txt", sections([
        dict({"SetName": "Stone", "MarginX": 0, "MarginY": 0, "MarginZ": 0,
              "SummerLibMatName": "CliffStone", "AutumnLibMatName": "CliffStone",
              "WinterLibMatName": "CliffSnow", "SpringLibMatName": "CliffStone",
              "AAABCount": 1}, **variants),
    ], "Cliff block sets: a model per block kind and variant, and the material of each season."))
    write("cliffmaterials.txt", sections([
        {"Material": {"Name": "CliffStone", "Texture.Image": r"data\terrain\cliffstone.tga"}},
        {"Material": {"Name": "CliffSnow", "Texture.Image": r"data\terrain\cliffsnow.tga"}},
    ], "The cliff materials of the sample cliff set."))
    write("cliffstone.tga", tga(16, 16, lambda x, y: (120, 110, 100) if (x // 4 + y // 4) % 2 else (95, 90, 85)))
    write("cliffsnow.tga", tga(16, 16, lambda x, y: (235, 240, 250) if (x // 4 + y // 4) % 2 else (200, 205, 215)))


if __name__ == "__main__":
    main()
    libraries()
