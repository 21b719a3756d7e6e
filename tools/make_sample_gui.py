#!/usr/bin/env python3
"""Writes the sample GUI data of samples/data/gui:
  hitmask.bmp         a 32 x 32 hit mask with a white disc on black (the
                      round button's clickable part: presses on the black
                      corners pass to what lies below);
  button_*.tga        the looks of the sample buttons (up, down, hover,
                      disabled), the check mark drawn over a checked box and
                      the round button's two discs (32-bit TGA with alpha);
  guimaterials.txt    their material library, "gui_panel", an untextured
                      dark translucent material for panels and layers,
                      "loading_back", the loading screen's opaque night blue,
                      and "map_preview" and "minimap_view", pictureless ones
                      the GUI script puts the map panel's pictures into;
  buttons.txt         the button definitions "sample.button", "sample.check"
                      and "sample.round" (the round one clickable only on the
                      disc of hitmask.bmp), each showing the hand cursor;
  arrow.cur           the arrow cursor, a 32 x 32 cursor file (32-bit image
                      with alpha and its mask, hot spot at the tip);
  hand.tga, arrow.tga the hand cursor (32-bit TGA whose alpha is its shape,
                      hot spot at the finger tip) and the arrow as a picture,
                      the textures of the cursors drawn by the engine;
  cursors.txt         the cursor list: 1 the arrow, 2 the hand;
  frame_*.tga         the nine parts of the framed panel (four 16 x 16
                      corners, 32 x 8 top and bottom strips, 8 x 32 side
                      strips, a 32 x 32 centre tile);
  loading_1.tga, loading_2.tga  the loading screen's two pictures, 256 x 128;
  bar.tga             the loading bar's 32 x 16 fill;
  progress.txt        the loading screens, "load" and "save";
  progress_load.lay   the loading screen: a full-screen layer with a random
                      picture, a framed panel holding the stretching bar and
                      a random hint from three locale keys;
  markers.tga         the minimap's marker symbols, 64 x 64 in four 32 x 32
                      quarters: a blue shield (top left), a green leaf (top
                      right), a yellow star (bottom left) and a white ring;
  minimap.cfg         the minimap: 256 x 256 at the bottom left, the view
                      outline in yellow, the marker templates "Men", "Elf"
                      and "Event" over markers.tga;
  arrowstrip.tga      the aiming arrow's texture, 32 x 64: a golden band
                      across s, soft at its edges, with chevrons along t
                      (the strip's length);
  ring.tga            the ground marker under a group's members, 64 x 64: a
                      bright green ring with a dark rim, soft at both edges,
                      transparent inside and outside;
  stretchrect.tga     the stretch preview's ground rectangle, 32 x 32: a
                      translucent pale green with a brighter rim;
  stretchunit.tga     the stretch preview's place of one member, 32 x 32: a
                      soft white dot in a clear cell;
  stretchmove.tga, stretchattack.tga  the stretch preview's arrows, 32 x 64:
                      a green band (a move) and a red one (an attack);
  brushmaterials.txt  the brushes' material library: "arrowstrip",
                      "ring" (drawn from both sides: the marker quads face
                      down) and the stretch preview's "stretchrect",
                      "stretchunit", "stretchmove" and "stretchattack";
  arrow.cfg           the aiming arrow: a textured strip of "arrowstrip",
                      with a yellow outline when the material is missing;
  stretchbrush.cfg    the stretch preview: a pale green outline, the
                      rectangle, member dots and the move and attack arrows
                      of those materials, a half-second fade;
  banner.tga          a group's banner, 48 x 32: a red pennant with a
                      golden border (a material of guimaterials.txt);
  hudpanel.lay        a group's HUD panel, the controls under its item of
                      the GUI script's HUD collection: the pennant on top,
                      a dark panel holding the group's name and its
                      strength bar, which the script sizes;
  demo.lay            the GUI script's demo panel: a translucent strip
                      holding the button "go" (the script sets it above the
                      sample panel);
  hint.lay            the GUI script's hint, a line of text (the script
                      sets it above the demo panel and blinks it);
  cmd_*.tga           the command pictures, 24 x 24: Move (an arrow), Stop
                      (a barred square), Face (a turning arrow), Attack
                      (crossed blades);
  cmdbar.lay          the command bar: a button with its picture for each
                      command of the sample's classes, hidden until picked
                      groups offer it;
  gamemenu.lay        the in-game menu that Escape opens: Resume, Save,
                      Load, Options, Main menu and Quit, which asks first;
  mainmenu.lay        the main menu: New game, New generated map, Load,
                      Replays, LAN, Editor, Options and Quit down the left,
                      the page each opens on the right, a status line;
  quest.lay           the template of the quest panel: a title, a line of
                      text and two answer buttons, which the GUI script
                      fills from the sample's welcome dialogue;
and the splash picture samples/data/images/helloscreen.bmp, 320 x 180 in 32
bits, a dusk sky over a dark hill with a sun, whose corners are rounded in its
alpha (the splash window's shape follows it where the windowing system allows),
and the configuration dialog's banner samples/data/images/header.bmp, 512 x 128
in 32 bits (opaque): a night-blue band fading to amber with a hill line.
Run from the source root; the output is committed, so the engine never needs
this script."""
import os
import struct

from sample_tree import sections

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


def picture_material(name):
    # No picture of its own: a script puts one in (a map's preview, the
    # minimap's live image), shown in its own colours.
    white = {"Red": 1, "Green": 1, "Blue": 1, "Alpha": 1}
    return {"Material": {"Name": name, "Texture.TextureMode": "tmModulate", "MaterialOptions": {"moNoLighting": "True"},
                         "FrontProperties": {"Diffuse": white}}}


ARROW_CURSOR, HAND_CURSOR = 1, 2  # the cursor list's indices


def look(texture, text=(1, 1, 1)):
    # Every look of the sample buttons shows the hand over the button.
    return {"TextureName": texture, "TextColor": {"X": text[0], "Y": text[1], "Z": text[2], "W": 1},
            "CursorIndex": HAND_CURSOR}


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


def bevel(x, y, w, h):
    """Stone-grey frame texel: lighter towards the top left, a dark line on
    the outer and a light one on the inner edge of a strip."""
    shade = 150 - 60 * (x / max(w - 1, 1) + y / max(h - 1, 1)) / 2
    return (shade, shade * 0.95, shade * 0.85, 255)


def strip(horizontal, length, thickness):
    def pixel(x, y):
        across = y if horizontal else x
        if across == 0:
            return (40, 36, 30, 255)
        if across == thickness - 1:
            return (200, 190, 160, 255)
        # A faint rivet every 16 texels along the strip.
        along = x if horizontal else y
        r, g, b, a = bevel(x, y, length if horizontal else thickness, thickness if horizontal else length)
        if along % 16 == 8 and across == thickness // 2:
            r, g, b = 230, 210, 150
        return (r, g, b, a)
    return pixel


def corner(x, y, size=16):
    """A round boss: light rim, darker inside, transparent at the very
    corner's outside."""
    c = (size - 1) / 2
    d = ((x - c) ** 2 + (y - c) ** 2) ** 0.5
    if d > size / 2:
        return (0, 0, 0, 0)
    if d > size / 2 - 2:
        return (210, 195, 150, 255)
    return (120, 105, 80, 255)


def tile(x, y):
    """The panel's centre: dark slate with a faint diagonal weave."""
    v = 30 + 8 * (((x + y) // 4) % 2)
    return (v, v + 4, v + 12, 235)


def landscape(sky_top, sky_low, hill, sun):
    """A loading picture, 256 x 128: sky, a sun or moon and two hill lines."""
    def pixel(x, y):
        t = y / 127.0
        r, g, b = (a + (c - a) * t for a, c in zip(sky_top, sky_low))
        sx, sy, sr, sc = sun
        if (x - sx) ** 2 + (y - sy) ** 2 <= sr ** 2:
            r, g, b = sc
        if y >= 80 + 14 * ((x - 70) / 90.0) ** 2 - 10:
            r, g, b = (v * 0.7 for v in hill)
        if y >= 100 + 8 * ((x - 190) / 80.0) ** 2 - 6:
            r, g, b = hill
        return (r, g, b, 255)
    return pixel


def bar(x, y):
    """The bar's fill: gold, brighter in the middle rows."""
    v = 1 - abs(y - 7.5) / 8
    return (140 + 110 * v, 100 + 90 * v, 20 + 40 * v, 255)


FRAME = {
    "frame_lt": (16, 16, corner), "frame_rt": (16, 16, corner), "frame_lb": (16, 16, corner),
    "frame_rb": (16, 16, corner),
    "frame_top": (32, 8, strip(True, 32, 8)), "frame_bottom": (32, 8, strip(True, 32, 8)),
    "frame_left": (8, 32, strip(False, 32, 8)), "frame_right": (8, 32, strip(False, 32, 8)),
    "frame_tile": (32, 32, tile),
    "loading_1": (256, 128, landscape((20, 30, 80), (200, 120, 60), (30, 50, 30), (200, 40, 18, (255, 210, 120)))),
    "loading_2": (256, 128, landscape((5, 8, 30), (40, 50, 110), (20, 26, 40), (60, 30, 12, (230, 230, 210)))),
    "bar": (32, 16, bar),
}
for name, (w, h, pixel) in FRAME.items():
    write(name + ".tga", tga(w, h, pixel))


def banner(x, y):
    """A pennant: red cloth whose fly edge is cut in a swallowtail, a golden
    border, transparent outside."""
    w, h = 48, 32
    notch = 10 * (1 - abs(y - (h - 1) / 2) / ((h - 1) / 2))  # depth of the cut at this row
    if x > w - 1 - notch:
        return (0, 0, 0, 0)
    edge = x < 3 or y < 3 or y > h - 4 or x > w - 4 - notch
    return (240, 200, 60, 255) if edge else (170, 30, 35, 235)


BANNERS = {"banner": (48, 32, banner)}
for name, (w, h, pixel) in BANNERS.items():
    write(name + ".tga", tga(w, h, pixel))


def near_segment(x, y, ax, ay, bx, by, width):
    """Whether (x, y) lies within width / 2 of the segment from a to b."""
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    return (x - ax - t * dx) ** 2 + (y - ay - t * dy) ** 2 <= (width / 2) ** 2


def icon(strokes, colour):
    """A 24 x 24 command picture: thick strokes of one colour with a dark
    outline, transparent elsewhere."""
    def pixel(x, y):
        if any(near_segment(x, y, *s, 3.2) for s in strokes):
            return colour + (255,)
        if any(near_segment(x, y, *s, 5.2) for s in strokes):
            return (20, 20, 30, 255)
        return (0, 0, 0, 0)
    return pixel


# The command pictures on the command bar's buttons: Move an arrow to the
# right, Stop a bar across a square, Face a turning arrow, Attack two
# crossed blades.
ICONS = {
    "cmd_move": (24, 24, icon([(4, 12, 19, 12), (19, 12, 13, 6), (19, 12, 13, 18)], (110, 230, 110))),
    "cmd_stop": (24, 24, icon([(5, 5, 18, 5), (18, 5, 18, 18), (18, 18, 5, 18), (5, 18, 5, 5), (8, 12, 15, 12)],
                              (235, 80, 70))),
    "cmd_face": (24, 24, icon([(6, 18, 6, 8), (6, 8, 17, 8), (17, 8, 13, 4), (17, 8, 13, 12)], (250, 210, 80))),
    "cmd_attack": (24, 24, icon([(5, 5, 19, 19), (19, 5, 5, 19), (3, 15, 9, 21), (21, 15, 15, 21)],
                                (225, 225, 235))),
}
for name, (w, h, pixel) in ICONS.items():
    write(name + ".tga", tga(w, h, pixel))
write("guimaterials.txt", "// The GUI's materials: the sample buttons' looks, the framed panel's parts,\n"
      "// the loading screen's pictures and bar, the group banner, the panels' plain\n"
      "// translucent colour, the loading screen's background and the map panel's\n"
      "// two pictures, which the GUI script fills, and the command pictures\n"
      "// (tools/make_sample_gui.py).\n" +
      sections([material(name) for name in list(LOOKS) + list(FRAME) + list(BANNERS) + list(ICONS)] +
               [plain_material("gui_panel", (0.1, 0.12, 0.18, 0.7)),
                plain_material("loading_back", (0.04, 0.05, 0.1, 1)),
                picture_material("map_preview"), picture_material("minimap_view")]))


def arrow_strip(x, y):
    """The arrow's strip: s across (x), t along the arrow (y): a golden band,
    fading out towards both edges, darker chevrons every 16 rows."""
    u = abs(x - 15.5) / 16  # 0 in the middle, 1 at the edges
    alpha = 230 * max(0.0, 1 - u ** 3)
    chevron = (y + 24 * u) % 16 < 5
    r, g, b = (200, 120, 20) if chevron else (255, 210, 60)
    return (r, g, b, alpha)


write("arrowstrip.tga", tga(32, 64, arrow_strip))


def ring(x, y):
    """The marker ring: a band of radius 23..29 of the 64 pixels, bright green
    in the middle and dark green at its rims, its alpha falling off towards
    both edges; nothing inside or outside."""
    r = ((x - 31.5) ** 2 + (y - 31.5) ** 2) ** 0.5
    u = abs(r - 26) / 3  # 0 on the band's middle line, 1 at its edges
    if u >= 1:
        return (0, 0, 0, 0)
    shade = 1 - 0.6 * u
    return (60 * shade, 255 * shade, 90 * shade, 255 * (1 - u ** 4))


write("ring.tga", tga(64, 64, ring))
RING = dict(material("ring"))
RING["Material"] = dict(RING["Material"], FaceCulling="fcNoCull")


def stretch_rect(x, y):
    """The preview rectangle: a translucent pale green, brighter and more
    opaque in a two-pixel rim."""
    rim = min(x, y, 31 - x, 31 - y) < 2
    return (150, 255, 150, 150) if rim else (90, 200, 110, 80)


def stretch_unit(x, y):
    """One member's place: a soft white dot of radius 9 in a clear cell."""
    r = ((x - 15.5) ** 2 + (y - 15.5) ** 2) ** 0.5
    return (255, 255, 255, 200 * max(0.0, 1 - (r / 9) ** 2))


def stretch_arrow(colour):
    """A preview arrow's strip: a band of the colour across s, soft at its
    edges, with lighter chevrons every 16 rows along t."""
    def pixel(x, y):
        u = abs(x - 15.5) / 16
        chevron = (y + 24 * u) % 16 < 5
        r, g, b = (min(255, c + 70) for c in colour) if chevron else colour
        return (r, g, b, 230 * max(0.0, 1 - u ** 3))
    return pixel


write("stretchrect.tga", tga(32, 32, stretch_rect))
write("stretchunit.tga", tga(32, 32, stretch_unit))
write("stretchmove.tga", tga(32, 64, stretch_arrow((60, 200, 80))))
write("stretchattack.tga", tga(32, 64, stretch_arrow((220, 40, 30))))


def both_sides(name):
    m = dict(material(name))
    m["Material"] = dict(m["Material"], FaceCulling="fcNoCull")
    return m


write("brushmaterials.txt", "// The brushes' materials (tools/make_sample_gui.py), named by the resource\n"
      "// configuration's BrushMaterialLibraryFileName: the aiming arrow's strip,\n"
      "// the ground ring that marks a group's members (drawn from both sides:\n"
      "// its quads face down) and the stretch preview's rectangle, member dots\n"
      "// and move and attack arrows (from both sides too).\n" +
      sections([material("arrowstrip"), RING] +
               [both_sides(name) for name in ("stretchrect", "stretchunit", "stretchmove", "stretchattack")]))
write("stretchbrush.cfg", "// The stretch preview (tools/make_sample_gui.py), named by the resource\n"
      "// configuration's StretchBrushFileName: each group's place as a rectangle of\n"
      "// \"stretchrect\" with a dot of \"stretchunit\" per member, a pale green\n"
      "// outline, and an arrow of \"stretchmove\" in front (\"stretchattack\" with an\n"
      "// enemy within 3 units of the place); target arrows of \"stretchmove\".\n" + sections([{
          "BorderSetup": {"LineColor": {"Red": 0.6, "Green": 1, "Blue": 0.6, "Alpha": 0.9}, "LineWidth": 2,
                          "AntiAliased": "True", "Visible": "True"},
          "ArrowSetup": {"ArrowMaterialWidth": 0.8, "Procedural": "False",
                         "LineSetup": {"LineColor": {"Red": 0.6, "Green": 1, "Blue": 0.6, "Alpha": 1},
                                       "LineWidth": 2, "Visible": "True"}},
          "ArrowLength": 1.5, "ArrowOffset": 0.3,
          "MatUnitPosName": "stretchunit", "MatDefName": "stretchrect",
          "StretchArrMoveName": "stretchmove", "StretchArrAttackName": "stretchattack",
          "DrawBorder": "True", "DrawArrow": "True", "ArrowTestWidth": 3, "ArrowTestHeight": 3,
          "FadeTime": 0.5, "MinTargetAngle": 15,
          "TargetArrowSetup": {"ArrowMaterialWidth": 0.8, "Procedural": "False", "MaterialName": "stretchmove",
                               "LineSetup": {"LineColor": {"Red": 0.6, "Green": 1, "Blue": 0.6, "Alpha": 1},
                                             "LineWidth": 2, "Visible": "True"}},
          "TargetArrowLength": 2, "TargetArrowOffset": 0.3}]))
write("arrow.cfg", "// The aiming arrow (tools/make_sample_gui.py), named by the resource\n"
      "// configuration's ArrowBrushFileName: a textured strip of \"arrowstrip\" from\n"
      "// brushmaterials.txt; a yellow outline when that material is missing.\n" + sections([{
          "ArrowWidth": 0.8, "ArrowHeight": 1.6, "ArrowThickBase": 0.3, "ArrowThickMiddle": 0.35,
          "ArrowThickTop": 0.4, "ArrowMaterialWidth": 1.2, "ArrowOffsetBase": 0.3, "ArrowOffsetTop": 0.4,
          "Procedural": "False", "MaterialName": "arrowstrip",
          "LineSetup": {"LineColor": {"Red": 1, "Green": 1, "Blue": 0, "Alpha": 1}, "LineWidth": 2,
                        "AntiAliased": "True", "Visible": "True"}}]))
write("progress.txt", "// The loading screens (tools/make_sample_gui.py): the resource configuration\n"
      "// picks \"load\" for map loads and \"save\" for saves.\n" +
      sections([{"name": "load", "filename": DATA + "progress_load.lay"},
                {"name": "save", "filename": DATA + "progress_load.lay"}]))


def item(name, cls, keys, children=""):
    """A "*" item of a layer's setup node."""
    body = "".join("            %s = %s\n" % kv for kv in keys.items())
    if children:
        body += "            setup : struct.begin\n" + children + "            struct.end\n"
    text = ("      * : struct.begin\n         name = %s\n         class = %s\n         setup : struct.begin\n%s"
            "         struct.end\n      struct.end\n") % (name, cls, body)
    return text


def behaviour(target, cls, low, high, choices=()):
    text = "      * : struct.begin\n         name = %s\n         class = %s\n         min = %d\n         max = %d\n" % (
        target, cls, low, high)
    if choices:
        text += "         setup : struct.begin\n" + "".join("            * = %s\n" % c for c in choices)
        text += "         struct.end\n"
    return text + "      struct.end\n"


CENTRE = {"HAlign": "halMiddle", "VAlign": "valMiddle"}
FRAME_KEYS = {"MatSideLeft": "frame_left", "MatSideRight": "frame_right", "MatSideTop": "frame_top",
              "MatSideBottom": "frame_bottom", "MatCornerLT": "frame_lt", "MatCornerRT": "frame_rt",
              "MatCornerLB": "frame_lb", "MatCornerRB": "frame_rb", "MatTile": "frame_tile"}
bar_item = ("               * : struct.begin\n                  name = bar\n"
            "                  class = TKRTImageGuiControl\n                  setup : struct.begin\n" +
            "".join("                     %s = %s\n" % kv for kv in {
                "HAlign": "halParentLeft", "VAlign": "valParentTop", "PositionX": 8, "PositionY": 8, "Width": 0,
                "Height": 16, "LogicWidth": 0, "LogicHeight": 16, "MaterialName": "bar"}.items()) +
            "                  struct.end\n               struct.end\n")
write("progress_load.lay",
      "// The loading screen (tools/make_sample_gui.py): drawn alone over the whole\n"
      "// view while a map loads or saves. On a night-blue backdrop larger than any\n"
      "// view (the screen draws nothing of its own), a random picture above a\n"
      "// framed panel whose gold bar stretches from 0 to 384 units with the\n"
      "// progress, and a random hint (a key of the locale table) below it.\n"
      "section.begin\n"
      "   FullScreen = True\n"
      "   setup : struct.begin\n" +
      item("back", "TKRTImageGuiControl", dict(CENTRE, Width=8192, Height=8192, LogicWidth=8192,
                                                LogicHeight=8192, MaterialName="loading_back")) +
      item("picture", "TKRTImageGuiControl", dict(CENTRE, PositionY=-40, Width=256, Height=128, LogicWidth=256,
                                                   LogicHeight=128, MaterialName="loading_1")) +
      item("panel", "TXGuiBackground", dict(CENTRE, PositionY=60, Width=400, Height=32, LogicWidth=400,
                                            LogicHeight=32, CornerOffset=4, **FRAME_KEYS), bar_item) +
      item("title", "TKRTBaseGuiTextControl", dict(CENTRE, PositionY=-122, LogicWidth=400, LogicHeight=16,
                                                   FontName="Sans12", TextHAlign="halMiddle",
                                                   Caption="LoadingTitle")) +
      item("hint", "TKRTBaseGuiTextControl", dict(CENTRE, PositionY=96, LogicWidth=600, LogicHeight=16,
                                                  FontName="Sans12", TextHAlign="halMiddle")) +
      "   struct.end\n"
      "   progress : struct.begin\n" +
      behaviour("panel.bar", "TXProgressBarTypeStretchWidth", 0, 384) +
      behaviour("picture", "TXProgressBarTypeRandomMat", 0, 100, ("loading_1", "loading_2")) +
      behaviour("hint", "TXProgressBarTypeRandomText", 0, 100, ("LoadingHint1", "LoadingHint2", "LoadingHint3")) +
      "   struct.end\n"
      "section.end\n")
PARENT_TOP_LEFT = {"HAlign": "halParentLeft", "VAlign": "valParentTop"}
write("hudpanel.lay",
      "// A group's HUD panel (tools/make_sample_gui.py): set up by the GUI script\n"
      "// under the group's item of its HUD collection, whose place is the point\n"
      "// above the group: the pennant centred over a dark panel holding the\n"
      "// group's name (\"name\", which the script fills) and its strength bar\n"
      "// (\"strength\", 80 units at full strength; the script sets its width).\n"
      "section.begin\n"
      "   setup : struct.begin\n" +
      item("flag", "TKRTImageGuiControl", dict(PARENT_TOP_LEFT, PositionX=-24, PositionY=-72, Width=48, Height=32,
                                                LogicWidth=48, LogicHeight=32, MaterialName="banner")) +
      item("back", "TKRTImageGuiControl", dict(PARENT_TOP_LEFT, PositionX=-44, PositionY=-40, Width=88, Height=32,
                                                LogicWidth=88, LogicHeight=32, MaterialName="gui_panel")) +
      item("name", "TKRTBaseGuiTextControl", dict(PARENT_TOP_LEFT, PositionX=-44, PositionY=-38, LogicWidth=88,
                                                  LogicHeight=16, FontName="Sans12", TextHAlign="halMiddle")) +
      item("strength", "TKRTImageGuiControl", dict(PARENT_TOP_LEFT, PositionX=-40, PositionY=-18, Width=80,
                                                    Height=6, LogicWidth=80, LogicHeight=6, MaterialName="bar")) +
      "   struct.end\n"
      "section.end\n")
write("demo.lay",
      "// The GUI script's demo panel (tools/make_sample_gui.py): a strip holding\n"
      "// the button \"go\", whose press state runs the demo of the GUI's event,\n"
      "// delayed and timed states (data\\scripts\\gui.txt); the script anchors it\n"
      "// above the sample panel.\n"
      "section.begin\n"
      "   PositionX = 10\n"
      "   PositionY = 156\n"
      "   Width = 200\n"
      "   Height = 40\n"
      "   LogicWidth = 200\n"
      "   LogicHeight = 40\n"
      "   MaterialName = gui_panel\n"
      "   setup : struct.begin\n" +
      item("go", "TXButton", dict(PARENT_TOP_LEFT, inherited="sample.button", PositionX=4, PositionY=4, Caption="Go",
                                  FontName="Sans12", TextHAlign="halMiddle", TextVAlign="valMiddle")) +
      "   struct.end\n"
      "section.end\n")
write("quest.lay",
      "// The quest panel's template (tools/make_sample_gui.py): a title, a line of\n"
      "// text and two answer buttons; the GUI script fills in the welcome\n"
      "// dialogue's caption, text and answers (data\\quests\\queries.txt), names the\n"
      "// buttons after the answers and sets the panel up from its copy.\n"
      "section.begin\n"
      "   PositionX = 10\n"
      "   PositionY = 60\n"
      "   Width = 240\n"
      "   Height = 76\n"
      "   LogicWidth = 240\n"
      "   LogicHeight = 76\n"
      "   MaterialName = gui_panel\n"
      "   setup : struct.begin\n" +
      item("caption", "TKRTBaseGuiTextControl", dict(PARENT_TOP_LEFT, PositionX=4, PositionY=2, LogicWidth=232,
                                                     LogicHeight=20, Caption="Quest", FontName="Title")) +
      item("text", "TKRTBaseGuiTextControl", dict(PARENT_TOP_LEFT, PositionX=4, PositionY=24, LogicWidth=232,
                                                  LogicHeight=16, Caption="", FontName="Sans12")) +
      item("answer0", "TXButton", dict(PARENT_TOP_LEFT, inherited="sample.button", PositionX=4, PositionY=44,
                                       Width=114, Height=28, LogicWidth=114, LogicHeight=28, Caption="",
                                       FontName="Sans12", TextHAlign="halMiddle", TextVAlign="valMiddle")) +
      item("answer1", "TXButton", dict(PARENT_TOP_LEFT, inherited="sample.button", PositionX=122, PositionY=44,
                                       Width=114, Height=28, LogicWidth=114, LogicHeight=28, Caption="",
                                       FontName="Sans12", TextHAlign="halMiddle", TextVAlign="valMiddle")) +
      "   struct.end\n"
      "section.end\n")
# The in-game menu: a column of buttons and, hidden until Quit is pressed,
# the question whether to quit with its two answers.
MENU_BUTTONS = [("resume", "Resume"), ("save", "Save"), ("load", "Load"), ("options", "Options"),
                ("main", "Main menu"), ("quit", "Quit")]
MENU_BUTTON = dict(PARENT_TOP_LEFT, inherited="sample.button", Width=160, Height=28, LogicWidth=160, LogicHeight=28,
                   FontName="Sans12", TextHAlign="halMiddle", TextVAlign="valMiddle")
write("gamemenu.lay",
      "// The in-game menu (tools/make_sample_gui.py), which Escape opens in a\n"
      "// game: a title and the buttons Resume, Save, Load, Options, Main menu\n"
      "// and Quit, whose clicks the GUI script's Click state serves by name;\n"
      "// Quit shows the panel \"confirm\" below them, which asks before the\n"
      "// program closes.\n"
      "section.begin\n"
      "   Width = 176\n"
      "   Height = 312\n"
      "   LogicWidth = 176\n"
      "   LogicHeight = 312\n"
      "   MaterialName = gui_panel\n"
      "   setup : struct.begin\n" +
      item("title", "TKRTBaseGuiTextControl", dict(PARENT_TOP_LEFT, PositionX=8, PositionY=6, LogicWidth=160,
                                                   LogicHeight=20, Caption="Game menu", FontName="Title")) +
      "".join(item(name, "TXButton", dict(MENU_BUTTON, PositionX=8, PositionY=32 + 32 * i, Caption=caption))
              for i, (name, caption) in enumerate(MENU_BUTTONS)) +
      item("confirm", "TKRTBaseGuiControl", dict(PARENT_TOP_LEFT, PositionX=8, PositionY=228, Width=160, Height=76,
                                                 LogicWidth=160, LogicHeight=76),
           item("question", "TKRTBaseGuiTextControl", dict(PARENT_TOP_LEFT, PositionX=0, PositionY=0, LogicWidth=160,
                                                           LogicHeight=16, Caption="Quit the game?",
                                                           FontName="Sans12")) +
           item("quityes", "TXButton", dict(MENU_BUTTON, PositionX=0, PositionY=20, Width=76, LogicWidth=76,
                                            Caption="Yes")) +
           item("quitno", "TXButton", dict(MENU_BUTTON, PositionX=84, PositionY=20, Width=76, LogicWidth=76,
                                           Caption="No"))) +
      "   struct.end\n"
      "section.end\n")
# The command bar: a button per command that the sample's classes give
# (their ButtonName is the path "cmdbar.<button>"), each with its picture;
# the game shows the buttons of the commands the picked groups offer.
COMMANDS = [("btnMove", "cmd_move"), ("btnAttack", "cmd_attack"), ("btnFace", "cmd_face"), ("btnStop", "cmd_stop")]
COMMAND_BUTTON = dict(PARENT_TOP_LEFT, inherited="sample.button", Width=112, Height=32, LogicWidth=112,
                      LogicHeight=32, FontName="Sans12", TextHAlign="halLeft", TextVAlign="valMiddle",
                      TextOffsetX=32, Visible="False")
write("cmdbar.lay",
      "// The command bar (tools/make_sample_gui.py), which the GUI script puts in\n"
      "// the middle layer as \"cmdbar\": a button for each command of the sample's\n"
      "// classes, named as their ButtonName path names it, with the command's\n"
      "// picture at its left; all hidden until picked groups offer the command.\n"
      "// The script writes each caption (the command's name and hot key) and\n"
      "// lines the buttons shown up from the left.\n"
      "section.begin\n"
      "   Width = %d\n"
      "   Height = 40\n"
      "   LogicWidth = %d\n"
      "   LogicHeight = 40\n"
      "   MaterialName = gui_panel\n"
      "   setup : struct.begin\n" % (8 + 116 * len(COMMANDS), 8 + 116 * len(COMMANDS)) +
      "".join(item(name, "TXButton", dict(COMMAND_BUTTON, PositionX=4 + 116 * i, PositionY=4),
                   item("icon", "TKRTImageGuiControl", dict(PARENT_TOP_LEFT, PositionX=4, PositionY=4, Width=24,
                                                            Height=24, LogicWidth=24, LogicHeight=24,
                                                            MaterialName=picture)))
              for i, (name, picture) in enumerate(COMMANDS)) +
      "   struct.end\n"
      "section.end\n")
# The main menu: the ways into a game down the left, the page of the one
# chosen on the right (a list of saves or replays, the generated map's key
# and size, the games on the local network, the options), the question
# before quitting, and a status line along the bottom.
MAIN_BUTTONS = [("newgame", "New game"), ("genmap", "New generated map"), ("loadgame", "Load"),
                ("replays", "Replays"), ("lan", "LAN"), ("editor", "Editor"), ("options", "Options"),
                ("quitgame", "Quit")]
MAIN_BUTTON = dict(MENU_BUTTON, Width=184, LogicWidth=184)
SMALL_BUTTON = dict(MENU_BUTTON, Width=72, LogicWidth=72)
PAGE = dict(PARENT_TOP_LEFT, PositionX=208, PositionY=32, Width=304, Height=252, LogicWidth=304, LogicHeight=252)


def text(name, x, y, width, caption, font="Sans12"):
    return item(name, "TKRTBaseGuiTextControl", dict(PARENT_TOP_LEFT, PositionX=x, PositionY=y, LogicWidth=width,
                                                     LogicHeight=20 if font == "Title" else 16, Caption=caption,
                                                     FontName=font))


def option_row(name, y, caption):
    """A label, a value and the buttons that lower and raise it."""
    return (text(name + "label", 0, y + 6, 120, caption) +
            item(name + "down", "TXButton", dict(MENU_BUTTON, PositionX=124, PositionY=y, Width=36, LogicWidth=36,
                                                 Caption="-")) +
            text(name + "value", 168, y + 6, 56, "") +
            item(name + "up", "TXButton", dict(MENU_BUTTON, PositionX=228, PositionY=y, Width=36, LogicWidth=36,
                                               Caption="+")))


write("mainmenu.lay",
      "// The main menu (tools/make_sample_gui.py), which the game opens with and\n"
      "// the game menu's \"Main menu\" shows again: the buttons down the left\n"
      "// choose a page on the right, whose buttons the GUI script's MainMenuClick\n"
      "// serves by name; the status line along the bottom says what happened\n"
      "// last (a start map that did not load, a save that is not there).\n"
      "section.begin\n"
      "   Width = 520\n"
      "   Height = 320\n"
      "   LogicWidth = 520\n"
      "   LogicHeight = 320\n"
      "   MaterialName = gui_panel\n"
      "   setup : struct.begin\n" +
      text("title", 8, 6, 504, "Ulmar", "Title") +
      "".join(item(name, "TXButton", dict(MAIN_BUTTON, PositionX=8, PositionY=32 + 32 * i, Caption=caption))
              for i, (name, caption) in enumerate(MAIN_BUTTONS)) +
      text("status", 8, 296, 504, "") +
      item("listpage", "TKRTBaseGuiControl", PAGE,
           text("listtitle", 0, 0, 304, "") +
           text("listhint", 0, 232, 304, "")) +
      item("genpage", "TKRTBaseGuiControl", PAGE,
           text("gentitle", 0, 0, 304, "A map the generator makes") +
           text("keylabel", 0, 34, 80, "Key") +
           item("genkey", "TXEditControl", dict(PARENT_TOP_LEFT, PositionX=84, PositionY=28, Width=120, Height=24,
                                                LogicWidth=120, LogicHeight=24, TextOffsetX=4, TextOffsetY=-4,
                                                FontName="Sans12", MaterialName="button_up", NormalMat="button_up",
                                                HoverMat="button_hover", MaxLength=9, EditFilter="0123456789")) +
           text("sizelabel", 0, 70, 80, "Size") +
           "".join(item("size%d" % cells, "TXButton", dict(SMALL_BUTTON, PositionX=84 + 76 * i, PositionY=64,
                                                          Caption="%d x %d" % (cells, cells)))
                   for i, cells in enumerate((32, 48, 64))) +
           item("generate", "TXButton", dict(MAIN_BUTTON, PositionX=84, PositionY=112, Caption="Generate"))) +
      item("lanpage", "TKRTBaseGuiControl", PAGE,
           text("lantitle", 0, 0, 304, "Games on the local network") +
           "".join(item(name, "TXButton", dict(SMALL_BUTTON, PositionX=76 * i, PositionY=160, Caption=caption))
                   for i, (name, caption) in enumerate((("lanhost", "Host"), ("lanfind", "Find"),
                                                        ("lanjoin", "Join")))) +
           text("lanstate", 0, 196, 304, "") +
           text("lanhint", 0, 220, 304, "Host opens the sample map; Join joins the game picked")) +
      item("optpage", "TKRTBaseGuiControl", PAGE,
           text("opttitle", 0, 0, 304, "Options") +
           option_row("music", 28, "Music") +
           option_row("sfx", 60, "Sound effects") +
           text("shadowslabel", 0, 98, 120, "Shadows") +
           item("shadows", "TXButton", dict(SMALL_BUTTON, PositionX=124, PositionY=92, Width=140, LogicWidth=140,
                                            Caption="")) +
           text("languagelabel", 0, 130, 120, "Language") +
           item("language", "TXButton", dict(SMALL_BUTTON, PositionX=124, PositionY=124, Width=140, LogicWidth=140,
                                             Caption="")) +
           item("optsave", "TXButton", dict(MAIN_BUTTON, PositionX=124, PositionY=168, Width=140, LogicWidth=140,
                                            Caption="Keep"))) +
      item("menuconfirm", "TKRTBaseGuiControl", dict(PAGE, Height=76, LogicHeight=76),
           text("question", 0, 0, 304, "Quit the game?") +
           item("menuyes", "TXButton", dict(SMALL_BUTTON, PositionX=0, PositionY=20, Caption="Yes")) +
           item("menuno", "TXButton", dict(SMALL_BUTTON, PositionX=76, PositionY=20, Caption="No"))) +
      "   struct.end\n"
      "section.end\n")
write("hint.lay",
      "// The GUI script's hint (tools/make_sample_gui.py): the keys of a text\n"
      "// element, which the script anchors above the demo panel and blinks and\n"
      "// a timed state takes away.\n"
      "section.begin\n"
      "   HAlign = halParentLeft\n"
      "   VAlign = valParentTop\n"
      "   PositionX = 12\n"
      "   PositionY = 38\n"
      "   LogicWidth = 400\n"
      "   LogicHeight = 16\n"
      "   FontName = Sans12\n"
      "   Caption = F5 builds the GUI again; Go runs the demo states\n"
      "section.end\n")
write("buttons.txt", "// The sample button definitions (tools/make_sample_gui.py): a push button\n"
      "// with a hover look, a check box and a round button clickable on its disc.\n" + sections(DEFINITIONS))
write("helloscreen.bmp", bmp32(SPLASH_W, SPLASH_H, splash), os.path.join("samples", "data", "images"))


def segment_distance(x, y, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / float(dx * dx + dy * dy)))
    return ((x - ax - t * dx) ** 2 + (y - ay - t * dy) ** 2) ** 0.5


ARROW = [(0, 0), (0, 21), (5, 16), (9, 25), (12, 24), (8, 15), (15, 15)]


def inside(x, y, polygon):
    """Even-odd rule at the pixel's centre."""
    px, py, result = x + 0.5, y + 0.5, False
    for (ax, ay), (bx, by) in zip(polygon, polygon[1:] + polygon[:1]):
        if (ay > py) != (by > py) and px < ax + (bx - ax) * (py - ay) / float(by - ay):
            result = not result
    return result


def arrow(x, y):
    """A white arrow with a black rim, transparent around. Its outline starts
    at the corner (0, 0); at pixel centres the first lit pixel, the tip, is
    (0, 1) (see ARROW_SPOT)."""
    if not inside(x, y, ARROW):
        return (0, 0, 0, 0)
    edges = zip(ARROW, ARROW[1:] + ARROW[:1])
    rim = min(segment_distance(x + 0.5, y + 0.5, ax, ay, bx, by) for (ax, ay), (bx, by) in edges) < 1.2
    return (0, 0, 0, 255) if rim else (255, 255, 255, 255)


def hand(x, y):
    """A pointing hand: a raised finger from (12, 1) down to a palm, three
    folded fingers to its right, a thumb at the left; skin with a dark rim."""
    def solid(px, py):
        finger = 10 <= px <= 15 and 1 <= py <= 17 and not (py < 3 and (px - 12.5) ** 2 + (py - 3) ** 2 > 7)
        palm = 8 <= px <= 25 and 13 <= py <= 28 and not (py > 26 and px > 23)
        knuckles = any(16 + 3 * i <= px <= 18 + 3 * i and 11 + i <= py <= 16 for i in range(3))
        thumb = segment_distance(px, py, 4, 15, 9, 21) < 2.8
        return finger or palm or knuckles or thumb
    if not solid(x, y):
        return (0, 0, 0, 0)
    rim = not all(solid(x + dx, y + dy) for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))
    return (40, 25, 10, 255) if rim else (250, 215, 170, 255)


def cur(width, height, hot, pixel):
    """A cursor file of one 32-bit image: the colour rows bottom first, then
    the mask (set where the alpha is 0)."""
    rows = bytearray()
    for y in reversed(range(height)):
        for x in range(width):
            r, g, b, a = pixel(x, y)
            rows += bytes((b, g, r, a))
    mask_row = (width + 31) // 32 * 4
    mask = bytearray()
    for y in reversed(range(height)):
        row = bytearray(mask_row)
        for x in range(width):
            if pixel(x, y)[3] == 0:
                row[x // 8] |= 0x80 >> (x % 8)
        mask += row
    info = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 32, 0, len(rows) + len(mask), 0, 0, 0, 0)
    image = info + bytes(rows) + bytes(mask)
    head = struct.pack("<HHH", 0, 2, 1)
    entry = struct.pack("<BBBBHHII", width, height, 0, 0, hot[0], hot[1], len(image), 6 + 16)
    return head + entry + image


# The hot spots lie on the pictures' tips: the arrow's first lit pixel
# (its top row is the outline's corner and stays clear) and the middle of
# the raised finger's top row.
ARROW_SPOT = next((x, y) for y in range(32) for x in range(32) if arrow(x, y)[3])
HAND_SPOT = (12, 1)
assert ARROW_SPOT == (0, 1) and hand(*HAND_SPOT)[3] and not any(hand(x, HAND_SPOT[1] - 1)[3] for x in range(32))
write("arrow.cur", cur(32, 32, ARROW_SPOT, arrow))
write("arrow.tga", tga(32, 32, arrow))
write("hand.tga", tga(32, 32, hand))
CURSORS = {"UseIconCursors": "True", "Cursors": {
    "Arrow": {"Name": "Arrow", "Index": ARROW_CURSOR, "FileIcon": DATA + "arrow.cur", "FileTexture": DATA + "arrow.tga",
              "CurWidth": 32, "CurHeight": 32, "TextureMaterial": {"BlendingMode": "bmTransparency",
                                                                  "MaterialOptions": {"moNoLighting": "True"}}},
    "Hand": {"Name": "Hand", "Index": HAND_CURSOR, "FileIcon": DATA + "hand.tga", "FileTexture": DATA + "hand.tga",
             "SpotX": HAND_SPOT[0], "SpotY": HAND_SPOT[1], "CurWidth": 32, "CurHeight": 32,
             "TextureMaterial": {"BlendingMode": "bmTransparency", "MaterialOptions": {"moNoLighting": "True"}}}}}
write("cursors.txt", "// The sample's mouse cursors (tools/make_sample_gui.py): shown as system\n"
      "// pointers; the textures serve the cursors drawn by the engine.\n" + sections([CURSORS]))


def header(x, y):
    """The banner: blue at the left fading to amber at the right, darker
    towards the bottom, a dark hill line along the lower edge."""
    t, v = x / 511.0, y / 127.0
    r, g, b = int((40 + 170 * t) * (1 - 0.4 * v)), int((50 + 80 * t) * (1 - 0.4 * v)), int((110 - 70 * t) * (1 - 0.4 * v))
    if y >= 104 + 10 * ((x - 300) / 300.0) ** 2:
        r, g, b = 24, 30, 26
    return r, g, b, 255


write("header.bmp", bmp32(512, 128, header), os.path.join("samples", "data", "images"))


def marker(x, y):
    """The four marker symbols, one per 32 x 32 quarter, on transparency."""
    qx, qy = x // 32, y // 32
    u, v = (x % 32 - 15.5) / 16, (y % 32 - 15.5) / 16  # -1 .. 1 across the quarter
    clear = (0, 0, 0, 0)
    if (qx, qy) == (0, 0):
        # A shield: flat top, sides narrowing to a point at the bottom.
        inside = -0.8 <= v <= 0.9 and abs(u) <= 0.8 * (1 - max(0.0, v) ** 2)
        rim = inside and (v < -0.65 or abs(u) > 0.8 * (1 - max(0.0, v) ** 2) - 0.2)
        return (235, 235, 255, 255) if rim else (40, 90, 230, 255) if inside else clear
    if (qx, qy) == (1, 0):
        # A leaf: two arcs meeting at the top and bottom, a pale vein.
        inside = abs(u) <= 0.6 * (1 - v * v) and abs(v) < 0.95
        if not inside:
            return clear
        return (200, 255, 190, 255) if abs(u) < 0.08 else (40, 190, 60, 255)
    if (qx, qy) == (0, 1):
        # A four-pointed star.
        inside = abs(u) ** 0.5 + abs(v) ** 0.5 <= 1.05
        return (255, 220, 40, 255) if inside else clear
    d = (u * u + v * v) ** 0.5
    return (255, 255, 255, 255) if 0.55 <= d <= 0.85 else clear


write("markers.tga", tga(64, 64, marker))


def template(name, left, top, size, no_zoom=False):
    t = {"Name": name, "LeftTop": {"X": left, "Y": top}, "RightBottom": {"X": left + 0.5, "Y": top + 0.5},
         "Width": size, "Height": size}
    if no_zoom:
        t["NoZoom"] = "True"
    return t


marker_material = material("markers")
write("minimap.cfg", "// The minimap (tools/make_sample_gui.py), named by the resource configuration's\n"
      "// MiniMapFileName: the map from above, 256 x 256 at the bottom left, the main\n"
      "// camera's view outlined in yellow, and the marker templates over markers.tga.\n" + sections([{
          "ImageWidth": 256, "ImageHeight": 256, "Width": 256, "Height": 256,
          "HAlign": "halLeft", "VAlign": "valBottom", "Position": {"X": 0, "Y": 0, "Z": 0, "W": 0},
          "Visible": "True", "FrustumVisible": "True",
          "FrustumLineStyle": {"LineColor": {"Red": 1, "Green": 1, "Blue": 0, "Alpha": 1}, "LineWidth": 2,
                               "AntiAliased": "False", "Visible": "True"},
          "PrimitiveCollection": {
              "Items": {"*": [template("Men", 0, 0, 12), template("Elf", 0.5, 0, 12),
                              template("Event", 0, 0.5, 16, True)]},
              "Material": marker_material["Material"]}}]))
