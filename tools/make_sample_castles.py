#!/usr/bin/env python3
"""Writes the sample castle "Keep" of the Men:
  samples/data/castles/castletypes.cfg       the castle type: a tower, a gate
                                             and a wall piece, each with its
                                             merlons as wall blocks;
  samples/data/castles/castlevariations.cfg  two looks of each block;
  samples/data/models/keep_*.obj             box models of the blocks;
  samples/data/actors/keep_*.lod             their actors;
  samples/data/materials/keep.txt            their material ("Keep");
  samples/data/races/men/keep*.txt           the Men's classes of the blocks
                                             (named in objects.txt, their
                                             actors in lodactors.txt);
  samples/data/castles/castles.cfg           the castle generator's file: the
                                             colours of a scheme picture and
                                             the five files below;
  samples/data/castles/colormaps.cfg         which block each colour stands for;
  samples/data/castles/donjons.cfg           the donjon colour ("Grove");
  samples/data/castles/patternlists.cfg      the castle patterns ("StoneRing");
  samples/data/castles/schemes.cfg           the scheme pictures of the keep;
  samples/data/castles/generatortypes.cfg    the generator's castle type "Keep";
  samples/data/castles/keep.bmp              the keep's scheme picture: four
                                             towers and a gate in a walled
                                             square, a donjon, pattern cells
                                             and three road points joined by
                                             two roads.
The blocks stand on their Direction axis: a block's game object turns its Up
toward the wall's side, so the models rise along +z, run along x (the wall)
and face along y. Run from the source root; the output is committed, so the
engine never needs this script."""
import os
import struct

from make_sample_models import DRAW_LEVEL

CASTLES = os.path.join("samples", "data", "castles")
MODELS = os.path.join("samples", "data", "models")
MATERIALS = os.path.join("samples", "data", "materials")
RACE = os.path.join("samples", "data", "races", "men")
ACTORS = os.path.join("samples", "data", "actors")

# Block, half length along the wall (x), half depth (y), height (z).
BOXES = {
    "tower": (1.0, 1.0, 4.5),
    "gate": (1.25, 0.6, 3.5),
    "wall": (0.75, 0.5, 3.0),
    "merlon": (0.15, 0.15, 0.5),
    "banner": (0.05, 0.05, 1.2),
}
COLOURS = {"tower": (0.72, 0.70, 0.64), "gate": (0.45, 0.32, 0.2), "wall": (0.66, 0.64, 0.58),
           "merlon": (0.6, 0.58, 0.52), "banner": (0.7, 0.12, 0.1)}


def write(folder, name, text):
    with open(os.path.join(folder, name), "w") as f:
        f.write(text)


def box(name):
    hx, hy, hz = BOXES[name]
    v = [(x, y, z) for z in (0, hz) for y in (-hy, hy) for x in (-hx, hx)]
    lines = ["# The sample keep's %s: a box rising along +z" % name, "mtllib keep_%s.mtl" % name]
    lines += ["v %g %g %g" % p for p in v]
    lines += ["usemtl %s" % name]
    # Counter-clockwise seen from outside.
    for a, b, c, d in [(0, 2, 3, 1), (4, 5, 7, 6), (0, 1, 5, 4), (2, 6, 7, 3), (0, 4, 6, 2), (1, 3, 7, 5)]:
        lines.append("f %d %d %d %d" % (a + 1, b + 1, c + 1, d + 1))
    write(MODELS, "keep_%s.obj" % name, "\n".join(lines) + "\n")
    r, g, b = COLOURS[name]
    write(MODELS, "keep_%s.mtl" % name, "# Material of keep_%s.obj\nnewmtl %s\nKa 0.3 0.3 0.3\nKd %g %g %g\n"
          % (name, name, r, g, b))
    write(ACTORS, "keep_%s.lod" % name, ("""// The sample keep's %s as a LOD actor: one level of its box model.
section.begin
   DistanceMax = 120
   ObjectStyle.osDirectDraw = True
""" + DRAW_LEVEL + """   ActorList.Items : struct.begin
      [0] : struct.begin
         Name = %s
         LODList.Items : struct.begin
            [0] : struct.begin
               DistanceMin = 0
               DistanceMax = 120
               MeshObjects.LoadFromFile = data\\models\\keep_%s.obj
            struct.end
         struct.end
      struct.end
   struct.end
section.end
""") % (name, name.capitalize(), name))


def race_class(name, main_block):
    base = "Keep" + name.capitalize()
    # The main blocks stand on their Direction axis (Up turns to the
    # wall's side); their children keep the parent's axes.
    axes = """section.begin
   ClassName = DirectionUpProperty
   Enabled = True
   DefaultDirection.X = 0
   DefaultDirection.Y = 1
   DefaultDirection.Z = 0
   DefaultUp.X = 1
   DefaultUp.Y = 0
   DefaultUp.Z = 0
   RandomTurnAngle = False
section.end
""" if main_block else ""
    # Moss grows over the towers' stone: a second pass of the library's
    # "Moss" (a speckled picture with see-through gaps) over the block.
    moss = """section.begin
   ClassName = PFXProperty
   Enabled = True
   Effects : struct.begin
      [*] : struct.begin
         ClassName = TXSecMaterialEffect
         Name = Moss
         Multitexture = False
         LibMaterialName = Moss
      struct.end
   struct.end
section.end
""" if name == "tower" else ""
    write(RACE, "keep%s.txt" % name, """section.begin
   ClassName = MainProperty
   Enabled = True
   BaseName = %s
   Priority = 5
   PlayableObject = False
   TargetObject = False
section.end
section.begin
   ClassName = StringProperty
   Enabled = True
   CategorieName = Castle
   Description[*] = A %s of the sample keep.
section.end
section.begin
   ClassName = CollisionMaskProperty
   Enabled = True
   Static = True
   Mask[0] = 0
section.end
section.begin
   ClassName = CollisionMeshProperty
   Enabled = True
   Detection = False
section.end
section.begin
   ClassName = ActorProperty
   Enabled = True
   LODActorName = men_keep_%s
   DefaultMeshName = %s
   UseableMeshes[0] = True
section.end
section.begin
   ClassName = MaterialProperty
   Enabled = True
   Mesh[0] : struct.begin
      ClassName = MeshMaterialProperty
      Enabled = True
      DefaultMaterialName = KeepStone
      UseableMaterials[*] = KeepStone
   struct.end
section.end
%s%s""" % (base, name, name, name.capitalize(), axes, moss))


def types():
    def wall_blocks(entries):
        out = ["         WallBlocks : struct.begin"]
        for i, (name, base, offset, parent) in enumerate(entries):
            out.append("            [%d] : struct.begin" % i)
            out.append("               Name = %s" % name)
            out.append("               BaseName = %s" % base)
            if parent:
                out.append("               Parent = %s" % parent)
            for axis, value in zip("XYZ", offset):
                out.append("               Offset%s = %g" % (axis, value))
            out.append("            struct.end")
        out.append("         struct.end")
        return out

    # Offsets: Y is the height, Z runs along the wall for a block that
    # faces along X (the constructor turns them with the block).
    merlons = lambda hx, z: [("Merlon%d" % i, "KeepMerlon", (0, z, x), None)
                             for i, x in enumerate((-hx + 0.2, 0, hx - 0.2))]
    lines = ["// The castle types of the sample game: the Men's keep. Its blocks are",
             "// the classes KeepTower, KeepGate and KeepWall; their looks",
             "// (castlevariations.cfg) add merlons and a banner as child objects.",
             "section.begin", "   Name = Keep", "   RaceName = Men", "   MainWallBlocks : struct.begin"]
    blocks = [("Tower", "KeepTower", "btTower", 2, merlons(0.8, 4.5) + [("Banner", "KeepBanner", (0, 5, 0), "Merlon1")]),
              ("Gate", "KeepGate", "btGates", 2.5, merlons(1.05, 3.5)),
              ("Wall", "KeepWall", "btWall", 1.5, merlons(0.55, 3.0))]
    for i, (name, base, kind, size, children) in enumerate(blocks):
        lines += ["      [%d] : struct.begin" % i, "         Name = %s" % name, "         BaseName = %s" % base,
                  "         BlockType = %s" % kind, "         Size = %g" % size, "         Independent = True"]
        lines += wall_blocks(children)
        lines.append("      struct.end")
    lines += ["   struct.end", "section.end"]
    write(CASTLES, "castletypes.cfg", "\n".join(lines) + "\n")


def variations():
    looks = {
        "Tower": [("Crowned", ["Merlon0", "Merlon1", "Merlon2", "Banner"]), ("Plain", ["Banner"])],
        "Gate": [("Crowned", ["Merlon0", "Merlon1", "Merlon2"]), ("Plain", [])],
        "Wall": [("Crowned", ["Merlon0", "Merlon1", "Merlon2"]), ("Plain", [])],
    }
    lines = ["// The looks of the keep's blocks: each names the wall blocks that become",
             "// child objects of the block's game object; the first look is the one",
             "// a new block gets.", "section.begin", "   CastleName = Keep", "   MainWallBlocks : struct.begin"]
    for i, (block, items) in enumerate(looks.items()):
        lines += ["      [%d] : struct.begin" % i, "         Name = %s" % block,
                  "         BlockVariations : struct.begin"]
        for j, (look, parts) in enumerate(items):
            lines += ["            [%d] : struct.begin" % j, "               Name = %s" % look]
            lines += ["               Part%d = %s" % (k, part) for k, part in enumerate(parts)]
            lines.append("            struct.end")
        lines += ["         struct.end", "      struct.end"]
    lines += ["   struct.end", "section.end"]
    write(CASTLES, "castlevariations.cfg", "\n".join(lines) + "\n")


# The scheme picture's colours (red, green, blue). Walls are found by their
# red alone; their blue tells the wall's outward side (WallSouth ..).
FILL = (1, 1, 1)
TOWER = (200, 0, 0)
GATE = (180, 0, 0)
WALL_RED = 100
SIDES = {"south": 1, "north": 2, "east": 3, "west": 4}
DONJON = (0, 128, 0)
PATTERN = (0, 255, 255)
ROAD_POINT = (0, 0, 200)
ROAD = (90, 60, 30)


def scheme_picture():
    size = 64
    px = [[(0, 0, 0)] * size for _ in range(size)]

    def rect(x, y, w, h, c):
        for i in range(x, x + w):
            for j in range(y, y + h):
                if 0 <= i < size and 0 <= j < size:
                    px[j][i] = c

    def line(a, b, c, thick=1):
        (ax, ay), (bx, by) = a, b
        steps = max(abs(bx - ax), abs(by - ay), 1)
        for k in range(steps + 1):
            x = ax + (bx - ax) * k // steps
            y = ay + (by - ay) * k // steps
            rect(x - thick // 2, y - thick // 2, thick, thick, c)

    nw, ne, sw, se, gate = (16, 16), (48, 16), (16, 48), (48, 48), (32, 48)
    line(nw, ne, (WALL_RED, 0, SIDES["north"]))
    line(nw, sw, (WALL_RED, 0, SIDES["west"]))
    line(ne, se, (WALL_RED, 0, SIDES["east"]))
    line(sw, gate, (WALL_RED, 0, SIDES["south"]))
    line(gate, se, (WALL_RED, 0, SIDES["south"]))
    for x, y in (nw, ne, sw, se):
        rect(x - 2, y - 2, 5, 5, TOWER)
    rect(gate[0] - 2, gate[1] - 2, 5, 5, GATE)
    rect(29, 29, 6, 6, DONJON)
    for x, y in ((22, 22), (40, 22), (22, 40), (40, 40)):
        rect(x, y, 2, 2, PATTERN)
    gate_road, west_road, east_road = (32, 55), (10, 61), (54, 61)
    line(gate_road, west_road, ROAD, 3)
    line(gate_road, east_road, ROAD, 3)
    for x, y in (gate_road, west_road, east_road):
        rect(x - 1, y - 1, 3, 3, ROAD_POINT)
    # A 24-bit BMP, rows bottom-up, each padded to four bytes.
    row_bytes = (size * 3 + 3) & ~3
    data = bytearray()
    for y in reversed(range(size)):
        row = bytearray()
        for r, g, b in px[y]:
            row += bytes((b, g, r))
        data += row + bytes(row_bytes - len(row))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, size, size, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(os.path.join(CASTLES, "keep.bmp"), "wb") as f:
        f.write(header + info + data)


def color_keys(name, c, indent):
    pad = " " * indent
    return ["%s%s.Red = %d" % (pad, name, c[0]), "%s%s.Green = %d" % (pad, name, c[1]),
            "%s%s.Blue = %d" % (pad, name, c[2])]


def castle_generator():
    lines = ["// The castle generator's file: the colours of the scheme pictures and",
             "// the files of colour maps, donjons, pattern lists, schemes and castle",
             "// types (names from the game folder).", "section.begin",
             "   VariationsFileName = data\\castles\\colormaps.cfg",
             "   DonjonsFileName = data\\castles\\donjons.cfg",
             "   PatternsFileName = data\\castles\\patternlists.cfg",
             "   SchemesFileName = data\\castles\\schemes.cfg",
             "   CastleTypesFileName = data\\castles\\generatortypes.cfg"]
    lines += ["   Wall%s = %d" % (side.capitalize(), value) for side, value in SIDES.items()]
    lines += ["   WallPercent = 80", "   SchemeScale = 0.75", "   WallMaskRadius = 2", "   GatesMaskRadius = 3"]
    for name, c in (("FillColor", FILL), ("PatternColor", PATTERN), ("RoadPointsColor", ROAD_POINT),
                    ("RoadConnectionsColor", ROAD)):
        lines += color_keys(name, c, 3)
    lines += ["   RoadDecalSetName = Road", "section.end"]
    write(CASTLES, "castles.cfg", "\n".join(lines) + "\n")

    def block_set(color, block, looks, extra):
        out = ["            [*] : struct.begin", "               Red = %d" % color[0], "               Green = %d" % color[1],
               "               Blue = %d" % color[2], "               CastleBlocks : struct.begin",
               "                  [*] : struct.begin", "                     CastleName = Keep",
               "                     BlockName = %s" % block, "                     Frequency = 1"]
        out += ["                     %s = %s" % kv for kv in extra]
        out.append("                     Variations : struct.begin")
        for look, freq in looks:
            out += ["                        [*] : struct.begin", "                           VariationName = %s" % look,
                    "                           Frequency = %g" % freq, "                        struct.end"]
        out += ["                     struct.end", "                  struct.end", "               struct.end",
                "            struct.end"]
        return out

    lines = ["// Which block of the keep each colour of a scheme picture stands for,",
             "// with the ground values around it and its looks by weight.", "section.begin",
             "   CastleColorMaps : struct.begin", "      [*] : struct.begin", "         Name = KeepColors",
             "         CastleBlockSetList : struct.begin"]
    lines += block_set(TOWER, "Tower", [("Crowned", 3), ("Plain", 1)],
                       [("DeltaHeight", "1"), ("PlateauRadius", "3"), ("SmoothRadius", "5"), ("SmoothPasses", "2"),
                        ("PatternMaskRadius", "3")])
    lines += block_set(GATE, "Gate", [("Crowned", 1)],
                       [("DeltaHeight", "0.5"), ("PlateauRadius", "3"), ("SmoothRadius", "5"), ("SmoothPasses", "2"),
                        ("PatternMaskRadius", "4")])
    lines += block_set((WALL_RED, 0, 0), "Wall", [("Crowned", 2), ("Plain", 1)],
                       [("PlateauRadius", "2"), ("SmoothRadius", "4"), ("SmoothPasses", "1")])
    lines += ["         struct.end", "      struct.end", "   struct.end", "section.end"]
    write(CASTLES, "colormaps.cfg", "\n".join(lines) + "\n")

    write(CASTLES, "donjons.cfg", """// The donjon colours of the keep's schemes: a grove inside the walls.
section.begin
   DonjonColorMaps : struct.begin
      [*] : struct.begin
         Name = KeepDonjons
         DonjonColorList : struct.begin
            [*] : struct.begin
               Name = Grove
%s
               DonjonPatterns : struct.begin
                  [*] : struct.begin
                     Pattern = Grove
                     Frequency = 1
                  struct.end
               struct.end
            struct.end
         struct.end
      struct.end
   struct.end
section.end
""" % "\n".join(color_keys("", DONJON, 15)).replace(" .", " "))
    write(CASTLES, "patternlists.cfg", """// The patterns laid on a scheme's pattern cells.
section.begin
   CastlePatternLists : struct.begin
      [*] : struct.begin
         Name = KeepPatterns
         PatternList : struct.begin
            [*] : struct.begin
               Pattern = StoneRing
               Frequency = 1
            struct.end
         struct.end
      struct.end
   struct.end
section.end
""")
    write(CASTLES, "schemes.cfg", """// The keep's scheme pictures.
section.begin
   CastleSchemeLists : struct.begin
      [*] : struct.begin
         Name = KeepSchemes
         Schemes : struct.begin
            [*] : struct.begin
               FileName = data\\castles\\keep.bmp
               Green = 0
               PlateauHeight = 1
            struct.end
         struct.end
      struct.end
   struct.end
section.end
""")
    write(CASTLES, "generatortypes.cfg", """// The castle types the map generator can build: the keep.
section.begin
   CastleTypes : struct.begin
      [*] : struct.begin
         Name = Keep
         CastleColorMap = KeepColors
         DonjonColorMap = KeepDonjons
         PatternList = KeepPatterns
         CastleSchemeList = KeepSchemes
      struct.end
   struct.end
section.end
""")
    scheme_picture()


if __name__ == "__main__":
    os.makedirs(CASTLES, exist_ok=True)
    for name in BOXES:
        box(name)
        race_class(name, name in ("tower", "gate", "wall"))
    write(MATERIALS, "keep.txt", """// The materials of the sample keep's blocks (data/models/keep_*.obj) and
// the moss that grows over its towers.
section.begin
   Material : struct.begin
      Name = KeepStone
      Texture.Image = data\\models\\stone.tga
      Texture.TextureMode = tmModulate
   struct.end
section.end
section.begin
   Material : struct.begin
      Name = Moss
      Texture.Image = data\\models\\moss.tga
      Texture.TextureMode = tmModulate
      BlendingMode = bmTransparency
   struct.end
section.end
""")
    types()
    variations()
    castle_generator()
