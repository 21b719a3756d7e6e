#!/usr/bin/env python3
"""Writes samples/data/environment/: the sample environment file, the clock
file it names, the colour-table file with twelve month files and one static
set, the light-source file (the sun, which casts the shadows, and a dim
moon light), the sky dome with its stars and its material library, the air
with random weather, the cloud layer with its cloud types, the particle
cubes of falling rain and snow, the sun's lens-flare definition file and the
Moon file, and the light patterns "Day" and "Dusk", with the TGA pictures of
our own that the materials and flares use (under textures/). Run from the source root; the output is
committed, so the engine never needs this script.

A month file holds 24 lines, one per hour, of 68 comma-separated values:
13 colours (the sky dome's "horizon" and "top" colours, which the dome
draws the other way round: "top" at the horizon and "horizon" at the
zenith, so the first holds the deep zenith blue and the second the pale
horizon; fog, ambient, cloud fog, cloud,
sun-light ambient, diffuse and specular, moon-light ambient, diffuse and
specular, shadow colour; four bytes each, red first), fog start, fog end,
fog mode, horizon fog start, horizon fog mode, fog depth factor, the fog
colour away from the sun and the cloud fog colour away from it (four bytes
each), the space-height scale and the fog density factor.

The day follows keyframes (night, dawn, morning, noon, afternoon, dusk)
between which the hours are interpolated; the sun rises at 7 and sets at
20 (the environment file's hours). The months tint the day: warmer and a
little brighter in summer, cooler and dimmer in winter."""
import math
import os
import struct

from sample_tree import sections

OUT = os.path.join("samples", "data", "environment")
DATA = "data\\environment\\"  # how the files name each other

# Keyframes by hour: each colour as (red, green, blue, alpha).
NIGHT = {
    "horizon": (24, 30, 58, 255), "top": (6, 9, 28, 255), "fog": (34, 40, 66, 3), "ambient": (28, 32, 56, 255),
    "ls_diffuse": (60, 50, 50, 255), "moon_diffuse": (46, 54, 92, 255), "shadow": (92, 92, 112, 255),
    "cloud": (44, 48, 74, 255),
}
DAWN = {
    "horizon": (226, 148, 104, 255), "top": (82, 110, 170, 255), "fog": (200, 150, 130, 3),
    "ambient": (82, 74, 80, 255), "ls_diffuse": (150, 90, 60, 255), "moon_diffuse": (70, 72, 100, 255),
    "shadow": (110, 100, 110, 255), "cloud": (236, 190, 172, 255),
}
MORNING = {
    "horizon": (196, 200, 220, 255), "top": (70, 120, 200, 255), "fog": (180, 190, 210, 3),
    "ambient": (96, 96, 104, 255), "ls_diffuse": (255, 214, 170, 255), "moon_diffuse": (60, 60, 80, 255),
    "shadow": (112, 112, 126, 255), "cloud": (240, 240, 245, 255),
}
NOON = {
    "horizon": (176, 204, 236, 255), "top": (52, 116, 212, 255), "fog": (176, 196, 222, 3),
    "ambient": (108, 108, 114, 255), "ls_diffuse": (255, 250, 236, 255), "moon_diffuse": (60, 60, 80, 255),
    "shadow": (116, 116, 130, 255), "cloud": (250, 250, 252, 255),
}
DUSK = {
    "horizon": (238, 122, 82, 255), "top": (64, 62, 122, 255), "fog": (190, 122, 110, 3),
    "ambient": (78, 64, 72, 255), "ls_diffuse": (255, 132, 84, 255), "moon_diffuse": (80, 84, 120, 255),
    "shadow": (104, 90, 104, 255), "cloud": (238, 168, 140, 255),
}
KEYS = [(0, NIGHT), (5, NIGHT), (7, DAWN), (9, MORNING), (13, NOON), (17, MORNING), (19, DUSK), (20, DUSK),
        (22, NIGHT), (24, NIGHT)]


def keyframe(hour):
    """The interpolated keyframe of an hour."""
    for (h0, k0), (h1, k1) in zip(KEYS, KEYS[1:]):
        if h0 <= hour <= h1:
            t = 0 if h1 == h0 else (hour - h0) / (h1 - h0)
            return {name: tuple(a + (b - a) * t for a, b in zip(k0[name], k1[name])) for name in k0}
    raise ValueError(hour)


def tint(colour, season):
    """Warmer and brighter in summer (season 1), cooler and dimmer in winter
    (season -1); the alpha (fog density or opacity) stays."""
    r, g, b, a = colour
    bright = 1 + 0.08 * season
    r, g, b = r * bright * (1 + 0.05 * season), g * bright, b * bright * (1 - 0.05 * season)
    return tuple(max(0, min(255, round(v))) for v in (r, g, b)) + (round(a),)


def scaled(colour, factor):
    r, g, b, a = colour
    return (round(r * factor), round(g * factor), round(b * factor), a)


def hour_line(month, hour):
    season = math.cos((month - 7) / 12 * 2 * math.pi)  # 1 in July, -1 in January
    k = {name: tint(c, season) for name, c in keyframe(hour).items()}
    black = (0, 0, 0, 255)
    colours = [
        k["top"], k["horizon"], k["fog"], k["ambient"],  # zenith and horizon, as the dome draws them
        scaled(k["horizon"], 1.0),                  # cloud fog
        k["cloud"],                                 # cloud, lit by the hour
        (28, 28, 30, 255),                          # sun-light ambient
        k["ls_diffuse"], black,                     # sun-light diffuse and specular
        (8, 8, 16, 255), k["moon_diffuse"], black,  # moon light
        k["shadow"],
    ]
    values = [v for c in colours for v in c]
    values += [20, 60, 0, 20, 0, "0.8"]                       # fog distances, modes, depth factor
    values += list(scaled(k["fog"], 0.8)) + list(scaled(k["horizon"], 0.8))  # the colours away from the sun
    values += ["1", "1"]
    assert len(values) == 68
    return ",".join(str(v) for v in values)


def write(name, text):
    path = os.path.join(OUT, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb" if isinstance(text, bytes) else "w", **({} if isinstance(text, bytes) else {"newline": "\n"})) as f:
        f.write(text)


def tga(width, height, pixel):
    """An uncompressed 32-bit TGA, bottom row first (the row a texture's v = 0
    reads); pixel(x, y) gives (r, g, b, a)."""
    head = struct.pack("<BBB5sHHHHBB", 0, 0, 2, b"\0" * 5, 0, 0, width, height, 32, 8)
    body = bytearray()
    for y in range(height):
        for x in range(width):
            r, g, b, a = (max(0, min(255, round(c))) for c in pixel(x, y))
            body += bytes((b, g, r, a))
    return head + bytes(body)


def rgba(colour, alpha=1):
    return {"Red": round(colour[0] / 255, 3), "Green": round(colour[1] / 255, 3), "Blue": round(colour[2] / 255, 3),
            "Alpha": alpha}


def material(name, image, extra=None, mode="tmModulate"):
    """A material of a picture drawn on both faces, without lighting (the
    drawing's colour tints it unless mode is tmReplace)."""
    node = {"Name": name, "Texture.Image": DATA + image, "Texture.TextureMode": mode,
            "Texture.Disabled": "False", "FaceCulling": "fcNoCull", "MaterialOptions": {"moNoLighting": "True"}}
    node.update(extra or {})
    return {"Material": node}


def blob(size, colour, softness, seed):
    """A soft round puff of a cloud or a snowflake: alpha falls from the
    middle to the edge, with a few lumps so that clouds differ."""
    def pixel(x, y):
        u, v = (x + 0.5) / size * 2 - 1, (y + 0.5) / size * 2 - 1
        lump = 0.12 * math.sin(3 * u + seed) * math.cos(4 * v - seed) + 0.08 * math.sin(7 * (u + v) + 2 * seed)
        d = math.sqrt(u * u + v * v * 1.6) - lump
        a = max(0.0, min(1.0, (1 - d) / softness))
        return colour + (255 * a * a,)
    return tga(size, size, pixel)


def sky():
    """The sky dome: coloured by the tables (the dome follows the day), with
    a library of textured sky materials that light patterns can put on it
    (Tag 1: their ambient colours are the fog colours), and the stars."""
    zenith, horizon = (40, 90, 190), (200, 215, 235)
    write("textures/sky_day.tga", tga(4, 64, lambda x, y: tuple(
        h + (z - h) * min(1, max(0, (y / 63 - 0.45) / 0.55)) ** 0.7 for h, z in zip(horizon, zenith)) + (255,)))
    dusk_zenith, dusk_horizon = (50, 48, 110), (240, 140, 90)
    write("textures/sky_dusk.tga", tga(4, 64, lambda x, y: tuple(
        h + (z - h) * min(1, max(0, (y / 63 - 0.45) / 0.55)) ** 0.6 for h, z in zip(dusk_horizon, dusk_zenith))
        + (255,)))
    write("sky.mat",
          "// Textured skies for the sample's dome. The dome draws one when its\n"
          "// \"libmaterialname\" names it; the ambient colours are the fog colours\n"
          "// toward the sun (front) and away from it (back) while it is drawn.\n" +
          sections([material("DaySky", "textures\\sky_day.tga",
                              {"Tag": 1, "FrontProperties": {"Ambient": rgba((190, 205, 225), 0.012)},
                               "BackProperties": {"Ambient": rgba((160, 175, 200), 0.012)}}, "tmReplace"),
                    material("DuskSky", "textures\\sky_dusk.tga",
                             {"Tag": 1, "FrontProperties": {"Ambient": rgba((220, 140, 100), 0.012)},
                              "BackProperties": {"Ambient": rgba((90, 80, 120), 0.012)}}, "tmReplace")]))
    write("stars.cfg",
          "// The sample's stars: born one a frame after 21:00 and before 6:00,\n"
          "// gone again by 8:00.\n" +
          sections([{"visible": "True", "active": "True", "twinkle": "True", "radius": 1,
                     "maxstarscount": 700, "starthour": 21, "endhour": 6}]))

    def band(start, stop, uv_start, uv_stop):
        return {"startangle": start, "stopangle": stop, "slices": 24, "stacks": 6,
                "startangleuv": uv_start, "stopangleuv": uv_stop}
    write("sky.dome",
          "// The sample's sky dome: its colours follow the time of day (the\n"
          "// colour tables); the lower band closes the sphere below the small\n"
          "// ground of the sample scene. The library holds textured skies. A line\n"
          "//    libmaterialname = DaySky\n"
          "// here would draw the dome textured instead.\n" +
          sections([{"materiallibrary.loadfromfile": DATA + "sky.mat", "visible": "True", "active": "True",
                     "stars.loadfromfile": DATA + "stars.cfg",
                     "upskydomeband": band(0, 90, 256, 90), "downskydomeband": band(-90, 0, 270, 256),
                     "ScaleFactor": {"X": 1, "Y": 0.8, "Z": 1}, "CamInvarianceMode": "cimPosition"}]))


def air():
    write("weather.air",
          "// The sample's weather: starting at 70 (rain in summer, snow in\n"
          "// winter), then a new random weather from 30 up to 99 every one to two\n"
          "// game hours; the wind turns at random as well.\n" +
          sections([{"active": "True", "weather": 70, "weathertarget": 70, "weatherintervaltarget": 0,
                     "weatherrandom": "True", "weatherrandomstart": 30, "weatherrandomend": 100,
                     "windintervaltarget": 3600, "windrandom": "True",
                     "windvector": {"X": 0.6, "Y": 0, "Z": 0.3, "W": 1},
                     "windvectortarget": {"X": -0.4, "Y": 0, "Z": 0.8, "W": 1}}]))


def clouds():
    write("textures/cloud_fair.tga", blob(64, (255, 255, 255), 0.55, 1.0))
    write("textures/cloud_grey.tga", blob(64, (170, 172, 180), 0.35, 2.3))
    write("clouds.mat",
          "// The cloud pictures: soft puffs blended over the sky.\n" +
          sections([material("FairCloud", "textures\\cloud_fair.tga", {"BlendingMode": "bmTransparency"}),
                    material("GreyCloud", "textures\\cloud_grey.tga", {"BlendingMode": "bmTransparency"})]))
    types = []
    for season in range(4):
        types.append({"name": "Fair%d" % season, "libmaterialname": "FairCloud", "season": season,
                      "minweather": 0, "maxweather": 65, "minheight": 60, "maxheight": 140, "minwidth": 40,
                      "maxwidth": 90, "minupheight": 0, "maxupheight": 20, "priority": 1,
                      "billboardfactor": 80, "speedfactor": 1})
        types.append({"name": "Grey%d" % season, "libmaterialname": "GreyCloud", "season": season,
                      "minweather": 45, "maxweather": 99, "minheight": 120, "maxheight": 220, "minwidth": 70,
                      "maxwidth": 140, "minupheight": -10, "maxupheight": 10, "priority": 2,
                      "billboardfactor": 120, "speedfactor": 0.8})
    write("cloudtypes.cfg",
          "// The sample's cloud types: fair puffs up to weather 65, big grey\n"
          "// clouds from weather 45, the same in every season.\n" + sections(types))
    bands = {str(b): 1 + b // 2 for b in range(10)}
    intervals = {str(b): round(3.0 - 0.2 * b, 1) for b in range(10)}
    write("clouds.cfg",
          "// The sample's cloud layer: 300 units around the camera, 45 above it;\n"
          "// the more weather, the more clouds and the quicker they come.\n" +
          sections([{"visible": "True", "active": "True", "horizont": 300, "height": 45, "fogdensity": 0.001,
                     "speedfactor": 40,
                     "materiallibraryinterface.loadfromfile": DATA + "clouds.mat",
                     "cloudscollection.loadfromfile": DATA + "cloudtypes.cfg",
                     "cloudscount": bands, "deltacreatetime": intervals}]))


def sediment():
    write("textures/raindrop.tga", tga(4, 32, lambda x, y: (140, 155, 185, 230 * (1 - abs(x - 1.5) / 2)
                                                              * math.sin(math.pi * (y + 0.5) / 32))))
    write("textures/snowflake.tga", blob(16, (255, 255, 255), 0.7, 0.4))
    write("sediment.mat",
          "// The pictures of the falling rain and snow.\n" +
          sections([material("RainDrop", "textures\\raindrop.tga", {"BlendingMode": "bmTransparency"}),
                    material("SnowFlake", "textures\\snowflake.tga", {"BlendingMode": "bmTransparency"})]))
    write("sediment.cfg",
          "// Falling sediment: rain from March to October and snow from November\n"
          "// to February, both from weather 55, the more the wetter.\n" +
          sections([{"Name": "Rain", "LibMaterialName": "RainDrop", "Width": 0.4, "Height": 0.035,
                     "AlphaChannel": 0.9, "NoZWrite": "True", "WindInteraction": "True",
                     "WeatherInteraction": "True", "BillboardType": "btYOnly",
                     "CreatingCubeStart": {"X": -15, "Y": 10, "Z": -15},
                     "CreatingCubeEnd": {"X": 15, "Y": 15, "Z": 15},
                     "MoveDirection": {"X": 0, "Y": -1, "Z": 0},
                     "WeatherStart": 55, "WeatherEnd": 100, "MonthStart": 3, "MonthEnd": 10,
                     "Speed": 16, "Count": 4000, "CameraSpeedFactor": 1},
                    {"Name": "Snow", "LibMaterialName": "SnowFlake", "Width": 0.06, "Height": 0.06,
                     "AlphaChannel": 0.9, "NoZWrite": "True", "WindInteraction": "True",
                     "WeatherInteraction": "True", "BillboardType": "btBillboard",
                     "SpiralRotatingRadius": 0.4, "SpiralRotatingSpeed": 60,
                     "CreatingCubeStart": {"X": -15, "Y": 10, "Z": -15},
                     "CreatingCubeEnd": {"X": 15, "Y": 15, "Z": 15},
                     "MoveDirection": {"X": 0, "Y": -1, "Z": 0},
                     "WeatherStart": 55, "WeatherEnd": 100, "MonthStart": 11, "MonthEnd": 2,
                     "Speed": 2, "Count": 3000, "CameraSpeedFactor": 1}]))
    write("cubes.cfg",
          "// One cube of sediment, 30 units a side, that travels with the camera.\n" +
          sections([{"name": "Sediment", "visible": "True", "active": "True", "width": 30, "height": 30,
                     "depth": 30, "autooffsetfromcamera": "True",
                     "particlecollectionfilename": DATA + "sediment.cfg"}]))


def radial(size, profile, colour=(255, 255, 255)):
    """A round picture whose alpha falls from the middle by profile(d), d
    the distance from the middle (0) to the edge (1)."""
    def pixel(x, y):
        u, v = (x + 0.5) / size * 2 - 1, (y + 0.5) / size * 2 - 1
        d = math.sqrt(u * u + v * v)
        return colour + (255 * max(0.0, min(1.0, profile(d))),)
    return tga(size, size, pixel)


def texture_node(image):
    return {"image": DATA + image, "disabled": "False", "texturemode": "tmModulate"}


def gradient(start, stop):
    return {"fromcolor": dict(zip(("Red", "Green", "Blue", "Alpha"), start)),
            "tocolor": dict(zip(("Red", "Green", "Blue", "Alpha"), stop))}


def flares():
    """The sun's lens flare, procedural and textured (the environment file
    shows the textured one), and the Moon, a pale disc with a faint halo."""
    write("textures/flare_glow.tga", radial(64, lambda d: max(0.0, 1 - d) ** 2.2, (255, 244, 214)))
    write("textures/flare_ring.tga", radial(64, lambda d: max(0.0, 1 - abs(d - 0.82) / 0.08) * 0.35, (200, 220, 255)))
    write("textures/flare_rays.tga", tga(64, 64, lambda x, y: (255, 240, 200, 255 * max(0.0, 1 - math.hypot(
        (x + 0.5) / 32 - 1, (y + 0.5) / 32 - 1)) * (0.5 + 0.5 * math.cos(12 * math.atan2(y - 31.5, x - 31.5))) ** 6)))
    write("textures/flare_disc.tga", radial(32, lambda d: 0.18 if d < 0.85 else max(0.0, (1 - d) / 0.15) * 0.18,
                                            (170, 210, 255)))
    write("textures/moon_disc.tga", radial(32, lambda d: 1.0 if d < 0.8 else max(0.0, (0.9 - d) / 0.1), (226, 230, 240)))
    write("textures/moon_halo.tga", radial(64, lambda d: max(0.0, 1 - d) ** 3 * 0.35, (180, 196, 230)))
    sun = {
        "size": 60, "seed": 1465, "squeeze": 1, "numstreaks": 6, "streakwidth": 2, "streakangle": 15,
        "numsecs": 8, "resolution": 64, "autoztest": "True", "dynamic": "True", "visible": "True",
        "flareelement": {"feGlow": "True", "feRing": "True", "feStreaks": "True", "feRays": "True",
                         "feSecondaries": "True"},
        "glowgradient": gradient((1, 1, 0.85, 0.45), (1, 0.3, 0, 0)),
        "ringgradient": gradient((0.6, 0.3, 0.1, 0.15), (0.5, 0.4, 0, 0.1)),
        "streaksgradient": gradient((1, 1, 1, 0.3), (0.3, 0.2, 1, 0)),
        "raysgradient": gradient((1, 0.85, 0.55, 0.06), (0.5, 0.2, 0, 0)),
        "secondariesgradient": gradient((0, 0.25, 1, 0), (0.1, 0.8, 0.3, 0.18)),
        "texturedsize": 70, "texturedseed": 900, "texturednumsecs": 6, "texturedautoztest": "True",
        "texturedvisible": "True",
        "imgglow": texture_node("textures\\flare_glow.tga"),
        "imgglowsec": texture_node("textures\\flare_glow.tga"),
        "imgrays": texture_node("textures\\flare_rays.tga"),
        "imgsecondaries": texture_node("textures\\flare_disc.tga"),
        "imgsec0": texture_node("textures\\flare_ring.tga"),
        "imgsec3": texture_node("textures\\flare_disc.tga"),
        "GlowSecScaleX": 0.35, "GlowSecScaleY": 0.35, "RaysScaleX": 1.6, "RaysScaleY": 1.6,
        "Sec0ScaleX": 0.6, "Sec0ScaleY": 0.6, "Sec0MulX": -0.6, "Sec0MulY": -0.6,
        "Sec3ScaleX": 0.25, "Sec3ScaleY": 0.25, "Sec3MulX": -1.3, "Sec3MulY": -1.3,
        "InterpolationTime": 250, "lensflaretextured": "True"}
    write("sun.lfl",
          "// The sun's lens flare: a procedural flare (glow, ring, streaks, rays,\n"
          "// secondaries) and a textured one from the pictures under textures/;\n"
          "// the textured one shows. Both hide behind whatever covers the sun.\n" + sections([sun]))
    write("moon.cfg",
          "// The Moon: a pale disc with a faint halo, drawn as a textured flare.\n" +
          sections([{"size": 18, "numsecs": 0, "seed": 7, "autoztest": "True", "visible": "True",
                     "imgglow": texture_node("textures\\moon_disc.tga"),
                     "imgrays": texture_node("textures\\moon_halo.tga")}]))


def patterns():
    """Two light patterns on the sample's colour tables and sky: "Day" keeps
    the sample's morning (the coloured dome, fair weather turning at
    random), "Dusk" the evening under the textured dusk sky with rain; a
    blend between them crosses the sky, the clouds and the air. Each names
    its HDR setting (samples/data/hdr/hdr.cfg) by index."""
    def vec(v):
        return dict(zip("XYZW", v))
    common = {
        "HDRIndex": -1, "ColorTableIndex": -1, "LensFlareFile": DATA + "sun.lfl",
        "SkyVisible": "True", "SkyActive": "True",
        "SkyUpStartAngle": 0, "SkyUpStopAngle": 90, "SkyUpSlices": 24, "SkyUpStacks": 6,
        "SkyUpStartAngleUV": 256, "SkyUpStopAngleUV": 90,
        "SkyDownStartAngle": -90, "SkyDownStopAngle": 0, "SkyDownSlices": 24, "SkyDownStacks": 6,
        "SkyDownStartAngleUV": 270, "SkyDownStopAngleUV": 256,
        "SkyStarsVisible": "True", "SkyStarsActive": "True", "SkyStarsTwinkle": "True", "SkyStarsRadius": 1,
        "SkyStarsMaxStarsCount": 700, "SkyStarsStartHour": 21, "SkyStarsEndHour": 6,
        "SkyScaleFactor": vec((1, 0.8, 1)),
        "DateTimeYear": 2000, "DateTimeMonth": 6, "DateTimeDay": 21, "DateTimeMinute": 0, "DateTimeSecond": 0,
        "DateTimeEnable": "True",
        "CloudsBlockHorizon": 300, "CloudsBlockHeight": 45, "CloudsBlockSpeedFactor": 40,
        "CloudsBlockFogDensity": 0.001, "CloudsBlockVisible": "True", "CloudsBlockActive": "True",
        "AirActive": "True", "AirWindRandom": "True", "AirWindIntervalTarget": 3600,
    }
    # Day names no sky material: the dome is coloured by the tables.
    day = dict(common, ID="Day", HDRIndex=0, DateTimeHour=10, AirWeather=70, AirWeatherTarget=70,
               AirWeatherIntervalTarget=0, AirWeatherRandom="True", AirWeatherRandomStart=30,
               AirWeatherRandomEnd=100, AirWindVector=vec((0.6, 0, 0.3, 1)), AirWindVectorTarget=vec((-0.4, 0, 0.8, 1)))
    dusk = dict(common, ID="Dusk", HDRIndex=1, SkyDome="DuskSky", DateTimeHour=19, AirWeather=80, AirWeatherTarget=85,
                AirWeatherIntervalTarget=1800, AirWeatherRandom="False", AirWeatherRandomStart=60,
                AirWeatherRandomEnd=100, AirWindVector=vec((-0.8, 0, 0.5, 1)), AirWindVectorTarget=vec((-1, 0, 0.2, 1)))
    ordered = ["ID", "HDRIndex", "ColorTableIndex", "SkyDome", "LensFlareFile"]
    def node(p):
        return {k: p[k] for k in [k for k in ordered if k in p] + [k for k in p if k not in ordered]}
    write("patterns.lpt",
          "// The sample's light patterns. The sample scene applies the one its\n"
          "// file names; the L key blends to the other over ten seconds. Each names\n"
          "// its HDR setting of data\\hdr\\hdr.cfg by index (\"Day\" 0, \"Dusk\" 1).\n" +
          sections([{"LightPatterns": {"Day": node(day), "Dusk": node(dusk)}}]))


def main():
    os.makedirs(os.path.join(OUT, "months"), exist_ok=True)
    for month in range(1, 13):
        write(os.path.join("months", "%02d.txt" % month), "".join(hour_line(month, h) + "\n" for h in range(24)))

    month_keys = "".join("      %d = %smonths\\%02d.txt\n" % (m - 1, DATA, m) for m in range(1, 13))
    write("colors.ctb",
          "// The sample's colours by time of day: one file per month (\"0\" is\n"
          "// January) and one static set that scripts and light patterns can put\n"
          "// in force over the clock.\n"
          "section.begin\n"
          "   colortable : struct.begin\n" + month_keys +
          "   struct.end\n"
          "   StaticTables : struct.begin\n"
          "      overcast : struct.begin\n"
          "         Name = Overcast\n"
          "         SkyDomeHorizon = 120,125,135,255\n"
          "         SkyDomeTop = 150,155,160,255\n"
          "         Fog = 140,145,150,6\n"
          "         FogBack = 120,125,130,6\n"
          "         Ambient = 120,120,124,255\n"
          "         CloudFogColor = 150,155,160,255\n"
          "         CloudFogBackColor = 130,135,140,255\n"
          "         CloudColor = 170,170,175,255\n"
          "         LSAmbient = 20,20,20,255\n"
          "         LSDiffuse = 150,150,155,255\n"
          "         LSSpecular = 0,0,0,255\n"
          "         MoonAmbient = 8,8,12,255\n"
          "         MoonDiffuse = 70,72,90,255\n"
          "         MoonSpecular = 0,0,0,255\n"
          "         ShadowBlendingDiffuse = 150,150,156,255\n"
          "         FogStart = 10\n"
          "         FogEnd = 40\n"
          "         HFogStart = 10\n"
          "         FogDepthFactor = 0.8\n"
          "      struct.end\n"
          "   struct.end\n"
          "section.end\n")

    write("clock.cfg",
          "// The sample's game clock: 21 June, ten in the morning; a game day\n"
          "// passes in four minutes.\n"
          "section.begin\n"
          "   year = 2000\n   month = 6\n   day = 21\n   hour = 10\n   minute = 0\n   second = 0\n"
          "   speedfactor = 360\n   normalspeedfactor = 360\n"
          "section.end\n")

    def light(name, diffuse, position, ambient=(0, 0, 0)):
        vec = lambda v: "".join("      %s = %s\n" % (k, c) for k, c in zip("XYZW", v))
        col = lambda c: "".join("      %s = %s\n" % (k, v) for k, v in zip(("Red", "Green", "Blue", "Alpha"), c))
        return ("section.begin\n"
                "   name = %s\n   lightstyle = lsParallel\n   shining = True\n"
                "   diffuse : struct.begin\n%s   struct.end\n"
                "   ambient : struct.begin\n%s   struct.end\n"
                "   position : struct.begin\n%s   struct.end\n"
                "   spotdirection : struct.begin\n%s   struct.end\n"
                "section.end\n") % (name, col(diffuse + (1,)), col(ambient + (1,)), vec(position + (1,)),
                                    vec(position + (0,)))

    write("lights.lsm",
          "// The sample's lights. The first is the main light: the environment\n"
          "// moves it with the sun by day and the Moon by night and gives it\n"
          "// their colours; its Shining switches the shadows. The second is a\n"
          "// dim bluish light from the Moon's side that stays where it is.\n" +
          light("Sun", (1, 0.98, 0.92), (66, 75, 0)) +
          light("Moon", (0.05, 0.06, 0.1), (-40, 60, 30)))

    write("sample.env",
          "// The sample's environment: the sun rises at 7 and sets at 20, the\n"
          "// Moon rises at 20 and sets at 7 (the file's own defaults for the\n"
          "// Moon are 7 and 20), both 100 units from the camera. The sun shows\n"
          "// its textured lens flare.\n"
          "section.begin\n"
          "   visible = True\n   active = True\n"
          "   lensflaresunrisehour = 7\n   lensflaredawnhour = 20\n   lensflareorbitradius = 100\n"
          "   moonsunrisehour = 20\n   moondawnhour = 7\n   moonorbitradius = 100\n"
          "   datetimemanager.loadfromfile = {0}clock.cfg\n"
          "   colortableinterface.loadfromfile = {0}colors.ctb\n"
          "   skydome.loadfromfile = {0}sky.dome\n"
          "   air.loadfromfile = {0}weather.air\n"
          "   cloudsblock.loadfromfile = {0}clouds.cfg\n"
          "   lightsourcemanager.loadfromfile = {0}lights.lsm\n"
          "   particlecubemanager.loadfromfile = {0}cubes.cfg\n"
          "   particlecubemanager.materiallibraryinterface.loadfromfile = {0}sediment.mat\n"
          "   lensflare.loadfromfile = {0}sun.lfl\n"
          "   moon.loadfromfile = {0}moon.cfg\n"
          "   lensflaretextured = True\n"
          "section.end\n".format(DATA))
    sky()
    air()
    clouds()
    sediment()
    flares()
    patterns()


if __name__ == "__main__":
    main()
