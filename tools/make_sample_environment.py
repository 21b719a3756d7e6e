#!/usr/bin/env python3
"""Writes samples/data/environment/: the sample environment file, the clock
file it names, the colour-table file with twelve month files and one static
set, and the light-source file (the sun, which casts the shadows, and a dim
moon light). Run from the source root; the output is committed, so the
engine never needs this script.

A month file holds 24 lines, one per hour, of 68 comma-separated values:
13 colours (sky-dome horizon and top, fog, ambient, cloud fog, cloud,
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

OUT = os.path.join("samples", "data", "environment")
DATA = "data\\environment\\"  # how the files name each other

# Keyframes by hour: each colour as (red, green, blue, alpha).
NIGHT = {
    "horizon": (24, 30, 58, 255), "top": (6, 9, 28, 255), "fog": (34, 40, 66, 3), "ambient": (28, 32, 56, 255),
    "ls_diffuse": (60, 50, 50, 255), "moon_diffuse": (46, 54, 92, 255), "shadow": (92, 92, 112, 255),
}
DAWN = {
    "horizon": (226, 148, 104, 255), "top": (82, 110, 170, 255), "fog": (200, 150, 130, 3),
    "ambient": (82, 74, 80, 255), "ls_diffuse": (150, 90, 60, 255), "moon_diffuse": (70, 72, 100, 255),
    "shadow": (110, 100, 110, 255),
}
MORNING = {
    "horizon": (196, 200, 220, 255), "top": (70, 120, 200, 255), "fog": (180, 190, 210, 3),
    "ambient": (96, 96, 104, 255), "ls_diffuse": (255, 214, 170, 255), "moon_diffuse": (60, 60, 80, 255),
    "shadow": (112, 112, 126, 255),
}
NOON = {
    "horizon": (176, 204, 236, 255), "top": (52, 116, 212, 255), "fog": (176, 196, 222, 3),
    "ambient": (108, 108, 114, 255), "ls_diffuse": (255, 250, 236, 255), "moon_diffuse": (60, 60, 80, 255),
    "shadow": (116, 116, 130, 255),
}
DUSK = {
    "horizon": (238, 122, 82, 255), "top": (64, 62, 122, 255), "fog": (190, 122, 110, 3),
    "ambient": (78, 64, 72, 255), "ls_diffuse": (255, 132, 84, 255), "moon_diffuse": (80, 84, 120, 255),
    "shadow": (104, 90, 104, 255),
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
        k["horizon"], k["top"], k["fog"], k["ambient"],
        scaled(k["horizon"], 1.0),                  # cloud fog
        tint((240, 240, 245, 255), season),         # cloud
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
    with open(os.path.join(OUT, name), "w", newline="\n") as f:
        f.write(text)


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
          "         SkyDomeHorizon = 150,155,160,255\n"
          "         SkyDomeTop = 120,125,135,255\n"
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
          "// Moon are 7 and 20), both 100 units from the camera.\n"
          "section.begin\n"
          "   visible = True\n   active = True\n"
          "   lensflaresunrisehour = 7\n   lensflaredawnhour = 20\n   lensflareorbitradius = 100\n"
          "   moonsunrisehour = 20\n   moondawnhour = 7\n   moonorbitradius = 100\n"
          "   datetimemanager.loadfromfile = %sclock.cfg\n"
          "   colortableinterface.loadfromfile = %scolors.ctb\n"
          "   lightsourcemanager.loadfromfile = %slights.lsm\n"
          "section.end\n" % (DATA, DATA, DATA))


if __name__ == "__main__":
    main()
