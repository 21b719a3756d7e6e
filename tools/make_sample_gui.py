#!/usr/bin/env python3
"""Writes the sample GUI data of samples/data/gui:
  hitmask.bmp         a 32 x 32 hit mask with a white disc on black (the
                      round button's clickable part: presses on the black
                      corners pass to what lies below);
  button_*.tga        the looks of the sample buttons (up, down, hover,
                      disabled), the check mark drawn over a checked box and
                      the round button's two discs (32-bit TGA with alpha);
  guimaterials.txt    their material library, and "gui_panel", an untextured
                      dark translucent material for panels and layers;
  buttons.txt         the button definitions "sample.button", "sample.check"
                      and "sample.round" (the round one clickable only on the
                      disc of hitmask.bmp);
and the splash picture samples/data/images/helloscreen.bmp, 320 x 180 in 32
bits, a dusk sky over a dark hill with a sun, whose corners are rounded in its
alpha (the splash window's shape follows it where the windowing system allows),
and the configuration dialog's banner samples/data/images/header.bmp, 512 x 128
in 32 bits (opaque): a night-blue band fading to amber with a hill line.
Run from the source root; the output is committed, so the engine never needs
this script."""
import os
import struct

FOLDER = os.path.join("samples", "data", "gui")
DATA = "data\\gui\\"  # the folder as the game's files name it


def write(name, data, folder=FOLDER):
    os.makedirs(folder, exist_ok=True)
    text = isinstance(data, str)
    with open(os.path.join(folder, name), "w" if text else "wb", **({"newline": "\n"} if text else {})) as f:
        f.write(data)


def bmp(size, pixel):
    """An uncompressed 24-bit Windows bitmap, bottom row first; pixel(x, y)
    (y from the top) gives (r, g, b)."""
    row_bytes = (size * 3 + 3) & ~3
    body = bytearray()
    for y in reversed(range(size)):
        row = bytearray()
        for x in range(size):
            r, g, b = pixel(x, y)
            row += bytes((b, g, r))
        body += row + b"\0" * (row_bytes - len(row))
    head = struct.pack("<2sIHHI", b"BM", 54 + len(body), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, size, size, 1, 24, 0, len(body), 2835, 2835, 0, 0)
    return head + info + bytes(body)


def tga(width, height, pixel):
    """An uncompressed 32-bit TGA, top row first (image descriptor bit 5);
    pixel(x, y) (y from the top) gives (r, g, b, a)."""
    head = struct.pack("<BBB5sHHHHBB", 0, 0, 2, b"\0" * 5, 0, 0, width, height, 32, 8 | 0x20)
    body = bytearray()
    for y in range(height):
        for x in range(width):
            r, g, b, a = (max(0, min(255, round(c))) for c in pixel(x, y))
            body += bytes((b, g, r, a))
    return head + bytes(body)


def disc(x, y, size=32):
    """White inside the circle through the square's edges, black outside."""
    c = (size - 1) / 2
    inside = (x - c) ** 2 + (y - c) ** 2 <= (size / 2) ** 2
    return (255, 255, 255) if inside else (0, 0, 0)


W, H = 96, 32  # the push button's texture


def panel(top, bottom, light, dark):
    """A bevelled panel: a vertical gradient from top to bottom colour, a
    two-pixel rim lit (light) on the top and left, shaded (dark) on the
    bottom and right."""
    def pixel(x, y):
        if x < 2 or y < 2:
            return light + (255,)
        if x >= W - 2 or y >= H - 2:
            return dark + (255,)
        t = y / (H - 1)
        return tuple(a + (b - a) * t for a, b in zip(top, bottom)) + (255,)
    return pixel


def check(x, y, size=32):
    """A green tick on transparency: two thick strokes meeting low left of
    the centre."""
    def near(ax, ay, bx, by):
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        return (x - ax - t * dx) ** 2 + (y - ay - t * dy) ** 2 <= 2.6 ** 2
    on = near(7, 16, 13, 23) or near(13, 23, 25, 8)
    return (60, 220, 80, 255) if on else (0, 0, 0, 0)


def round_look(fill, rim):
    """A disc with a rim, transparent outside (the shape of hitmask.bmp)."""
    def pixel(x, y, size=32):
        c = (size - 1) / 2
        d = ((x - c) ** 2 + (y - c) ** 2) ** 0.5
        if d > size / 2:
            return (0, 0, 0, 0)
        return (rim if d > size / 2 - 2.5 else fill) + (255,)
    return pixel


LOOKS = {
    "button_up": (W, H, panel((90, 120, 190), (40, 60, 120), (170, 190, 240), (20, 30, 70))),
    "button_down": (W, H, panel((30, 45, 100), (70, 100, 170), (20, 30, 70), (170, 190, 240))),
    "button_hover": (W, H, panel((130, 160, 230), (60, 90, 160), (210, 225, 255), (30, 40, 90))),
    "button_disabled": (W, H, panel((120, 120, 120), (80, 80, 80), (160, 160, 160), (50, 50, 50))),
    "button_check": (32, 32, check),
    "button_round_up": (32, 32, round_look((200, 150, 50), (250, 220, 120))),
    "button_round_down": (32, 32, round_look((140, 90, 20), (90, 60, 10))),
}


def sections(items):
    """A tree document: one section per dict; a dict value is a struct."""
    def body(d, depth):
        out = []
        for key, value in d.items():
            if isinstance(value, dict):
                out.append("%s%s : struct.begin" % ("   " * depth, key))
                out += body(value, depth + 1)
                out.append("%sstruct.end" % ("   " * depth))
            else:
                out.append("%s%s = %s" % ("   " * depth, key, value))
        return out
    lines = []
    for item in items:
        lines.append("section.begin")
        lines += body(item, 1)
        lines.append("section.end")
    return "\n".join(lines) + "\n"


def material(name):
    # Blended by the picture's alpha, never lit and modulated by white: the
    # GUI's quads keep their texture's colours.
    white = {"Red": 1, "Green": 1, "Blue": 1, "Alpha": 1}
    return {"Material": {"Name": name, "Texture.Image": DATA + name + ".tga", "Texture.TextureMode": "tmModulate",
                         "BlendingMode": "bmTransparency", "MaterialOptions": {"moNoLighting": "True"},
                         "FrontProperties": {"Diffuse": white}}}


def plain_material(name, colour):
    # No picture: the quad takes the diffuse colour, blended by its alpha.
    r, g, b, a = colour
    return {"Material": {"Name": name, "BlendingMode": "bmTransparency", "MaterialOptions": {"moNoLighting": "True"},
                         "FrontProperties": {"Diffuse": {"Red": r, "Green": g, "Blue": b, "Alpha": a}}}}


def look(texture, text=(1, 1, 1)):
    return {"TextureName": texture, "TextColor": {"X": text[0], "Y": text[1], "Z": text[2], "W": 1}}


def button(width, height, style, looks, extra=None):
    # A definition is read with reset, which takes every event away: the
    # buttons ask for the mouse.
    node = {"LogicWidth": width, "LogicHeight": height, "Width": width, "Height": height, "ButtonStyle": style,
            "HoverEnabled": "True" if "HoverProperty" in looks else "False", "Events": {"ceMouse": "True"}}
    node.update(extra or {})
    node.update(looks)
    return node


DEFINITIONS = [
    {"name": "sample.button",
     "button": button(96, 32, "bsButton", {"UpProperty": look("button_up"), "DownProperty": look("button_down"),
                                           "HoverProperty": look("button_hover"),
                                           "DisableProperty": look("button_disabled", (0.6, 0.6, 0.6))})},
    {"name": "sample.check",
     "button": button(32, 32, "bsCheckbox", {"UpProperty": look("button_up"), "DownProperty": look("button_down"),
                                             "CheckOnProperty": look("button_check"),
                                             "DisableProperty": look("button_disabled")})},
    {"name": "sample.round",
     "button": button(32, 32, "bsButton", {"UpProperty": look("button_round_up"),
                                           "DownProperty": look("button_round_down")},
                      {"HitMask": DATA + "hitmask.bmp"})},
]

def bmp32(width, height, pixel):
    """An uncompressed 32-bit Windows bitmap, bottom row first; pixel(x, y)
    (y from the top) gives (r, g, b, a)."""
    body = bytearray()
    for y in reversed(range(height)):
        for x in range(width):
            r, g, b, a = pixel(x, y)
            body += bytes((b, g, r, a))
    head = struct.pack("<2sIHHI", b"BM", 54 + len(body), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 32, 0, len(body), 2835, 2835, 0, 0)
    return head + info + bytes(body)


SPLASH_W, SPLASH_H, SPLASH_RADIUS = 320, 180, 24


def splash(x, y):
    """Dusk: the sky from deep blue to amber, a sun above a dark hill; alpha
    0 outside the rounded corners, a one-pixel soft edge on them."""
    t = y / (SPLASH_H - 1)
    r, g, b = int(30 + 200 * t), int(40 + 110 * t), int(110 - 60 * t)
    if (x - 230) ** 2 + (y - 80) ** 2 <= 22 ** 2:
        r, g, b = 255, 214, 120
    hill = 130 + 20 * ((x - 100) / 160.0) ** 2
    if y >= hill:
        r, g, b = 28, 36, 30
    # Distance past the nearest corner's circle.
    cx = min(max(x, SPLASH_RADIUS), SPLASH_W - 1 - SPLASH_RADIUS)
    cy = min(max(y, SPLASH_RADIUS), SPLASH_H - 1 - SPLASH_RADIUS)
    d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5 - SPLASH_RADIUS
    a = 255 if d <= -0.5 else 0 if d >= 0.5 else int(255 * (0.5 - d))
    return r, g, b, a


write("hitmask.bmp", bmp(32, disc))
for name, (w, h, pixel) in LOOKS.items():
    write(name + ".tga", tga(w, h, pixel))
write("guimaterials.txt", "// The GUI's materials: the sample buttons' looks and the panels' plain\n"
      "// translucent colour (tools/make_sample_gui.py).\n" +
      sections([material(name) for name in LOOKS] + [plain_material("gui_panel", (0.1, 0.12, 0.18, 0.7))]))
write("buttons.txt", "// The sample button definitions (tools/make_sample_gui.py): a push button\n"
      "// with a hover look, a check box and a round button clickable on its disc.\n" + sections(DEFINITIONS))
write("helloscreen.bmp", bmp32(SPLASH_W, SPLASH_H, splash), os.path.join("samples", "data", "images"))


def header(x, y):
    """The banner: blue at the left fading to amber at the right, darker
    towards the bottom, a dark hill line along the lower edge."""
    t, v = x / 511.0, y / 127.0
    r, g, b = int((40 + 170 * t) * (1 - 0.4 * v)), int((50 + 80 * t) * (1 - 0.4 * v)), int((110 - 70 * t) * (1 - 0.4 * v))
    if y >= 104 + 10 * ((x - 300) / 300.0) ** 2:
        r, g, b = 24, 30, 26
    return r, g, b, 255


write("header.bmp", bmp32(512, 128, header), os.path.join("samples", "data", "images"))
