#!/usr/bin/env python3
"""Writes the sample content libraries of samples/data: a material-interface
collection with an interface of two banner materials and one of the arrow's
material (samples/data/materials),
and the tile libraries (samples/data/tiles): a tile block file with its tile
material file and three small TGA tiles (one an alpha texture), a tile season
file and a season set file; and the terrain cover (samples/data/cover): the
cover file with the grass tuft of tools/make_sample_models.py and a cover
material file with one TGA; the animations (samples/data/animations): the
knight's cycles file (idle, walk, run, a transition from idle to walk and a
cycles list), the units' cycles file (idle, walk, attack, death), the
animations library file naming both, and a movement preset
file with one preset of three speed bands; and the ground decals
(samples/data/decals): the decal templates file with its material file and
two TGA pictures; and the map's own trigger file (samples/data/maps): one
periodic trigger that logs the game time every thirty game seconds, which
the map's start state adds beside the map's clock. Run from the source root; the output is committed, so the
engine never needs this script."""
import math
import os
import struct

from sample_tree import sections

DATA = os.path.join("samples", "data")


def write(folder, name, data):
    os.makedirs(os.path.join(DATA, folder), exist_ok=True)
    with open(os.path.join(DATA, folder, name), "wb") as f:
        f.write(data.encode() if isinstance(data, str) else data)


def tga(size, pixel):
    """An uncompressed TGA, bottom row first; pixel(x, y) gives (r, g, b) or
    (r, g, b, a), and four components make a 32-bit picture."""
    alpha = len(pixel(0, 0)) == 4
    head = struct.pack("<BBB5sHHHHBB", 0, 0, 2, b"\0" * 5, 0, 0, size, size, 32 if alpha else 24,
                       8 if alpha else 0)
    body = bytearray()
    for y in range(size):
        for x in range(size):
            p = pixel(x, y)
            body += bytes((p[2], p[1], p[0]) + ((p[3],) if alpha else ()))
    return head + bytes(body)


# --- materials: the banner and missile interfaces -------------------------------
def materials():
    write("materials", "interfaces.txt",
          "// The material-library interfaces consumers load by name.\n" +
          sections([{"MaterialLibraryInterfaceName": "Banners",
                     "MaterialLibraryInterfaceFileName": r"data\materials\banners.txt"},
                    {"MaterialLibraryInterfaceName": "Missiles",
                     "MaterialLibraryInterfaceFileName": r"data\materials\missiles.txt"},
                    {"MaterialLibraryInterfaceName": "Keep",
                     "MaterialLibraryInterfaceFileName": r"data\materials\keep.txt"},
                    {"MaterialLibraryInterfaceName": "Units",
                     "MaterialLibraryInterfaceFileName": r"data\materials\units.txt"}]))
    write("materials", "banners.txt", "// The banner materials of the sample players.\n" + sections([
        {"Material": {"Name": "BannerRed", "Texture.Image": r"data\materials\banner_red.tga",
                      "Texture.TextureMode": "tmModulate"}},
        {"Material": {"Name": "BannerBlue", "Texture.Image": r"data\materials\banner_blue.tga",
                      "Texture.TextureMode": "tmModulate"}},
    ]))
    # Solid colours that survive a 5:6:5 compressed upload unchanged.
    write("materials", "banner_red.tga", tga(8, lambda x, y: (255, 0, 0)))
    write("materials", "banner_blue.tga", tga(8, lambda x, y: (0, 0, 255)))
    # The arrow's picture in three columns that arrow.obj maps its parts to:
    # the wooden shaft, the iron head and the red fletching.
    # The barrel (data/models/crate.3ds, which has no texture coordinates)
    # takes a plain lit wood colour. The Elves' oak (data/models/oak.obj)
    # takes a plain grey bark that its life colour effect tints.
    write("materials", "missiles.txt",
          "// The materials of the sample arrow (data/models/arrow.obj) and barrel (data/models/crate.3ds),\n"
          "// and the oak's bark (data/models/oak.obj).\n" +
          sections([
              {"Material": {"Name": "Arrow", "Texture.Image": r"data\materials\arrow.tga",
                            "Texture.TextureMode": "tmModulate"}},
              {"Material": {"Name": "Wood",
                            "FrontProperties.Ambient.Red": 0.3, "FrontProperties.Ambient.Green": 0.2,
                            "FrontProperties.Ambient.Blue": 0.1,
                            "FrontProperties.Diffuse.Red": 0.65, "FrontProperties.Diffuse.Green": 0.45,
                            "FrontProperties.Diffuse.Blue": 0.22}},
              {"Material": {"Name": "bark",
                            "FrontProperties.Ambient.Red": 0.2, "FrontProperties.Ambient.Green": 0.2,
                            "FrontProperties.Ambient.Blue": 0.2,
                            "FrontProperties.Diffuse.Red": 0.6, "FrontProperties.Diffuse.Green": 0.6,
                            "FrontProperties.Diffuse.Blue": 0.6}},
          ]))
    write("materials", "arrow.tga",
          tga(8, lambda x, y: (140, 90, 40) if x < 4 else (170, 170, 180) if x < 6 else (200, 30, 30)))


# --- tiles: blocks, materials, seasons ----------------------------------------
def tiles():
    write("tiles", "tileblocks.txt", "// The ground tiles; each names its material in tilematerials.txt.\n" +
          sections([{"TileBlockName": "Grass", "TileBlockPath": r"data\tiles"},
                    {"TileBlockName": "Sand", "TileBlockPath": r"data\tiles", "TileType": "ttUsual"}]))
    write("tiles", "tilematerials.txt",
          "// Tile materials: Grass blends into its neighbours through GrassAlpha.\n" + sections([
              {"Material": {"Name": "Grass", "Texture.Image": r"data\tiles\grass.tga",
                            "Texture2Name": "GrassAlpha"}},
              {"Material": {"Name": "Sand", "Texture.Image": r"data\tiles\sand.tga"}},
              {"Material": {"Name": "GrassAlpha", "Texture.Image": r"data\tiles\grass_alpha.tga"}},
          ]))
    write("tiles", "grass.tga", tga(16, lambda x, y: (0, 255, 0)))
    write("tiles", "sand.tga", tga(16, lambda x, y: (255, 255, 0)))
    # The alpha texture fades from opaque at the bottom to clear at the top.
    write("tiles", "grass_alpha.tga", tga(16, lambda x, y: (255, 255, 255, 255 - y * 17)))
    write("tiles", "tileseasons.txt", "// Which tile stands for each tile in every season.\n" + sections([
        {"TexName": "Grass", "Summer": "Grass", "Autumn": "Grass", "Winter": "Sand", "Spring": "Grass"},
        {"TexName": "Sand", "Summer": "Sand", "Autumn": "Sand", "Winter": "Sand", "Spring": "Sand"},
    ]))
    write("tiles", "seasonsets.txt", "// Climates: the terrain set of each season.\n" + sections([
        {"Name": "Temperate", "Default": "Summer",
         "seasons": {"Summer": "Meadow", "Autumn": "Meadow", "Winter": "Dunes", "Spring": "Meadow"}},
        {"Name": "Desert", "Default": "Summer", "CoverDisabled": "True",
         "TextureScale": {"X": 2, "Y": 2, "Z": 1},
         "seasons": {"Summer": "Dunes", "Autumn": "Dunes", "Winter": "Dunes", "Spring": "Dunes"}},
    ]))


# --- cover: grass on the sample terrain's tiles -------------------------------
def items(values):
    """A list node: one child per value."""
    return {"i%d" % i: v for i, v in enumerate(values)}


def cover():
    kind = {"MaxFreq": 0.35, "AverageFreq": 0.6, "MinFreq": 1, "LerpPower": 1.5, "Depth": 25, "Season": 0,
            "meshIndices": items([0]), "meshFreqs": items([1]), "materialIndices": items([0])}
    sparse = dict(kind, MaxFreq=0.8, AverageFreq=1.2, MinFreq=2, Depth=15)
    # One tile per material of samples/data/terrain/tilematerials.txt, in its
    # order (Grass, Rock, Mud, Path, GrassMask): the terrain looks a tile's
    # cover up by its material index. Only Grass and Mud grow cover.
    write("cover", "cover.txt", "// Terrain cover: the grass tuft, its material and where it grows.\n" + sections([{
        "MatLibFile": r"data\cover\covermaterials.txt",
        "DepthMax": 30,
        "TwoSideLightLerp": "True",
        "meshes": {"tuft": {
            "DMax": 30, "FadeScale": "True", "FadeDMin": 20, "WavingFreq": 1.5, "WavingAmp": 0.05,
            "Files": {"near": {"DMin": 0, "DMax": 12, "file": r"data\models\grasstuft_near.obj"},
                      "far": {"DMin": 12, "DMax": 30, "file": r"data\models\grasstuft_far.obj"}}}},
        "tiles": {"Grass": {"objects": {"summer": kind, "spring": dict(kind, Season=3)}},
                  "Rock": {},
                  "Mud": {"objects": {"summer": sparse}}},
    }]))
    write("cover", "covermaterials.txt", "// The material the cover is drawn with.\n" + sections([
        {"Material": {"Name": "GrassBlades", "Texture.Image": r"data\cover\grassblades.tga",
                      "BlendingMode": "bmAlphaTest50", "FaceCulling": "fcNoCull",
                      "BackProperties": {"Diffuse": {"Red": 0.5, "Green": 0.5, "Blue": 0.5}}}},
    ]))
    # Three green blades narrowing and leaning outwards to their tips, darker
    # at the root, on a clear ground (bottom row first).
    def blade(x, y):
        inside = any(abs(x + 0.5 - c - (c - 8) * y / 40) <= 2 - y / 8 for c in (3.5, 8, 12.5))
        return (40 + 8 * y, 110 + 8 * y, 30, 255) if inside else (0, 0, 0, 0)
    write("cover", "grassblades.tga", tga(16, blade))


# --- animations: the knight's cycles and the walking preset -------------------
def animations():
    # Idle three times from a random frame; walking applies the Walker
    # preset; idle to walk rises first; Moving walks or runs.
    write("animations", "knight.txt", "// The knight's animation cycles.\n" + sections([{
        "idle": {"Name": "Idle", "Options": {"acoRandomFrame": "True"},
                 "items": {"s1": {"AnimationName": "idle", "NumberCycle": 3}}},
        "walk": {"Name": "Walk",
                 "global": {"Action": "actTrackPointPreset", "TrackPointPreset": "Walker",
                            "TrackPointIdleName": "Idle"},
                 "items": {"s1": {"AnimationName": "walk", "NumberCycle": 1}}},
        "run": {"Name": "Run", "items": {"s1": {"AnimationName": "run", "NumberCycle": 1}}},
        "idleToWalk": {"From": "Idle", "Name": "Walk",
                       "items": {"s1": {"AnimationName": "idle_to_walk", "NumberCycle": 1}}},
        "moving": {"Name": "Moving", "CyclesList": "True",
                   "items": {"s1": {"AnimationName": "Walk"}, "s2": {"AnimationName": "Run"}}},
    }]))
    # The cycles every unit class names (knight, archer, ranger and
    # standard-bearer): each plays the ranges of its actor's unit.aaf. Idle
    # twice, walk, attack and death once a cycle; every cycle from its first
    # frame, so that a map loads the same in every process (a random frame
    # would draw from the animations' process-wide generator).
    write("animations", "units.txt", "// The animation cycles of the sample's units.\n" + sections([{
        "idle": {"Name": "Idle", "items": {"s1": {"AnimationName": "idle", "NumberCycle": 2}}},
        "walk": {"Name": "Walk", "items": {"s1": {"AnimationName": "walk", "NumberCycle": 1}}},
        "attack": {"Name": "Attack", "items": {"s1": {"AnimationName": "attack", "NumberCycle": 1}}},
        "death": {"Name": "Death", "items": {"s1": {"AnimationName": "death", "NumberCycle": 1}}},
    }]))
    write("animations", "animations.txt", "// The cycles files of the sample classes, by list name.\n" + sections([
        {"Name": "Knight", "FileName": r"data\animations\knight.txt"},
        {"Name": "Units", "FileName": r"data\animations\units.txt"},
    ]))
    write("animations", "trackpoints.txt",
          "// Movement presets: how the sample units walk. Steps and accelerations are\n"
          "// per move interval (the knights step every 20 ms): a stroll of 1 unit a\n"
          "// second, a march of 2 and a run of 4. A walker starts from a stroll and\n"
          "// speeds up a level at the end of each walk cycle; over the last 0.3 units\n"
          "// of its way it steps sideways or backward instead of turning, and a\n"
          "// target more than 90 degrees to the side is turned to on the spot.\n" + sections([{
              "walker": {
                  "Name": "Walker", "MaxTurnAngle": 90, "MaxStrafeDist": 0.3, "StrafeMoveStep": 0.01,
                  "MinMoveStep": 0.02, "MaxMoveStep": 0.08, "ZeroStart": "True", "SlowSpeedDist": 1,
                  "AnimIdle": "idle", "AnimIdleStop": "idle", "AnimIdleTurnLeft": "turn_left",
                  "AnimIdleTurnRight": "turn_right", "AnimForward": "walk", "AnimBackward": "step_back",
                  "AnimLeft": "step_left", "AnimRight": "step_right",
                  "Items": {
                      "stroll": {"MoveStep": 0.02, "AccelStart": 0.002, "AccelStop": 0.004, "AnimCycle": "walk",
                                 "AnimStart": "walk_start", "AnimStop": "walk_stop", "AnimInc": "walk",
                                 "IntervalMax": 1},
                      "march": {"MoveStep": 0.04, "AccelStart": 0.002, "AccelStop": 0.004, "AnimCycle": "walk",
                                "AnimStart": "walk_start", "AnimStop": "walk_stop", "AnimInc": "run",
                                "AnimDec": "walk"},
                      "run": {"MoveStep": 0.08, "AccelStart": 0.004, "AccelStop": 0.008, "AnimCycle": "run",
                              "AnimStart": "walk_start", "AnimStop": "run_stop", "AnimDec": "walk",
                              "MaxTurnAngle": 45}}},
          }]))


# --- decals: templates and their materials ------------------------------------
def decals():
    write("decals", "decals.txt",
          "// Decal templates: the farm's trampled yard, a rune circle and the\n"
          "// trampled earth where a unit fell. Switches not given default to True,\n"
          "// \"epsilon\" to 0.01.\n" + sections([
              {"name": "farmyard", "decal": {
                  "material": {"libmaterialname": "Dirt"},
                  "width": 2.4, "height": 2.4, "epsilon": 0.02,
                  "texrotateenable": "False", "texscaleenable": "False", "texoffsetenable": "False"}},
              {"name": "Rune", "decal": {
                  "material": {"libmaterialname": "Rune"},
                  "width": 2.2, "height": 2.2, "epsilon": 0.03, "texrollangle": 15,
                  "texscaleenable": "False", "texoffsetenable": "False"}},
              {"name": "Fallen", "decal": {
                  "material": {"libmaterialname": "Dirt"},
                  "width": 1.2, "height": 1.2, "epsilon": 0.02,
                  "texrotateenable": "False", "texscaleenable": "False", "texoffsetenable": "False"}},
          ]))
    write("decals", "decalmaterials.txt", "// The decal materials.\n" + sections([
        {"Material": {"Name": "Dirt", "Texture.Image": r"data\decals\dirt.tga",
                      "Texture.TextureMode": "tmModulate", "BlendingMode": "bmTransparency"}},
        {"Material": {"Name": "Rune", "Texture.Image": r"data\decals\rune.tga",
                      "Texture.TextureMode": "tmModulate", "BlendingMode": "bmTransparency"}},
    ]))

    def dirt(x, y):
        # Brown earth with darker flecks, fading out towards a clear rim.
        r = math.hypot(x - 15.5, y - 15.5) / 15.5
        fleck = ((x * 7 + y * 13) % 11) < 3
        shade = 0.75 if fleck else 1.0
        alpha = 0 if r >= 1 else int(255 * min(1.0, (1 - r) * 2.5))
        return (int(120 * shade), int(85 * shade), int(50 * shade), alpha)

    def rune(x, y):
        # A golden ring with six spokes to the middle, clear between.
        dx, dy = x - 15.5, y - 15.5
        r = math.hypot(dx, dy) / 15.5
        ring = 0.72 <= r <= 0.92
        angle = math.atan2(dy, dx) % (math.pi / 3)
        spoke = r < 0.72 and min(angle, math.pi / 3 - angle) * r * 15.5 < 0.9
        return (235, 190, 60, 255) if ring or spoke else (0, 0, 0, 0)
    write("decals", "dirt.tga", tga(32, dirt))
    write("decals", "rune.tga", tga(32, rune))


# --- triggers: the time keeper the sample map's start state loads ---------------
def triggers():
    """The trigger manager's tree form with one trigger: its event fires
    every 30000 ms of game time and runs the state that counts the ticks and
    logs the game time since the start. Its window opens 30 s in, so the
    first line comes a minute in: the first half minute of a run stays free
    of script work (the program's frame tests count allocations there)."""
    code = ["var t : Integer;",
            "t := GetIntValueByName('Ticks') + 1;",
            "SetIntValueByName('Ticks', t);",
            "Log('Game time: ' + IntToStr(30 + t * 30) + ' s');"]
    state = ['section.begin', '   TriggerManager : struct.begin', '      [*] : struct.begin',
             '         TriggerName = GameTime',
             '         TriggerDescription = Logs the game time every thirty game seconds',
             '         Enabled = True', '         FreeEventOnEnd = False',
             '         TriggerEvents : struct.begin', '            [*] : struct.begin',
             '               Name = Every30s', '               StartTime = 30', '               EndTime = 1000000000',
             '               Period = 30000', '               EventType = tetPeriodic',
             '               EventMode = temCadencer', '               OnEventState = LogTime',
             '               Enabled = True', '            struct.end', '         struct.end',
             '         StateMachine : struct.begin', '            States : struct.begin',
             '               [*] : struct.begin', '                  Name = LogTime',
             '                  Code : struct.begin']
    state += ['                     [*] = ;' + line for line in code]
    state += ['                  struct.end', '               struct.end', '            struct.end',
              '         struct.end', '      struct.end']
    # The Guard's patrol: every 20000 ms once its window opens 40 s in (the
    # first run a minute in), Aldric's machine runs its "Patrol" state
    # (data/scripts/men.txt).
    state += ['      [*] : struct.begin', '         TriggerName = Patrol',
              '         TriggerDescription = Sends the Guard round the pond every twenty game seconds',
              '         Enabled = True', '         FreeEventOnEnd = False',
              '         TriggerEvents : struct.begin', '            [*] : struct.begin',
              '               Name = Every20s', '               StartTime = 40', '               EndTime = 1000000000',
              '               Period = 20000', '               EventType = tetPeriodic',
              '               EventMode = temCadencer', '               OnEventState = Patrol',
              '               Enabled = True', '            struct.end', '         struct.end',
              '         StateMachine : struct.begin', '            States : struct.begin',
              '               [*] : struct.begin', '                  Name = Patrol',
              '                  Code : struct.begin',
              "                     [*] = ;PlayerExecuteStateByHandle(GetPlayerHandleByName('Aldric'), 'Patrol');",
              '                  struct.end', '               struct.end', '            struct.end',
              '         struct.end', '      struct.end']
    # The stone: every 5000 ms once its window opens 40 s in (the first
    # throw 45 s in, after the half minute the frame tests count), the last
    # of Aldric's barrels (the one that dropped by the pond) is put beside
    # one of the stamped ring's two standards and thrown at the other by a
    # throw behaviour the state makes and aims (in place of whatever
    # behaviours it had); the next throw goes back.
    throw = ["var k, i, n, stone, a, b, t : Integer;",
             "var ax, az, bx, bz, x, y, z : Float;",
             "k := GetPlayerHandleByName('Aldric');",
             "stone := 0; a := 0; b := 0; n := 0;",
             "for i := 0 to GetPlayerGameObjectsCountByHandle(k) - 1 do",
             "begin",
             "  t := GetGameObjectHandleByIndex(i, k);",
             "  if GetGameObjectBaseNameByHandle(t) = 'Barrel' then stone := t;",
             "  if GetGameObjectBaseNameByHandle(t) = 'Standard' then",
             "  begin",
             "    n := n + 1;",
             "    if n = 2 then a := t;",
             "    if n = 3 then b := t;",
             "  end;",
             "end;",
             "if GetIntValueByName('Back') = 1 then begin t := a; a := b; b := t; end;",
             "SetIntValueByName('Back', 1 - GetIntValueByName('Back'));",
             "if (stone <> 0) and (a <> 0) and (b <> 0) then",
             "begin",
             "  ax := GetGameObjectPositionXByHandle(a); az := GetGameObjectPositionZByHandle(a);",
             "  bx := GetGameObjectPositionXByHandle(b); bz := GetGameObjectPositionZByHandle(b);",
             "  SetGameObjectPositionByHandle(stone, ax + (bx - ax) * 0.15, "
             "GetGameObjectPositionYByHandle(a) + 0.5, az + (bz - az) * 0.15);",
             "  BehaviourClear(stone);",
             "  t := BehaviourCreateWithKey(stone, 'TXThrowBehaviour', 'Stone', False);",
             "  SetBehaviourFloatProperty(t, 'Height', GetGameObjectPositionYByHandle(stone));",
             "  SetBehaviourFloatProperty(t, 'Speed', 6);",
             "  SetBehaviourFloatProperty(t, 'EnergyLoss', 0.6);",
             "  SetBehaviourAffineVectorProperty(t, 'TargetPosition', ax + (bx - ax) * 0.85, "
             "GetGameObjectPositionYByHandle(b), az + (bz - az) * 0.85);",
             "  CalcThrowBehaviourDirection(t, x, y, z);",
             "  SetupThrowBehaviourSpeed(t);",
             "end;"]
    state += ['      [*] : struct.begin', '         TriggerName = Stone',
              "         TriggerDescription = Throws a barrel from one of the ring's standards to the other every "
              'five game seconds',
              '         Enabled = True', '         FreeEventOnEnd = False',
              '         TriggerEvents : struct.begin', '            [*] : struct.begin',
              '               Name = Every5s', '               StartTime = 40', '               EndTime = 1000000000',
              '               Period = 5000', '               EventType = tetPeriodic',
              '               EventMode = temCadencer', '               OnEventState = Throw',
              '               Enabled = True', '            struct.end', '         struct.end',
              '         StateMachine : struct.begin', '            States : struct.begin',
              '               [*] : struct.begin', '                  Name = Throw',
              '                  Code : struct.begin']
    state += ['                     [*] = ;' + line for line in throw]
    state += ['                  struct.end', '               struct.end', '            struct.end',
              '         struct.end', '      struct.end']
    state += ['      Enabled = True', '   struct.end', 'section.end']
    write("maps", "sample.triggers.txt", "\n".join(state) + "\n")


if __name__ == "__main__":
    materials()
    tiles()
    cover()
    animations()
    decals()
    triggers()
