#!/usr/bin/env python3
"""Writes samples/data/effects/: pfx.cfg, the sample's effect managers, one
section per manager with its "Name", its "PFXType" and its family's keys,
as the game's effect collection file holds them. The sample scene
(data\\scenes\\sample.scene, its "Effects" node) makes the managers, hands
each the render tree's renderer of its family and the frame clock, and
places the effects that bind to them by name.

Managers:
  Campfire   a fire: small soft flames rising from a ring of embers, one new
             flame every 40 ms, each living up to a second and a half.
  Smoke      soft grey noise sprites (a Perlin manager) that rise, slow down
             and fade over three seconds, sorted with the other particles.

Run from the source root; the output is committed, so the engine never
needs this script."""
import os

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


def main():
    os.makedirs(OUT, exist_ok=True)
    with open(os.path.join(OUT, "pfx.cfg"), "w") as f:
        f.write("// The sample's effect managers (tools/make_sample_effects.py).\n")
        f.write(campfire())
        f.write(smoke())


if __name__ == "__main__":
    main()
