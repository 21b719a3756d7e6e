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
                                             actors in lodactors.txt).
The blocks stand on their Direction axis: a block's game object turns its Up
toward the wall's side, so the models rise along +z, run along x (the wall)
and face along y. Run from the source root; the output is committed, so the
engine never needs this script."""
import os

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
    write(ACTORS, "keep_%s.lod" % name, """// The sample keep's %s as a LOD actor: one level of its box model.
section.begin
   DistanceMax = 120
   ObjectStyle.osDirectDraw = True
   ActorList.Items : struct.begin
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
""" % (name, name.capitalize(), name))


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
%s""" % (base, name, name, name.capitalize(), axes))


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


if __name__ == "__main__":
    os.makedirs(CASTLES, exist_ok=True)
    for name in BOXES:
        box(name)
        race_class(name, name in ("tower", "gate", "wall"))
    write(MATERIALS, "keep.txt", """// The material of the sample keep's blocks (data/models/keep_*.obj).
section.begin
   Material : struct.begin
      Name = KeepStone
      Texture.Image = data\\models\\stone.tga
      Texture.TextureMode = tmModulate
   struct.end
section.end
""")
    types()
    variations()
