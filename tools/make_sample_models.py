#!/usr/bin/env python3
"""Writes the small sample models of samples/data/models: one model per
format the engine reads (OBJ with its MTL library and TGA texture, MD2, KRM,
KRS, 3DS, LWO2), the arrow the Men shoot, the flag's animation ranges
(samples/data/actors), the
cliff block models of the sample cliff set (samples/data/terrain/cliffs),
the grass tuft of the sample terrain cover in two levels of detail, and the
Men's swinging gate with its lanterns (models, the gate's transformation
frames, ranges and both LOD actors), and the Elves' oak (model and LOD
actor). Run
from the source root; the output is committed, so the engine never needs
this script."""
import math
import os
import struct

OUT = os.path.join("samples", "data", "models")

# The level of detail every sample actor draws through: lit and shadowed
# (the engine's light program), casting shadows, out to its DistanceMax.
DRAW_LEVEL = """   ShaderLODList : struct.begin
      Enabled = True
      List : struct.begin
         [*] : struct.begin
            ShaderID = -1
            ShaderIDIM = -7
            MaxDist = 120
            MaxDistIM = 120
         struct.end
      struct.end
   struct.end
"""


def write(name, data):
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)


def tga_checker(size, a, b):
    """An uncompressed 24-bit TGA checkerboard (colours as r, g, b)."""
    head = struct.pack("<BBB5sHHHHBB", 0, 0, 2, b"\0" * 5, 0, 0, size, size, 24, 0)
    pixels = bytearray()
    for y in range(size):
        for x in range(size):
            r, g, bl = a if (x // 2 + y // 2) % 2 == 0 else b
            pixels += bytes((bl, g, r))
    return head + bytes(pixels)


# --- OBJ: a tower of stone with a red roof -----------------------------------
def tower():
    v = [(-0.5, 0, -0.5), (0.5, 0, -0.5), (0.5, 0, 0.5), (-0.5, 0, 0.5),
         (-0.5, 1.5, -0.5), (0.5, 1.5, -0.5), (0.5, 1.5, 0.5), (-0.5, 1.5, 0.5),
         (-0.7, 1.5, -0.7), (0.7, 1.5, -0.7), (0.7, 1.5, 0.7), (-0.7, 1.5, 0.7), (0, 2.4, 0)]
    lines = ["# A stone tower with a roof, for the sample game folder", "mtllib tower.mtl"]
    lines += ["v %g %g %g" % p for p in v]
    lines += ["vt 0 0", "vt 1 0", "vt 1 3", "vt 0 3"]
    lines += ["g walls", "usemtl stone"]
    # Faces are wound counter-clockwise seen from outside (their front side):
    # each wall runs from its lower left corner to the lower right, then up.
    for a, b, c, d in [(1, 0, 4, 5), (2, 1, 5, 6), (3, 2, 6, 7), (0, 3, 7, 4)]:
        lines.append("f %d/1 %d/2 %d/3 %d/4" % (a + 1, b + 1, c + 1, d + 1))
    lines += ["g roof", "usemtl roof"]
    for a, b in [(8, 9), (9, 10), (10, 11), (11, 8)]:
        lines.append("f %d %d 13" % (b + 1, a + 1))
    lines.append("f 9 10 11 12")
    write("tower.obj", ("\n".join(lines) + "\n").encode())
    write("tower.mtl", b"# Materials of tower.obj\nnewmtl stone\nKa 0.6 0.6 0.6\nKd 0.9 0.9 0.85\n"
          b"map_Kd stone.tga\n\nnewmtl roof\nKd 0.7 0.15 0.1\nillum 2\nKs 0.3 0.3 0.3\nNs 20\n")
    write("stone.tga", tga_checker(8, (150, 145, 135), (110, 105, 100)))
    write("moss.tga", tga_moss(16))


# --- MD2 and KRM: a flag in two frames ----------------------------------------
FLAG_V = 6  # two columns of three vertices


def flag_frames():
    frames = []
    for f in range(2):
        pts = []
        for col in range(3):
            for row in range(2):
                x = col * 0.5
                z = 0.15 * math.sin(col * 1.5 + f * math.pi)
                pts.append((x, row * 0.6, z))
        frames.append(pts)
    return frames


FLAG_TRIS = [(0, 1, 3), (0, 3, 2), (2, 3, 5), (2, 5, 4)]  # counter-clockwise


def md2_flag():
    st = [(0, 0), (0, 63), (64, 0), (64, 63), (127, 0), (127, 63)]
    frames = flag_frames()
    frame_size = 40 + 4 * FLAG_V
    head = struct.pack("<4s16i", b"IDP2", 8, 128, 64, frame_size, 0, FLAG_V, len(st), len(FLAG_TRIS), 0,
                       len(frames), 68, 68, 68 + 4 * len(st), 68 + 4 * len(st) + 12 * len(FLAG_TRIS),
                       0, 0)
    body = b"".join(struct.pack("<hh", s, t) for s, t in st)
    # The reader reverses each triangle's corners: store them clockwise.
    body += b"".join(struct.pack("<6h", c, b, a, c, b, a) for a, b, c in FLAG_TRIS)
    for i, pts in enumerate(frames):
        scale, translate = (1.0 / 255, 1.0 / 255, 0.3 / 255), (0.0, 0.0, -0.15)
        body += struct.pack("<6f16s", *scale, *translate, b"wave%d" % i)
        for x, y, z in pts:
            q = [round((p - t) / s) for p, s, t in zip((x, y, z), scale, translate)]
            body += struct.pack("<4B", *q, 0)
    write("flag.md2", head + body)


def krm_flag():
    frames = flag_frames()
    uv = [(0.5 * (i // 2), 1 - (i % 2)) for i in range(FLAG_V)]
    tris = [(c, b, a) for a, b, c in FLAG_TRIS]
    frame_size = 16 * FLAG_V + 16
    tex_off = 68 + 64
    tri_off = tex_off + 8 * len(uv)
    fr_off = tri_off + 24 * len(tris)
    head = struct.pack("<17i", 0x32504449, 8, 256, 256, frame_size, 1, FLAG_V, len(uv), len(tris), 0,
                       len(frames), 68, tex_off, tri_off, fr_off, fr_off + len(frames) * frame_size,
                       fr_off + len(frames) * frame_size)
    body = b":" * 64 + b"".join(struct.pack("<ff", u, -v) for u, v in uv)
    body += b"".join(struct.pack("<6i", a, b, c, a, b, c) for a, b, c in tris)
    for pts in frames:
        body += b"FRAME 000......."
        for i, (x, y, z) in enumerate(pts):
            body += struct.pack("<fffi", x, y, z, i)
    # Vertex colours from white at the pole to gold at the tip.
    for i in range(FLAG_V):
        t = (i // 2) / 2
        body += struct.pack("<4f", 1, 1 - 0.2 * t, 1 - 0.8 * t, 1)
    write("flag.krm", head + body)


# --- KRS: a bar bent by two bones ---------------------------------------------
def krs_bar():
    pos = [(x * 0.5, y * 0.2, 0) for x in range(3) for y in range(2)]
    idx = [0, 2, 3, 0, 3, 1, 2, 4, 5, 2, 5, 3]
    uv = [(x * 0.5, y) for x in range(3) for y in range(2)]
    weights = [[(0, 1.0)], [(0, 1.0)], [(0, 0.5), (1, 0.5)], [(0, 0.5), (1, 0.5)], [(1, 1.0)], [(1, 1.0)]]
    frames = 4
    data = struct.pack("<6i", frames, 0, 2, len(pos), len(idx) // 3, len(uv))
    data += b"".join(struct.pack("<3f", *p) for p in pos)
    data += struct.pack("<%di" % len(idx), *idx)
    data += b"".join(struct.pack("<2f", *t) for t in uv)
    data += struct.pack("<%di" % len(idx), *idx)
    for row in weights:
        data += struct.pack("<i", len(row)) + b"".join(struct.pack("<if", b, w) for b, w in row)
    for bone in range(2):
        for f in range(frames):
            angle = 0.3 * f * bone
            data += struct.pack("<7f", 0, 0, 0, 0, 0, math.sin(angle / 2), math.cos(angle / 2))
    write("bar.krs", data)


# --- 3DS: a crate ---------------------------------------------------------------
def tga_moss(size):
    """An uncompressed 32-bit TGA of moss: green speckles, clear between."""
    head = struct.pack("<BBB5sHHHHBB", 0, 0, 2, b"\0" * 5, 0, 0, size, size, 32, 8)
    pixels = bytearray()
    for y in range(size):
        for x in range(size):
            # A fixed hash of the cell: about half the cells hold moss,
            # thicker towards the foot of the picture.
            h = (x * 73 + y * 151 + x * y * 29) % 97
            alpha = 0 if h > 30 + 3 * (size - y) else 160 + h
            pixels += bytes((40 + h // 2, 110 + h, 50, min(alpha, 255)))
    return head + bytes(pixels)


def chunk(cid, data=b"", children=()):
    body = data + b"".join(children)
    return struct.pack("<HI", cid, 6 + len(body)) + body


def crate_3ds():
    v = [(-0.4, 0, -0.4), (0.4, 0, -0.4), (0.4, 0.8, -0.4), (-0.4, 0.8, -0.4),
         (-0.4, 0, 0.4), (0.4, 0, 0.4), (0.4, 0.8, 0.4), (-0.4, 0.8, 0.4)]
    faces = [(0, 3, 2), (0, 2, 1), (4, 5, 6), (4, 6, 7), (0, 1, 5), (0, 5, 4),
             (2, 3, 7), (2, 7, 6), (1, 2, 6), (1, 6, 5), (0, 4, 7), (0, 7, 3)]
    points = struct.pack("<H", len(v)) + b"".join(struct.pack("<3f", *p) for p in v)
    face_data = struct.pack("<H", len(faces)) + b"".join(struct.pack("<4H", *f, 7) for f in faces)
    group = b"Wood\0" + struct.pack("<H", len(faces)) + struct.pack("<%dH" % len(faces), *range(len(faces)))
    tri = chunk(0x4100, b"", [chunk(0x4110, points), chunk(0x4120, face_data, [chunk(0x4130, group)])])
    obj = chunk(0x4000, b"crate\0", [tri])
    material = chunk(0xAFFF, b"", [
        chunk(0xA000, b"Wood\0"),
        chunk(0xA010, b"", [chunk(0x0011, bytes((60, 40, 20)))]),
        chunk(0xA020, b"", [chunk(0x0011, bytes((170, 120, 60)))]),
        chunk(0xA030, b"", [chunk(0x0011, bytes((40, 40, 40)))]),
        chunk(0xA040, b"", [chunk(0x0030, struct.pack("<h", 20))]),
        chunk(0xA041, b"", [chunk(0x0030, struct.pack("<h", 50))]),
    ])
    write("crate.3ds", chunk(0x4D4D, b"", [chunk(0x0002, struct.pack("<I", 3)),
                                          chunk(0x3D3D, b"", [material, obj])]))


# --- LWO2: a gem ------------------------------------------------------------------
def be_chunk(cid, data):
    return cid + struct.pack(">I", len(data)) + data + (b"\0" if len(data) % 2 else b"")


def s0(text):
    b = text.encode() + b"\0"
    return b + (b"\0" if len(b) % 2 else b"")


def sub(cid, data):
    return cid + struct.pack(">H", len(data)) + data + (b"\0" if len(data) % 2 else b"")


def gem_lwo():
    pts = [(0, 0.9, 0), (0.5, 0.45, 0), (0, 0.45, 0.5), (-0.5, 0.45, 0), (0, 0.45, -0.5), (0, 0, 0)]
    polys = [(0, 2, 1), (0, 3, 2), (0, 4, 3), (0, 1, 4), (5, 1, 2), (5, 2, 3), (5, 3, 4), (5, 4, 1)]
    layr = be_chunk(b"LAYR", struct.pack(">HH3f", 0, 0, 0, 0, 0) + s0("gem"))
    pnts = be_chunk(b"PNTS", b"".join(struct.pack(">3f", *p) for p in pts))
    pols = be_chunk(b"POLS", b"FACE" + b"".join(struct.pack(">H", len(p)) + struct.pack(">%dH" % len(p), *p)
                                               for p in polys))
    ptag = be_chunk(b"PTAG", b"SURF" + b"".join(struct.pack(">HH", i, 0) for i in range(len(polys))))
    tags = be_chunk(b"TAGS", s0("Emerald"))
    surf = be_chunk(b"SURF", s0("Emerald") + s0("") +
                    sub(b"COLR", struct.pack(">3fH", 0.1, 0.8, 0.4, 0)) + sub(b"DIFF", struct.pack(">fH", 0.9, 0)) +
                    sub(b"SPEC", struct.pack(">fH", 0.5, 0)) + sub(b"GLOS", struct.pack(">fH", 0.6, 0)) +
                    sub(b"SMAN", struct.pack(">f", 0.5)))
    body = b"LWO2" + tags + surf + layr + pnts + pols + ptag
    write("gem.lwo", b"FORM" + struct.pack(">I", len(body)) + body)


# --- OBJ: an arrow ---------------------------------------------------------------
# One unit long along +z (the way it flies), y up: a square shaft, a
# four-sided iron head at +z and two crossed vanes of fletching at the tail,
# seen from both sides. The texture coordinates pick the columns of the
# arrow's picture (data/materials/arrow.tga): wood, iron, red.
def arrow():
    verts, faces = [], []

    def part(points, u):
        base = len(verts)
        verts.extend(points)
        return base, u

    def face(part_, corners, outward):
        base, u = part_
        p = [verts[base + c] for c in corners]
        e1 = [p[1][i] - p[0][i] for i in range(3)]
        e2 = [p[2][i] - p[0][i] for i in range(3)]
        n = (e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0])
        if sum(a * b for a, b in zip(n, outward)) < 0:
            corners = corners[::-1]
        faces.append((u, [base + c for c in corners]))

    w, tail, neck, tip, head, vane, feather = 0.03, -0.5, 0.3, 0.5, 0.08, 0.1, -0.3
    square = [(-1, -1), (1, -1), (1, 1), (-1, 1)]
    shaft = part([(x * w, y * w, z) for z in (tail, neck) for x, y in square], 1)
    for i in range(4):
        j = (i + 1) % 4
        x, y = square[i][0] + square[j][0], square[i][1] + square[j][1]
        face(shaft, [i, j, j + 4, i + 4], (x, y, 0))
    face(shaft, [0, 1, 2, 3], (0, 0, -1))
    iron = part([(x * head, y * head, neck) for x, y in square] + [(0, 0, tip)], 2)
    for i in range(4):
        j = (i + 1) % 4
        face(iron, [i, j, 4], (square[i][0] + square[j][0], square[i][1] + square[j][1], 0))
    face(iron, [0, 1, 2, 3], (0, 0, -1))
    for axis in ((0, 1), (1, 0)):
        fletch = part([(axis[0] * a, axis[1] * a, z) for z in (tail, feather) for a in (-vane, vane)], 3)
        side = (axis[1], axis[0], 0)
        face(fletch, [0, 1, 3, 2], side)
        face(fletch, [0, 1, 3, 2], tuple(-c for c in side))

    lines = ["# An arrow of the Men, for the sample game folder: +z is the way it flies"]
    lines += ["v %g %g %g" % tuple(c + 0.0 for c in p) for p in verts]
    lines += ["vt 0.25 0.5", "vt 0.625 0.5", "vt 0.875 0.5"]
    lines += ["f " + " ".join("%d/%d" % (c + 1, u) for c in corners) for u, corners in faces]
    write("arrow.obj", ("\n".join(lines) + "\n").encode())


# --- AAF: the flag's animation ranges ----------------------------------------
def flag_aaf():
    """The named ranges of flag.md2: the cloth waving through both frames, and
    the cloth held still on its first frame."""
    folder = os.path.join("samples", "data", "actors")
    os.makedirs(folder, exist_ok=True)
    lines = ["AAF", "2", '"wave",0,1,-1', '"still",0,0,-1']
    with open(os.path.join(folder, "flag.aaf"), "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode())


# --- OBJ: cliff blocks ---------------------------------------------------------
# A cliff block is modelled over the unit square of its y-z plane with x as
# the height axis. Its level code gives the levels (A 0, B 1, C 2) of the
# four corners (y, z) = (0, 0), (1, 0), (0, 1), (1, 1); each corner's quarter
# of the square stands at its level, and the steps between them are steep
# slopes a tenth of the square wide.
CLIFF_CODES = ["AAAB", "AABB", "ABAB", "ABBB", "AAAC"]
CLIFF_STEPS = [0.0, 0.45, 0.55, 1.0]


def cliff_block(code):
    levels = [ord(ch) - ord("A") for ch in code]
    def level(y, z):
        return levels[(1 if y > 0.5 else 0) + (2 if z > 0.5 else 0)]
    n = len(CLIFF_STEPS)
    lines = ["# Cliff block %s of the sample cliff set: x is the height axis" % code]
    for z in CLIFF_STEPS:
        for y in CLIFF_STEPS:
            lines.append("v %g %g %g" % (level(y, z), y, z))
    for z in CLIFF_STEPS:
        for y in CLIFF_STEPS:
            lines.append("vt %g %g" % (y, z))
    # Counter-clockwise seen from above (+x): (y, z), (y + 1, z), (y, z + 1).
    for j in range(n - 1):
        for i in range(n - 1):
            a, b, c, d = j * n + i + 1, j * n + i + 2, (j + 1) * n + i + 1, (j + 1) * n + i + 2
            lines.append("f %d/%d %d/%d %d/%d" % (a, a, b, b, c, c))
            lines.append("f %d/%d %d/%d %d/%d" % (b, b, d, d, c, c))
    return ("\n".join(lines) + "\n").encode()


def cliff_blocks():
    folder = os.path.join("samples", "data", "terrain", "cliffs")
    os.makedirs(folder, exist_ok=True)
    for code in CLIFF_CODES:
        with open(os.path.join(folder, code.lower() + ".obj"), "wb") as f:
            f.write(cliff_block(code))


# --- OBJ: a grass tuft in two levels of detail -----------------------------------
# Blades are vertical quads through the tuft's foot, y up, textured with u
# across and v from the root (0) to the tip (1). Every normal points up, so
# the tuft is lit like the ground it stands on.
def grass_tuft(blades, width, height):
    lines = ["# A grass tuft of %d crossed blades, for the sample terrain cover" % blades]
    for b in range(blades):
        a = math.pi * b / blades
        dx, dz = [round(0.5 * width * f, 4) + 0.0 for f in (math.cos(a), math.sin(a))]
        lines += ["v %g 0 %g" % (-dx + 0.0, -dz + 0.0), "v %g 0 %g" % (dx, dz),
                  "v %g %g %g" % (dx, height, dz), "v %g %g %g" % (-dx + 0.0, height, -dz + 0.0)]
    lines += ["vt 0 0", "vt 1 0", "vt 1 1", "vt 0 1", "vn 0 1 0"]
    for b in range(blades):
        v = 4 * b
        lines.append("f %d/1/1 %d/2/1 %d/3/1" % (v + 1, v + 2, v + 3))
        lines.append("f %d/1/1 %d/3/1 %d/4/1" % (v + 1, v + 3, v + 4))
    return ("\n".join(lines) + "\n").encode()


def grass_tufts():
    write("grasstuft_near.obj", grass_tuft(3, 0.6, 0.5))
    write("grasstuft_far.obj", grass_tuft(2, 0.6, 0.5))


# --- OBJ and frames: a swinging gate and its lanterns ---------------------------
# Like the keep's blocks, both stand on their z axis (the Direction of the
# Men's blocks is up). The gate's leaf hangs on its post at x = 0: 1.6 wide
# along +x, 2 high, a hand thick. Its actor plays 40 transformation frames
# (one whole-model transform per frame: a position line "x y z" and a
# rotation line "x y z w", the quaternion stored conjugated) that swing the
# leaf about the hinge, 40 degrees either way and back. A lantern is a small
# box hanging below its origin.
GATE_FRAMES = 40
GATE_SWING = math.radians(40)


def box_obj(comment, lo, hi):
    v = [(x, y, z) for z in (lo[2], hi[2]) for y in (lo[1], hi[1]) for x in (lo[0], hi[0])]
    lines = ["# " + comment]
    lines += ["v %g %g %g" % p for p in v]
    # Counter-clockwise seen from outside.
    for a, b, c, d in [(0, 2, 3, 1), (4, 5, 7, 6), (0, 1, 5, 4), (2, 6, 7, 3), (0, 4, 6, 2), (1, 3, 7, 5)]:
        lines.append("f %d %d %d %d" % (a + 1, b + 1, c + 1, d + 1))
    return ("\n".join(lines) + "\n").encode()


def swing_gate():
    write("swing_gate.obj", box_obj("The Men's swinging gate: a leaf hinged at x = 0, rising along +z",
                                    (0, -0.06, 0), (1.6, 0.06, 2)))
    write("lantern.obj", box_obj("A lantern of the Men's gate: a small box hanging below its origin",
                                 (-0.1, -0.1, -0.3), (0.1, 0.1, 0)))
    folder = os.path.join("samples", "data", "actors")
    os.makedirs(folder, exist_ok=True)
    frames = []
    for i in range(GATE_FRAMES):
        a = GATE_SWING * math.sin(2 * math.pi * i / GATE_FRAMES)
        frames += ["0 0 0", "0 0 %.6f %.6f" % (-math.sin(a / 2), math.cos(a / 2))]
    with open(os.path.join(folder, "swing_gate.tlf"), "wb") as f:
        f.write(("\r\n".join(frames) + "\r\n").encode())
    with open(os.path.join(folder, "swing_gate.aaf"), "wb") as f:
        f.write(("\r\n".join(["AAF", "1", '"swing",0,%d,-1' % (GATE_FRAMES - 1)]) + "\r\n").encode())
    actor = """// The Men's %s as a LOD actor: one level of data\\models\\%s.obj.%s
section.begin
   DistanceMax = 120
%s   ObjectStyle.osDirectDraw = True
""" + DRAW_LEVEL + """   ActorList.Items : struct.begin
      [0] : struct.begin
         Name = %s
         LODList.Items : struct.begin
            [0] : struct.begin
               DistanceMin = 0
               DistanceMax = 120
               MeshObjects.LoadFromFile = data\\models\\%s.obj
            struct.end
         struct.end
      struct.end
   struct.end
section.end
"""
    frames_keys = ("   Interval = 60\n   Reference = aarTransform\n   AnimationMode = aamLoop\n"
                   "   Animations.LoadFromFile = data\\actors\\swing_gate.aaf\n"
                   "   TransformationFrameList.LoadFromFile = data\\actors\\swing_gate.tlf\n")
    with open(os.path.join(folder, "swing_gate.lod"), "w") as f:
        f.write(actor % ("swinging gate", "swing_gate", "\n// Its %d transformation frames swing the leaf "
                         "(the range \"swing\" of swing_gate.aaf)." % GATE_FRAMES, frames_keys, "Gate",
                         "swing_gate"))
    with open(os.path.join(folder, "lantern.lod"), "w") as f:
        f.write(actor % ("gate's lantern", "lantern", "", "", "Lantern", "lantern"))


def boxes_obj(comment, boxes):
    """Boxes (lo, hi corners) as one OBJ mesh, each box's faces after its
    corners."""
    lines = ["# " + comment]
    faces = []
    for i, (lo, hi) in enumerate(boxes):
        one = box_obj("", lo, hi).decode().splitlines()[1:]
        lines += [l for l in one if l.startswith("v ")]
        faces += ["f " + " ".join(str(int(n) + 8 * i) for n in l.split()[1:]) for l in one if l.startswith("f ")]
    return ("\n".join(lines + faces) + "\n").encode()


def lod_actor(file_name, title, mesh, model):
    """A LOD actor of one level, drawing data\\models\\<model> as mesh."""
    folder = os.path.join("samples", "data", "actors")
    with open(os.path.join(folder, file_name), "w") as f:
        f.write(("""// %s as a LOD actor: one level of data\\models\\%s.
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
               MeshObjects.LoadFromFile = data\\models\\%s
            struct.end
         struct.end
      struct.end
   struct.end
section.end
""") % (title, model, mesh, model))


def oak():
    """The Elves' oak: a trunk and a crown, two boxes rising along +y (the
    world's up for an object that keeps its axes), and its LOD actor. Its material ("bark", a plain lit colour) leaves the
    colour to the class's life colour effect."""
    write("oak.obj", boxes_obj("The Elves' oak: a trunk and a crown rising along +y",
                               [((-0.15, 0, -0.15), (0.15, 1.2, 0.15)), ((-0.8, 1.0, -0.8), (0.8, 2.4, 0.8))]))
    lod_actor("oak.lod", "The Elves' oak", "oak", "oak.obj")


# The units and the farm: a body and a head, the archer and the ranger with
# a bow at the right, the knight with a shield at the left; the farm a house
# under a wider roof. Each draws in its class's plain material of the
# "Units" library. Given here rising along +y from the feet; the units lie
# on their ground's normal (their classes normalize them to the terrain,
# which turns their Direction axis up), so their models rise along +z.
FIGURES = {
    "archer": ("The Men's archer", [((-0.22, 0, -0.15), (0.22, 1.0, 0.15)), ((-0.14, 1.0, -0.14), (0.14, 1.3, 0.14)),
                                   ((0.26, 0.3, -0.03), (0.3, 1.3, 0.03))]),
    "knight": ("The Men's knight", [((-0.28, 0, -0.2), (0.28, 1.1, 0.2)), ((-0.15, 1.1, -0.15), (0.15, 1.42, 0.15)),
                                   ((-0.36, 0.3, -0.25), (-0.3, 0.9, 0.25))]),
    "ranger": ("The Elves' ranger", [((-0.2, 0, -0.14), (0.2, 1.05, 0.14)), ((-0.13, 1.05, -0.13), (0.13, 1.45, 0.13)),
                                    ((0.24, 0.3, -0.03), (0.28, 1.35, 0.03))]),
    "farm": ("The Men's farm", [((-1.5, 0, -1.0), (1.5, 1.4, 1.0)), ((-1.7, 1.4, -1.2), (1.7, 2.1, 1.2))]),
}
# The mesh names the classes ask for (ActorProperty's DefaultMeshName).
FIGURE_MESHES = {"archer": "archer", "knight": "rider", "ranger": "ranger", "farm": "farm"}


def figures():
    for name, (title, boxes) in FIGURES.items():
        if name == "farm":
            write(name + ".obj", boxes_obj(title + ", rising along +y", boxes))
        else:
            # A quarter turn about x: +y goes to +z, +z to -y.
            turned = [((lo[0], -hi[2], lo[1]), (hi[0], -lo[2], hi[1])) for lo, hi in boxes]
            write(name + ".obj", boxes_obj(title + ", rising along +z from its feet", turned))
        lod_actor(name + ".lod", title, FIGURE_MESHES[name], name + ".obj")


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    tower()
    md2_flag()
    krm_flag()
    krs_bar()
    crate_3ds()
    gem_lwo()
    arrow()
    flag_aaf()
    cliff_blocks()
    grass_tufts()
    swing_gate()
    oak()
    figures()
