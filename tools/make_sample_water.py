#!/usr/bin/env python3
"""Writes the sample water types of samples/data/water: the water-types file
(waters.txt) with two types, a clear lake and a murky swamp, their material
library (materials.txt) and its TGA maps: one wave normal map shared by both
types and a diffuse map for each. Run from the source root; the output is
committed, so the engine never needs this script."""
import math
import os
import struct

FOLDER = os.path.join("samples", "data", "water")


def write(name, data):
    os.makedirs(FOLDER, exist_ok=True)
    with open(os.path.join(FOLDER, name), "wb") as f:
        f.write(data.encode() if isinstance(data, str) else data)


def tga(size, pixel):
    """An uncompressed 24-bit TGA, bottom row first; pixel(x, y) gives (r, g, b)."""
    head = struct.pack("<BBB5sHHHHBB", 0, 0, 2, b"\0" * 5, 0, 0, size, size, 24, 0)
    body = bytearray()
    for y in range(size):
        for x in range(size):
            r, g, b = pixel(x, y)
            body += bytes((b, g, r))
    return head + bytes(body)


def byte(v):
    return max(0, min(255, int(round(v))))


def normal(x, y, size=32):
    """Two crossing swells: the surface normal packed into 0..255."""
    k = 2 * math.pi / size
    dx = 0.35 * math.cos(k * 2 * x) + 0.15 * math.cos(k * 3 * (x + y))
    dy = 0.35 * math.cos(k * 1 * y) + 0.15 * math.cos(k * 3 * (x + y))
    n = (-dx, -dy, 1.0)
    length = math.sqrt(sum(c * c for c in n))
    return tuple(byte((c / length * 0.5 + 0.5) * 255) for c in n)


def ripples(base, x, y, size=32):
    """A colour with faint ripples of light across it."""
    k = 2 * math.pi / size
    light = 0.12 * math.sin(k * (x + 2 * y)) + 0.06 * math.sin(k * 5 * (x - y))
    return tuple(byte(c * (1 + light)) for c in base)


def colour(r, g, b, a):
    return {"Red": r, "Green": g, "Blue": b, "Alpha": a}


def block(key, values, depth):
    """A struct of the tree's text form; a dict value is a struct inside it."""
    pad = "   " * depth
    lines = ["%s%s : struct.begin" % (pad, key)]
    for name, value in values.items():
        if isinstance(value, dict):
            lines += block(name, value, depth + 1)
        else:
            lines.append("%s   %s = %s" % (pad, name, value))
    lines.append("%sstruct.end" % pad)
    return lines


def water(name, diffuse, deep, shallow, offset, waves):
    return block("[*]", {
        "Name": name, "MaxDepth": 0.6, "MinDepth": 0, "MaxAlpha": 0.9, "MinAlpha": 0.35,
        "DeepColor": colour(*deep), "ShallowColor": colour(*shallow),
        "ReflectionAmount": 0.4, "WaterAmount": 0.6, "FresnelPower": 4, "FresnelBias": 0.1,
        "HDRMultiplier": 0.5, "WaveFreq": waves, "WaveAmp": 0.02, "DistFactor": 2, "BumpFactor": 0.02,
        "TexScaleS": 0.4, "TexScaleT": 0.8, "Speed": 1,
        "NormalMapLibMaterialName": "WaterNormal", "DiffuseMapLibMaterialName": diffuse,
        "Width": 1, "Height": 1, "Offset": offset, "LayerCount": 1}, 2)


def main():
    write("normal.tga", tga(32, normal))
    write("lake.tga", tga(32, lambda x, y: ripples((40, 90, 150), x, y)))
    write("swamp.tga", tga(32, lambda x, y: ripples((70, 90, 45), x, y)))
    material = ("section.begin\n   Material : struct.begin\n      Name = %s\n      Texture.Image = %s\n"
                "      Texture.TextureMode = tmModulate\n   struct.end\nsection.end\n")
    write("materials.txt", "// The maps of the sample water types.\n" +
          material % ("WaterNormal", r"data\water\normal.tga") +
          material % ("LakeDiffuse", r"data\water\lake.tga") +
          material % ("SwampDiffuse", r"data\water\swamp.tga"))
    types = [water("Lake", "LakeDiffuse", (0.05, 0.15, 0.3, 1), (0.2, 0.45, 0.6, 1), 0.04, 1.0),
             water("Swamp", "SwampDiffuse", (0.1, 0.15, 0.05, 1), (0.3, 0.35, 0.15, 1), 0.03, 0.5)]
    write("waters.txt",
          "// The sample's water types: a clear lake (the default) and a murky\n"
          "// swamp, with their maps in materials.txt. Tag is the reflection\n"
          "// texture size at the lowest quality.\n"
          "section.begin\n   waters : struct.begin\n" + "\n".join(sum(types, [])) + "\n   struct.end\n"
          "   MaterialLibraryFileName = data\\water\\materials.txt\n"
          "   DefaultWaterIndex = 0\n   Tag = 256\nsection.end\n")


if __name__ == "__main__":
    main()
