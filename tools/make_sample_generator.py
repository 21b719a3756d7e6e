#!/usr/bin/env python3
"""Writes the sample's map-generator files in samples/data/generator: the
tile smoothing chains (smoothtiles.cfg: grass blends into rock through mud,
and a trodden path into grass) and the global map settings (globalmap.cfg:
the strategic map's size, heights and flags, its smoothing list and the
river colours). Run from the source root; the output is committed, so the
engine never needs this script."""
import os

FOLDER = os.path.join("samples", "data", "generator")

# Each chain blends its tiles in this order; names are the tile blocks of
# the sample's terrain sets (data/terrain/tileblocks.txt).
CHAINS = [
    ("Grass into rock through mud", ["Grass", "Mud", "Rock"]),
    ("Paths fade into grass", ["Path", "Grass"]),
]

GLOBAL_MAP = [
    ("MapWidth", 256),
    ("MapHeight", 256),
    ("MinHeight", 0),
    ("MaxHeight", 12),
    ("MaxDepth", 3),
    ("SharpFactor", 0.6),
    ("SmoothPasses", 2),
    ("TileSmoothPasses", 3),
    ("TileSmoothListFileName", r".\data\generator\smoothtiles.cfg"),
    ("TownPlayerName", "towns"),
    ("TownPlayerRace", "Men"),
    ("TownRoadName", "Road"),
    ("VillageRoadName", "Road"),
    ("IsAddWater", "True"),
    ("IsAddForest", "False"),
    ("RoadTerrainMaxAngle", 35),
]

RIVER_COLOURS = [((0, 0, 255), 1, 2), ((0, 128, 255), 3, 5)]


def write(name, text):
    os.makedirs(FOLDER, exist_ok=True)
    with open(os.path.join(FOLDER, name), "w", newline="\n") as f:
        f.write(text)


def smooth_tiles():
    out = ["// Tile smoothing chains of the sample: one section per chain, its",
           "// tiles in blending order (tools/make_sample_generator.py)."]
    for title, tiles in CHAINS:
        out.append("// " + title)
        out.append("section.begin")
        out.append("   SmoothTiles : struct.begin")
        for tile in tiles:
            out += ["      [*] : struct.begin", "         TileName = " + tile, "      struct.end"]
        out.append("   struct.end")
        out.append("section.end")
    return "\n".join(out) + "\n"


def colour(name, rgb, indent):
    """A colour node: its Red, Green and Blue components."""
    return [f"{indent}{name} : struct.begin", f"{indent}   Red = {rgb[0]}", f"{indent}   Green = {rgb[1]}",
            f"{indent}   Blue = {rgb[2]}", f"{indent}struct.end"]


def global_map():
    out = ["// The sample's global map settings (tools/make_sample_generator.py).",
           "section.begin"]
    out += [f"   {key} = {value}" for key, value in GLOBAL_MAP]
    out += colour("RiverColor", (0, 0, 255), "   ")
    out += colour("BgColor", (255, 255, 255), "   ")
    out.append("   RiverColors : struct.begin")
    for rgb, low, high in RIVER_COLOURS:
        out.append("      [*] : struct.begin")
        out += [f"         MinWidth = {low}", f"         MaxWidth = {high}"]
        out += colour("Color", rgb, "         ")
        out.append("      struct.end")
    out.append("   struct.end")
    out.append("section.end")
    return "\n".join(out) + "\n"


if __name__ == "__main__":
    write("smoothtiles.cfg", smooth_tiles())
    write("globalmap.cfg", global_map())
