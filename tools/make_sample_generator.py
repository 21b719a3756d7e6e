#!/usr/bin/env python3
"""Writes the sample's map-generator files in samples/data/generator: the
tile smoothing chains (smoothtiles.cfg: grass blends into rock through mud,
and a trodden path into grass), the global map settings (globalmap.cfg:
the strategic map's size, heights and flags, its smoothing list and the
river colours), the map generator's global parameters (globalparams.cfg:
four cells a side, two smoothing passes, the castles file and the players
"Nature" and "castle" of the Men), its local terrain kinds (localparams.cfg:
Plains, Hills, Crags) and its map cover (mapcover.cfg: the zone "Temperate"
with Grass, Mud and Rock by height, Rock on slopes, the covers "StoneRing"
and "Grove", the presets "Mixed" and "Highland" and the light patterns
"Day" and "Dusk"). Run from the source root; the output is committed, so
the engine never needs this script."""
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


GLOBAL_PARAMS = [
    ("Size", 128),
    ("Sharpness", 0.7),
    ("TileChangeFactor", 0.3),
    ("FrequencyFactor", 1),
    ("CellsResolution", 4),
    ("FailStandCount", 20),
    ("DefaultMapSize", 64),
    ("TileSmoothPasses", 2),
    ("TileSmoothListFileName", r".\data\generator\smoothtiles.cfg"),
    ("CastlesFileName", r"data\castles\castles.cfg"),
    ("PatternPlayerName", "Nature"),
    ("PatternPlayerRace", "Men"),
    ("CastlePlayerName", "castle"),
    ("CastlePlayerRace", "Men"),
    ("CastlePatternsPlayerName", "Nature"),
    ("CastlePatternsPlayerRace", "Men"),
    ("AddCastles", "False"),
    ("CastlePlateauFactor", 1),
    ("CastleType", "Keep"),
]

# Name, hill density, hill height, hill factor, global mix, local mix,
# offset radius, smooth level, passes, smooth factor, min, max height,
# critical distance.
LOCAL_KINDS = [
    ("Plains", 0.0004, 4, 1, 0.6, 0.4, 8, 0.01, 6, 1, 0, 2, 3),
    ("Hills", 0.0008, 12, 1, 0.3, 0.7, 16, 0.008, 4, 0.8, 1, 6, 4),
    ("Crags", 0.0015, 24, 1.2, 0.2, 0.8, 12, 0.005, 2, 0.5, 3, 12, 2),
]
LOCAL_KEYS = ["Name", "HillPointsDensity", "MaxHillsHeight", "HillsHeightFactor", "GlobalMixFactor",
              "LocalMixFactor", "OffsetRadius", "SmoothLevel", "SmoothPasses", "SmoothFactor", "MinHeight",
              "MaxHeight", "CriticalPointsDist"]

SEASONS = ["Summer", "Autumn", "Winter", "Spring"]
# Height band, then per cover its frequency and its four season tiles (the
# winter terrain set of the sample has no Grass: Path stands for it).
HEIGHT_ZONES = [
    ("Valleys", -1000, 3, [(3, ["Grass", "Grass", "Path", "Grass"]), (1, ["Mud"] * 4)]),
    ("Banks", 3, 6, [(1, ["Mud"] * 4), (1, ["Grass", "Grass", "Path", "Grass"])]),
    ("Heights", 6, 1000, [(1, ["Rock"] * 4)]),
]


def global_params():
    out = ["// The map generator's global parameters (tools/make_sample_generator.py).", "section.begin"]
    out += [f"   {key} = {value}" for key, value in GLOBAL_PARAMS]
    out.append("section.end")
    return "\n".join(out) + "\n"


def local_params():
    out = ["// The local terrain kinds coarse cells of a generated map are given",
           "// (tools/make_sample_generator.py).", "section.begin", "   LocalTerrainParams : struct.begin"]
    for kind in LOCAL_KINDS:
        out.append("      [*] : struct.begin")
        out += [f"         {key} = {value}" for key, value in zip(LOCAL_KEYS, kind)]
        out.append("      struct.end")
    out += ["   struct.end", "section.end"]
    return "\n".join(out) + "\n"


def season_tiles(tiles, indent):
    return [f"{indent}{season}TileName = {tile}" for season, tile in zip(SEASONS, tiles)]


def map_cover():
    out = ["// The climatic zones of generated maps (tools/make_sample_generator.py).", "section.begin",
           "   ClimaticZones : struct.begin", "      [*] : struct.begin", "         Name = Temperate",
           "         HeightTileZones : struct.begin"]
    for name, low, high, covers in HEIGHT_ZONES:
        out += ["            [*] : struct.begin", f"               Name = {name}", f"               MinHeight = {low}",
                f"               MaxHeight = {high}", "               Tiles : struct.begin"]
        for freq, tiles in covers:
            out += ["                  [*] : struct.begin", f"                     Frequency = {freq}"]
            out += season_tiles(tiles, "                     ")
            out.append("                  struct.end")
        out += ["               struct.end", "            struct.end"]
    out += ["         struct.end", "         AngleTileZones : struct.begin", "            [*] : struct.begin",
            "               MinAngle = 30", "               MaxAngle = 90", "               Probability = 0.8"]
    out += season_tiles(["Rock"] * 4, "               ")
    out += ["            struct.end", "         struct.end", "         PatternCovers : struct.begin"]
    covers = [
        [("Name", "Stone rings"), ("PatternName", "StoneRing"), ("Frequency", 2), ("MinHeight", 0),
         ("MaxHeight", 8), ("MaxAngle", 25), ("OnMap", "True"), ("OnBorder", "True"), ("MaxCount", 4), ("MaxBorderCount", 16),
         ("NoIntersect", "True")],
        [("Name", "Groves"), ("PatternName", "Grove"), ("Frequency", 6), ("MinHeight", -1000),
         ("MaxHeight", 5), ("MaxAngle", 20), ("OnMap", "True"), ("MaxMapCount", 12)],
    ]
    for cover in covers:
        out.append("            [*] : struct.begin")
        out += [f"               {key} = {value}" for key, value in cover]
        if cover[1][1] == "Grove":
            out += ["               Pattern Local Zones : struct.begin", "                  [*] : struct.begin",
                    "                     LocalItemName = Plains", "                     Frequency = 10",
                    "                  struct.end", "               struct.end"]
        out.append("            struct.end")
    out += ["         struct.end", "         LocalPresets : struct.begin"]
    presets = [("Mixed", (120, 180, 90), [("Plains", 2, 1), ("Hills", 2, 2), ("Crags", 1, 2)]),
               ("Highland", (150, 140, 130), [("Hills", 1, 1), ("Crags", 3, 3)])]
    for name, rgb, entries in presets:
        out += ["            [*] : struct.begin", f"               Name = {name}"]
        out += [f"               Color.{c} = {v}" for c, v in zip(("Red", "Green", "Blue"), rgb)]
        out.append("               LocalParams : struct.begin")
        for item, on_map, on_border in entries:
            out += ["                  [*] : struct.begin", f"                     ItemName = {item}",
                    f"                     MapFrequency = {on_map}", f"                     BorderFrequency = {on_border}",
                    "                     OnMap = True", "                     OnBorder = True",
                    "                  struct.end"]
        out += ["               struct.end", "            struct.end"]
    out += ["         struct.end", "         LightPatterns : struct.begin"]
    for season in SEASONS:
        out.append(f"            {season} : struct.begin")
        for light, freq in (("Day", 3), ("Dusk", 1)):
            out += ["               [*] : struct.begin", f"                  ID = {light}",
                    f"                  Frequency = {freq}", "               struct.end"]
        out.append("            struct.end")
    out += ["         struct.end", "      struct.end", "   struct.end", "section.end"]
    return "\n".join(out) + "\n"


if __name__ == "__main__":
    write("smoothtiles.cfg", smooth_tiles())
    write("globalmap.cfg", global_map())
    write("globalparams.cfg", global_params())
    write("localparams.cfg", local_params())
    write("mapcover.cfg", map_cover())
