#!/usr/bin/env python3
"""Writes the sample's terrain patterns in samples/data/pattern: the
description file pattern.cfg (one section per pattern) and a grid file per
pattern that has ground:
  StoneRing  a 9 x 9 cell ring of Rock raised half a unit around a grass
             floor, its corners left out of the stand mask (transparent), a
             wall of world collision under the ring, and two standards of
             the Men at its gate;
  Grove      objects only (three oaks of the Elves), no grid file;
  Mound      a 7 x 7 cell mound of Mud up to 1.5 units, its edge smoothed
             into the ground when stamped.
Grid file, little-endian: int32 W, int32 H (vertex columns and rows), then
(H-1)(W-1) stand-mask bytes, H x W float32 heights, (H-1)(W-1) five-byte
tile cells (four corner tiles, a variant), (H-1)(W-1) groups of four int32
collision values, every array row by row. Run from the source root; the
output is committed, so the engine never needs this script."""
import math
import os
import struct

FOLDER = os.path.join("samples", "data", "pattern")
GRASS, ROCK, MUD, PATH = 0, 1, 2, 3  # the tile blocks of the terrain set "Meadow"


def grid(cells, mask, height, tile, collision):
    """cells x cells cells; mask(r, c), tile(r, c), collision(r, c) per cell,
    height(r, c) per vertex."""
    w = h = cells + 1
    out = bytearray(struct.pack("<ii", w, h))
    out += bytes(mask(r, c) for r in range(cells) for c in range(cells))
    out += b"".join(struct.pack("<f", height(r, c)) for r in range(h) for c in range(w))
    for r in range(cells):
        for c in range(cells):
            t = tile(r, c)
            out += bytes((t, t, t, t, 0))
    for r in range(cells):
        for c in range(cells):
            out += struct.pack("<4i", *([collision(r, c)] * 4))
    return bytes(out)


def stone_ring():
    n = 9
    centre = n / 2

    def ring(r, c):
        return abs(math.hypot(r + 0.5 - centre, c + 0.5 - centre) - 3.2) < 0.9

    def corner(r, c):
        return (r in (0, n - 1)) and (c in (0, n - 1))

    return grid(n,
                mask=lambda r, c: 1 if corner(r, c) else 0,
                height=lambda r, c: 0.5 if abs(math.hypot(r - centre, c - centre) - 3.2) < 1.0 else 0.0,
                tile=lambda r, c: ROCK if ring(r, c) else GRASS,
                collision=lambda r, c: 1 if ring(r, c) and c != n // 2 else 0)


def mound():
    n = 7
    centre = n / 2
    return grid(n,
                mask=lambda r, c: 0,
                height=lambda r, c: max(0.0, 1.5 * (1 - math.hypot(r - centre, c - centre) / 3.5)),
                tile=lambda r, c: MUD,
                collision=lambda r, c: 0)


def vector(name, x, y, z, indent="         "):
    return [f"{indent}{name} : struct.begin", f"{indent}   X = {x}", f"{indent}   Y = {y}", f"{indent}   Z = {z}",
            f"{indent}struct.end"]


def objects(items):
    out = ["   Objects : struct.begin"]
    for race, base, (x, z) in items:
        out += ["      [*] : struct.begin", f"         RaceName = {race}", f"         BaseName = {base}"]
        out += vector("Position", x, 0, z)
        out.append("      struct.end")
    out.append("   struct.end")
    return out


def description():
    out = ["// The sample's terrain patterns (tools/make_sample_patterns.py); the grid",
           "// files lie beside this file, named after the patterns."]
    out += ["section.begin", "   Name = StoneRing", "   Width = 9", "   Height = 9", "   RotationAngle = 0",
            "   HeightFieldSmoothRadius = 3", "   HeightFieldSmoothFactor = 4", "   PatternMaskReverceStand = True"]
    out += objects([("Men", "Standard", (-1, 3.5)), ("Men", "Standard", (1, 3.5))])
    out.append("section.end")
    out += ["section.begin", "   Name = Grove", "   RotationAngle = 0", "   TilesStand = False",
            "   HeightFieldStand = False", "   CollisionStand = False"]
    out += objects([("Elves", "Oak", (-2, 0)), ("Elves", "Oak", (1.5, 1.5)), ("Elves", "Oak", (1, -2))])
    out.append("section.end")
    out += ["section.begin", "   Name = Mound", "   Width = 7", "   Height = 7", "   RotationAngle = 90",
            "   HeightFieldSmooth = True", "   HeightFieldSmoothRadius = 2", "   HeightFieldSmoothFactor = 2",
            "   HeightFieldSmoothOffset = 1", "   TerrainScale = 0.5", "section.end"]
    return "\n".join(out) + "\n"


if __name__ == "__main__":
    os.makedirs(FOLDER, exist_ok=True)
    with open(os.path.join(FOLDER, "pattern.cfg"), "w") as f:
        f.write(description())
    for name, data in (("StoneRing", stone_ring()), ("Mound", mound())):
        with open(os.path.join(FOLDER, name + ".pattern"), "wb") as f:
            f.write(data)
