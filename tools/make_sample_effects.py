"""Writes samples/data/effects/: pfx.cfg, the sample's effect managers, one
section per manager with its "Name", its "PFXType" and its family's keys,
as the game's effect collection file holds them; effectlib.cfg, the
sample's effect templates, one section per template with its
"LibSourceName", its "LibManagerName" and the preset of the manager's
family ("source", "atmosphere", "fountain", "thor", "animatedsprite",
"sprite", "trail"); pfxmaterials.txt, the effect pictures as library
materials. The resource configuration (data\\resources\\sample.res) names
the three, so the project's effect collection and template library load
them; the sample scene (data\\scenes\\sample.scene, its "Effects" node)
makes every effect from a template under a key, and loads the three itself
when it runs without the project.

Managers:
  Campfire   a fire: small soft flames rising from a ring of embers, one new
             flame every 40 ms, each living up to a second and a half.
  Torch      a fire that no template names: the map's start state binds a
             tall, narrow flame on one of the ring's standards to it by
             manager name.
  Smoke      soft grey noise sprites (a Perlin manager) that rise, slow down
             and fade over three seconds, sorted with the other particles.
  Atmosphere the atmosphere family's manager (no keys of its own): the
             globe's glowing shell binds to it.
  Fountain   the fountain family's manager (no keys of its own): the pond's
             bouncing jet binds to it and draws drop.tga.
  Bolt       a lightning manager of 32 points a bolt: the bolt between the
             standards binds to it.
  Beacons    the animated-sprite family's manager (sorted back to front):
             the beacons over the standards bind to it and draw
             beacon.tga.
  Glow       the sprite family's manager: the glow on the solid binds to it
             and draws glow.tga.
  Streaks    a tracer manager in billboard mode: a camera-facing streak of
             up to 40 points behind one corner of the solid, white at the
             head and fading to clear over a chain of three presets (the
             last, clear one of life 0), drawing streak.tga.
  Ribbons    the trail family's manager (no keys of its own): the ribbon
             behind the opposite corner binds to it.

Templates: Campfire, Smoke, Shell (the globe's atmosphere), Fountain,
Bolt, Beacon, Glow, Streak and Ribbon, each naming the manager of its
family above and carrying the settings its effects get.

Pictures:
  beacon.tga  a sprite sheet of 4 x 2 frames of 64 x 64 pixels, read row by
              row from the top left: a bright core whose ring of light grows
              and fades over the eight frames (the sample's beacon).
  drop.tga    a 32 x 32 soft round drop of water: white at the centre,
              pale blue toward a transparent rim (the fountain's particles).
  glow.tga    a 64 x 64 soft warm halo: a white core fading through gold
              to a transparent rim (the solid's pulsing glow).
  streak.tga  a 64 x 16 band: white along its middle, fading to clear at
              its long edges (the tracer's and the ribbon's picture).
  globe.tga   a 128 x 64 map of a small world in longitude and latitude:
              blue seas, green and brown lands, white ice at the poles (the
              sample's globe scrolls it eastward).

Run from the source root; the output is committed, so the engine never
needs this script."""
import math
import os
import struct

OUT = os.path.join("samples", "data", "effects")


def vector(name, values, keys="XYZ"):
    body = "".join("      %s = %s\n" % (k, v) for k, v in zip(keys, values))
    return "   %s : struct.begin\n%s   struct.end\n" % (name, body)


def color(name, values):
    return vector(name, values, ("Red", "Green", "Blue", "Alpha"))


def section(name, pfx_type, keys):
    return ("section.begin\n   Name = %s\n   PFXType = %s\n" % (name, pfx_type) + "".join(keys) +
            "section.end\n")


def scalar(name, value):
    return "   %s = %s\n" % (name, value)


def campfire():
    return section("Campfire", "pfxFire", [
        vector("FireDir", (0, 0.6, 0)),
        vector("InitialDir", (0, 0.35, 0)),
        scalar("MaxParticles", 96),
        scalar("ParticleSize", 0.2),
        color("InnerColor", (1, 0.75, 0.3, 1)),
        color("OuterColor", (0.9, 0.25, 0.05, 1)),
        scalar("FireDensity", 0.9),
        scalar("FireEvaporation", 0.86),
        scalar("FireCrown", 0.08),
        scalar("ParticleLife", 1),
        scalar("FireBurst", 0),
        scalar("FireRadius", 0.07),
        scalar("Disabled", "False"),
        scalar("Paused", "False"),
        scalar("ParticleInterval", 0.04),
        scalar("UseInterval", "True"),
        scalar("NoZWrite", "True"),
    ])


def torch():
    return section("Torch", "pfxFire", [
        vector("FireDir", (0, 1.2, 0)),
        vector("InitialDir", (0, 0.6, 0)),
        scalar("MaxParticles", 64),
        scalar("ParticleSize", 0.25),
        color("InnerColor", (1, 0.85, 0.35, 1)),
        color("OuterColor", (1, 0.3, 0.05, 1)),
        scalar("FireDensity", 1),
        scalar("FireEvaporation", 0.86),
        scalar("FireCrown", 0.04),
        scalar("ParticleLife", 1),
        scalar("FireBurst", 0),
        scalar("FireRadius", 0.05),
        scalar("Disabled", "False"),
        scalar("Paused", "False"),
        scalar("ParticleInterval", 0.03),
        scalar("UseInterval", "True"),
        scalar("NoZWrite", "True"),
    ])


def stage(index, life, inner, outer, size=None):
    body = "            LifeTime = %s\n" % life
    if size is not None:
        body += "            SizeScale = %s\n" % size
    for name, c in (("ColorInner", inner), ("ColorOuter", outer)):
        body += "            %s : struct.begin\n%s            struct.end\n" % (
            name, "".join("               %s = %s\n" % (k, v) for k, v in zip(("Red", "Green", "Blue", "Alpha"), c)))
    return "      [%d] : struct.begin\n%s      struct.end\n" % (index, body)


def smoke():
    return section("Smoke", "pfxPerlin", [
        scalar("TexMapSize", 6),
        scalar("Smoothness", 1.5),
        scalar("Brightness", 1),
        scalar("Gamma", 1),
        scalar("NoiseSeed", 3),
        scalar("NoiseScale", 120),
        scalar("NoiseAmplitude", 60),
        scalar("ColorMode", "scmInner"),
        scalar("SpritesPerTexture", "sptFour"),
        scalar("ParticleSize", 0.35),
        color("ColorInner", (0.55, 0.55, 0.55, 0)),
        color("ColorOuter", (0.5, 0.5, 0.5, 0)),
        "   LifeColors : struct.begin\n" +
        stage(0, 0.4, (0.6, 0.6, 0.6, 0.55), (0.5, 0.5, 0.5, 0)) +
        stage(1, 3, (0.75, 0.75, 0.78, 0), (0.7, 0.7, 0.7, 0), 3) +
        "   struct.end\n",
        scalar("AspectRatio", 1),
        scalar("Rotation", 0),
        scalar("Friction", 0.6),
        scalar("BlendingMode", "bmTransparency"),
        vector("Acceleration", (0.05, 0.35, 0)),
        scalar("MixLSDiff0", "True"),
        scalar("MixLSDiff0Factor", 0.2),
        scalar("ZTest", "True"),
        scalar("ZSort", "True"),
        scalar("PointLightImage", "False"),
        scalar("NoFog", "False"),
    ])


def atmosphere():
    return section("Atmosphere", "pfxAtmosphere", [])


def fountain():
    return section("Fountain", "pfxFountain", [])


def bolt():
    return section("Bolt", "pfxThor", [scalar("MaxPoints", 32)])


def beacons():
    return section("Beacons", "pfxAnimatedSprite", [scalar("Sorting", "assBackward")])


def glow():
    return section("Glow", "pfxSprite", [scalar("Sorting", "ssBackward")])


def preset(color, life, size):
    return ("      [*] : struct.begin\n" +
            "".join("         %s\n" % line for line in (
                "Color : struct.begin",
                "   Red = %s" % color[0], "   Green = %s" % color[1], "   Blue = %s" % color[2],
                "   Alpha = %s" % color[3],
                "struct.end",
                "LifeTime = %s" % life, "MatTileLength = 2", "TraceSize = %s" % size)) +
            "      struct.end\n")


def streaks():
    return section("Streaks", "pfxTracer", [
        scalar("FXRenderMode", "tfxBillboardMode"),
        scalar("MaterialName", "Streak"),
        scalar("MaxPoints", 40),
        scalar("MinStep", 0.15),
        scalar("UpVectorCameraFactor", 1),
        scalar("SmoothAlphaEndLength", 0.3),
        "   Presets : struct.begin\n" +
        preset((1, 1, 1, 1), 0.3, 0.12) +
        preset((1, 0.95, 0.8, 0.6), 0.5, 0.09) +
        # The last stage runs toward the first again: a life of 0 ends the
        # point as soon as it is clear.
        preset((1, 0.9, 0.7, 0), 0, 0.04) +
        "   struct.end\n",
    ])


def ribbons():
    return section("Ribbons", "pfxTrail", [])


def tree(name, value, depth):
    """A key of a tree document: a scalar, or a struct of a dict (keys in
    order) or of a list (its "[*]" children)."""
    pad = "   " * depth
    if isinstance(value, dict):
        body = "".join(tree(k, v, depth + 1) for k, v in value.items())
    elif isinstance(value, list):
        body = "".join(tree("[*]", v, depth + 1) for v in value)
    else:
        return "%s%s = %s\n" % (pad, name, value)
    return "%s%s : struct.begin\n%s%sstruct.end\n" % (pad, name, body, pad)


def xyzw(x, y, z, w):
    return {"X": x, "Y": y, "Z": z, "W": w}


def template(name, manager, family=None, preset=None):
    """One template: its name, its manager and the preset of the family
    child that the manager's family reads (none for fire and tracer,
    whose presets nothing applies)."""
    keys = {"LibSourceName": name, "LibManagerName": manager}
    if family:
        keys[family] = preset
    return "section.begin\n" + "".join(tree(k, v, 1) for k, v in keys.items()) + "section.end\n"


TEMPLATES = [
    ("Campfire", "Campfire", None, None),
    ("Smoke", "Smoke", "source", {
        "InitialVelocity": xyzw(0, 0.45, 0, 0),
        "VelocityDispersion": 0.2,
        "PositionDispersion": 0.12,
        "ParticleInterval": 0.09,
        "DispersionMode": "sdmIsotropic",
        "RotationDispersion": 360,
    }),
    ("Shell", "Atmosphere", "atmosphere", {
        "Slices": 48,
        "PlanetRadius": 0.4,
        "AtmosphereRadius": 0.5,
        "Opacity": 2.1,
        "LowAtmColor": xyzw(1, 1, 1, 1),
        "HighAtmColor": xyzw(0.2, 0.45, 1, 1),
    }),
    ("Fountain", "Fountain", "fountain", {
        "LibMaterialName": "Drop",
        "MaxParticles": 120,
        "AddPerTime": 1,
        "Bounding": "True",
        "VelocityMin": 1,
        "VelocityMax": 2,
        "FountainSizeMin": 0.03,
        "FountainSizeMax": 0.06,
        "ParticlesSizeMin": 1,
        "ParticlesSizeMax": 2,
        "TimesFactorMin": 0.0035,
        "TimesFactorMax": 0.0045,
        "ParticleMassMin": 0,
        "ParticleMassMax": 4,
        "Gravity": 40,
        "LifeFactorMin": 0.006,
        "LifeFactorMax": 0.01,
        "BoundingFactorMin": 40,
        "BoundingFactorMax": 60,
        "ColorEnd": xyzw(0.6, 0.8, 1, 1),
        "BlendingMode": "bmTransparency",
    }),
    ("Bolt", "Bolt", "thor", {
        "Wildness": 1.2,
        "Vibrate": 0.05,
        "GlowSize": 0.25,
        "CoreSize": 0.04,
        "OuterColor": xyzw(0.3, 0.4, 1, 0),
    }),
    ("Beacon", "Beacons", "animatedsprite", {
        "Animations": [{
            "StartFrame": 0,
            "EndFrame": 7,
            "FrameWidth": 64,
            "FrameHeight": 64,
            "LibMaterialName": "Beacon",
            "FrameRate": 12,
        }],
        "AnimationIndex": 0,
        "AnimationMode": "samLoop",
        "PixelRatio": 160,
        "Position": {"X": 0, "Y": 1, "Z": 0},
        "NoZWrite": "True",
        "UseAnim": "True",
        "AnimNameOnly": "wave",
        "AnimFadeTime": 0.5,
    }),
    ("Glow", "Glow", "sprite", {
        "LibMaterialName": "Glow",
        "Width": 1.6,
        "Height": 1.6,
        "NoZWrite": "True",
        "StartColor": xyzw(1, 0.8, 0.4, 0.2),
        "LifeColor": xyzw(1, 0.9, 0.6, 0.8),
        "EndColor": xyzw(1, 0.8, 0.4, 0.2),
        "StartTime": 1.2,
        "LifeTime": 0.3,
        "EndTime": 1.2,
        "TimeLoop": "True",
        "LerpScale": "True",
        "StartScale": 0.8,
        "EndScale": 0.8,
    }),
    ("Streak", "Streaks", None, None),
    ("Ribbon", "Ribbons", "trail", {
        "LibMaterialName": "Streak",
        "VertLimit": 400,
        "TimeLimit": 1.5,
        "MinDistance": 0.05,
        "Alpha": 1.2,
        "MarkStyle": "msUp",
        "MarkWidth": 0.15,
        "UseDiff": "True",
        "Diffuse": xyzw(0.5, 0.8, 1, 1),
    }),
]


# The effect pictures as library materials (modulated textures), with the
# blending each draws with where it has its own.
MATERIALS = [
    ("Drop", "drop.tga", None),
    ("Beacon", "beacon.tga", "bmAdditive"),
    ("Glow", "glow.tga", "bmAdditive"),
    ("Streak", "streak.tga", "bmAdditive"),
]


def material(name, picture, blending):
    keys = {"Name": name, "Texture.Image": "data\\effects\\" + picture}
    if blending:
        keys["BlendingMode"] = blending
    return "section.begin\n" + tree("Material", keys, 1) + "section.end\n"


def tga(width, height, pixel):
    """An uncompressed 32-bit TGA, bottom row first; pixel(x, y) gives
    (r, g, b, a) with y counted from the top."""
    head = struct.pack("<BBB5sHHHHBB", 0, 0, 2, b"\0" * 5, 0, 0, width, height, 32, 8)
    body = bytearray()
    for row in range(height):
        y = height - 1 - row
        for x in range(width):
            r, g, b, a = (max(0, min(255, round(c))) for c in pixel(x, y))
            body += bytes((b, g, r, a))
    return head + bytes(body)


def beacon_pixel(x, y):
    frame = (y // 64) * 4 + x // 64
    dx, dy = (x % 64) - 31.5, (y % 64) - 31.5
    d = math.hypot(dx, dy) / 32
    core = max(0.0, 1 - d * 3)
    ring_radius = 0.25 + 0.09 * frame
    ring = max(0.0, 1 - abs(d - ring_radius) * 12) * (1 - frame / 9)
    a = min(1.0, core + ring)
    return (255, 200 + 55 * core, 90 + 165 * core, 255 * a)


def drop_pixel(x, y):
    d = math.hypot(x - 15.5, y - 15.5) / 16
    a = max(0.0, 1 - d) ** 1.5
    return (200 + 55 * (1 - d), 225 + 30 * (1 - d), 255, 255 * a)


def glow_pixel(x, y):
    d = math.hypot(x - 31.5, y - 31.5) / 32
    a = max(0.0, 1 - d) ** 2
    return (255, 235 - 60 * d, 180 - 150 * d, 255 * a)


def streak_pixel(x, y):
    d = abs(y - 7.5) / 8
    a = max(0.0, 1 - d) ** 2
    return (255, 255, 255, 255 * a)


def globe_pixel(x, y):
    lon = x / 128 * 2 * math.pi
    lat = (0.5 - (y + 0.5) / 64) * math.pi
    if abs(lat) > 1.25:
        return (235, 240, 250, 255)
    # Continents from a few overlapping waves: land where their sum is high.
    land = (math.sin(lon * 2 + 0.5) * math.cos(lat * 3) + 0.6 * math.sin(lon * 5 + lat * 4) +
            0.4 * math.cos(lon * 3 - lat * 7))
    if land > 0.55:
        dry = min(1.0, (land - 0.55) * 1.5)
        return (70 + 90 * dry, 130 - 30 * dry, 50, 255)
    depth = min(1.0, max(0.0, (0.55 - land) / 1.5))
    return (20, 70 - 30 * depth, 160 - 40 * depth, 255)


def main():
    os.makedirs(OUT, exist_ok=True)
    with open(os.path.join(OUT, "pfx.cfg"), "w") as f:
        f.write("// The sample's effect managers (tools/make_sample_effects.py).\n")
        f.write(campfire())
        f.write(smoke())
        f.write(atmosphere())
        f.write(fountain())
        f.write(bolt())
        f.write(beacons())
        f.write(glow())
        f.write(streaks())
        f.write(ribbons())
        f.write(torch())
    with open(os.path.join(OUT, "effectlib.cfg"), "w") as f:
        f.write("// The sample's effect templates (tools/make_sample_effects.py).\n")
        for t in TEMPLATES:
            f.write(template(*t))
    with open(os.path.join(OUT, "pfxmaterials.txt"), "w") as f:
        f.write("// The effect pictures' materials (tools/make_sample_effects.py).\n")
        for m in MATERIALS:
            f.write(material(*m))
    with open(os.path.join(OUT, "beacon.tga"), "wb") as f:
        f.write(tga(256, 128, beacon_pixel))
    with open(os.path.join(OUT, "drop.tga"), "wb") as f:
        f.write(tga(32, 32, drop_pixel))
    with open(os.path.join(OUT, "glow.tga"), "wb") as f:
        f.write(tga(64, 64, glow_pixel))
    with open(os.path.join(OUT, "streak.tga"), "wb") as f:
        f.write(tga(64, 16, streak_pixel))
    with open(os.path.join(OUT, "globe.tga"), "wb") as f:
        f.write(tga(128, 64, globe_pixel))


if __name__ == "__main__":
    main()
