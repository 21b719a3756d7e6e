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


# The farm: a house under a wider roof, rising along +y, in its class's
# plain material of the "Units" library.
def farm():
    write("farm.obj", boxes_obj("The Men's farm, rising along +y",
                                [((-1.5, 0, -1.0), (1.5, 1.4, 1.0)), ((-1.7, 1.4, -1.2), (1.7, 2.1, 1.2))]))
    lod_actor("farm.lod", "The Men's farm", "farm", "farm.obj")


# --- MD2: the units, animated figures of boxes -----------------------------------
# A unit is a figure of boxes hung on joints: each box turns with the joints
# of its chain (the body, then a leg, an arm or the head), each joint a
# turn about one axis through its pivot. The figures are given in the
# figure's own axes: x to its right, y forward, z up from its feet, and
# then turned about z to face the way its class walks (the class's
# VirtualDirection; the classes normalize the units to the terrain, which
# turns z up). Every unit plays the same
# four ranges, frame for frame, in both of its levels of detail: death (it
# falls and lies), attack, walk (one stride of each foot) and idle. The
# actor's bounds are those of its last frame: an idle one, standing.
UNIT_RANGES = [("death", 12), ("attack", 12), ("walk", 16), ("idle", 8)]
UNIT_NEAR = 18  # the detailed level is drawn up to this distance
UNIT_FAR = 120  # as far as every sample actor draws (DRAW_LEVEL)


def rot(axis, degrees, pivot, p):
    """p turned about the axis ("x", "y" or "z") through pivot, by degrees
    (counter-clockwise looking down the axis at the origin)."""
    a = math.radians(degrees)
    c, s = math.cos(a), math.sin(a)
    x, y, z = (p[i] - pivot[i] for i in range(3))
    if axis == "x":
        y, z = y * c - z * s, y * s + z * c
    elif axis == "y":
        z, x = z * c - x * s, z * s + x * c
    else:
        x, y = x * c - y * s, x * s + y * c
    return (x + pivot[0], y + pivot[1], z + pivot[2])


def box_faces(lo, hi):
    """The six faces of a box as corner quads, counter-clockwise seen from
    outside, each face with corners of its own (flat shading)."""
    c = [(x, y, z) for z in (lo[2], hi[2]) for y in (lo[1], hi[1]) for x in (lo[0], hi[0])]
    quads = [(0, 2, 3, 1), (4, 5, 7, 6), (0, 1, 5, 4), (2, 6, 7, 3), (0, 4, 6, 2), (1, 3, 7, 5)]
    return [[c[i] for i in q] for q in quads]


class Figure:
    """Boxes on joint chains. part(lo, hi, chain, colour, near_only)."""

    def __init__(self, title, joints, pose):
        self.title, self.joints, self.pose, self.parts = title, joints, pose, []
        self.turn = 0  # degrees about z from the figure's y to the class's way forward

    def part(self, lo, hi, chain, colour, near_only=False):
        self.parts.append((lo, hi, chain, colour, near_only))

    def frames(self, near):
        """Per frame the corners of every face, posed."""
        out = []
        for name, count in UNIT_RANGES:
            for i in range(count):
                angles = self.pose(name, i / count)
                frame = []
                for lo, hi, chain, _, near_only in self.parts:
                    if near_only and not near:
                        continue
                    for quad in box_faces(lo, hi):
                        pts = quad
                        # Innermost joint first, out to the body and the root.
                        for joint in reversed(chain):
                            axis, pivot = self.joints[joint]
                            lift = angles.get(joint + ".z", 0)
                            pts = [rot(axis, angles.get(joint, 0), pivot, p) for p in pts]
                            pts = [(p[0], p[1], p[2] + lift) for p in pts]
                        frame.append([rot("z", self.turn, (0, 0, 0), p) for p in pts])
                out.append(frame)
        return out

    def md2(self, near):
        frames = self.frames(near)
        colours = [colour for lo, hi, chain, colour, near_only in self.parts if near or not near_only]
        quads = len(frames[0])
        verts = 4 * quads
        st = [(8 * colours[q // 6] + 4, 4) for q in range(quads)]
        tris = []
        for q in range(quads):
            v = 4 * q
            tris += [(v, v + 1, v + 2), (v, v + 2, v + 3)]
        frame_size = 40 + 4 * verts
        head = struct.pack("<4s16i", b"IDP2", 8, 64, 8, frame_size, 0, verts, quads, len(tris), 0, len(frames), 68,
                           68, 68 + 4 * quads, 68 + 4 * quads + 12 * len(tris), 0, 0)
        body = b"".join(struct.pack("<hh", s_, t) for s_, t in st)
        # The reader reverses each triangle's corners: stored clockwise; each
        # corner takes its face's texture coordinate.
        body += b"".join(struct.pack("<6h", c, b, a, c // 4, b // 4, a // 4) for a, b, c in tris)
        index = 0
        for name, count in UNIT_RANGES:
            for i in range(count):
                pts = [p for quad in frames[index] for p in quad]
                lo = [min(p[k] for p in pts) for k in range(3)]
                hi = [max(p[k] for p in pts) for k in range(3)]
                scale = [max(hi[k] - lo[k], 1e-3) / 255 for k in range(3)]
                body += struct.pack("<6f16s", *scale, *lo, ("%s%d" % (name, i)).encode())
                for p in pts:
                    body += struct.pack("<4B", *[round((p[k] - lo[k]) / scale[k]) for k in range(3)], 0)
                index += 1
        return head + body


def wave(t):
    return math.sin(2 * math.pi * t)


def ease(t):
    t = max(0.0, min(1.0, t))
    return t * t * (3 - 2 * t)


# The standing figure's joints: the root (its fall), the body (its bob and
# lean), the head, the legs at the hips and the arms at the shoulders.
FOOT_JOINTS = {"root": ("x", (0, 0, 0)), "body": ("x", (0, 0, 0.8)), "head": ("z", (0, 0, 1.3)),
               "leg_l": ("x", (-0.1, 0, 0.78)), "leg_r": ("x", (0.1, 0, 0.78)),
               "arm_l": ("x", (-0.27, 0, 1.24)), "arm_r": ("x", (0.27, 0, 1.24)),
               "bow": ("x", (-0.27, 0.07, 0.78))}


def foot_pose(attack, drop):
    def pose(name, t):
        a = {}
        if name == "idle":
            a["body.z"] = 0.005 * (1 + wave(t))
            a["arm_l"], a["arm_r"] = 3 * wave(t), -3 * wave(t)
            a["head"] = 8 * wave(t)
        elif name == "walk":
            a["leg_l"], a["leg_r"] = 28 * wave(t), -28 * wave(t)
            a["arm_l"], a["arm_r"] = -22 * wave(t), 22 * wave(t)
            a["body.z"] = 0.03 * abs(math.cos(2 * math.pi * t))
            a["body"] = 4
        elif name == "attack":
            a.update(attack(t))
        else:
            # Falls backward from the feet, arms flung out, and lies still.
            fall = ease(t / 0.75)
            a["root"] = 84 * fall
            a["root.z"] = 0.16 * fall
            a["arm_l"], a["arm_r"] = 60 * fall, drop * fall
            a["leg_l"], a["leg_r"] = 10 * fall, -6 * fall
        return a
    return pose


def foot_figure(title, attack, cloak, trim, drop=45):
    """A man on foot: legs, a body, a head and arms; colours by atlas
    column (0 skin, 1 leather, 2 steel, 3 wood, 4 cloth, 5 trim). As he
    falls his right arm turns by drop degrees (forward when positive)."""
    f = Figure(title, FOOT_JOINTS, foot_pose(attack, drop))
    f.part((-0.17, -0.08, 0), (-0.03, 0.08, 0.8), ["root", "body", "leg_l"], 1)
    f.part((0.03, -0.08, 0), (0.17, 0.08, 0.8), ["root", "body", "leg_r"], 1)
    f.part((-0.19, -0.07, 0), (-0.01, 0.14, 0.08), ["root", "body", "leg_l"], 1, True)
    f.part((0.01, -0.07, 0), (0.19, 0.14, 0.08), ["root", "body", "leg_r"], 1, True)
    f.part((-0.22, -0.13, 0.76), (0.22, 0.13, 1.3), ["root", "body"], cloak)
    f.part((-0.23, -0.14, 0.76), (0.23, 0.14, 0.84), ["root", "body"], trim, True)
    f.part((-0.12, -0.12, 1.3), (0.12, 0.12, 1.56), ["root", "body", "head"], 0)
    f.part((-0.13, -0.13, 1.48), (0.13, 0.13, 1.6), ["root", "body", "head"], trim, True)
    f.part((-0.33, -0.06, 0.72), (-0.21, 0.06, 1.28), ["root", "body", "arm_l"], cloak)
    f.part((0.21, -0.06, 0.72), (0.33, 0.06, 1.28), ["root", "body", "arm_r"], cloak)
    return f


def bow_attack(t):
    """Raises the bow, draws, looses and lowers it."""
    up = ease(t / 0.3) - ease((t - 0.8) / 0.2)
    draw = ease((t - 0.3) / 0.35) if t < 0.7 else 0
    return {"arm_l": 90 * up, "bow": -90 * up, "arm_r": (80 - 25 * draw) * up, "body": -4 * up}


def bowman(title, cloak, trim):
    f = foot_figure(title, bow_attack, cloak, trim)
    # The bow in the left hand, the quiver on the back.
    f.part((-0.3, 0.04, 0.3), (-0.25, 0.1, 1.3), ["root", "body", "arm_l", "bow"], 3)
    f.part((0.04, -0.22, 0.9), (0.14, -0.13, 1.4), ["root", "body"], 1, True)
    return f


def standard_bearer():
    def attack(t):
        # Sweeps the standard forward and back.
        return {"arm_r": 70 * math.sin(math.pi * ease(t)), "body": -6 * math.sin(math.pi * t)}
    # Falling, he keeps the standard along his body, clear of the ground.
    f = foot_figure("The Men's standard-bearer", attack, 2, 5, 10)
    f.part((0.25, 0.0, 0.6), (0.29, 0.05, 2.3), ["root", "body", "arm_r"], 3)
    f.part((0.29, 0.0, 1.8), (0.75, 0.03, 2.25), ["root", "body", "arm_r"], 5)
    return f


def knight():
    """A knight on his horse: the horse's legs swing in diagonal pairs, the
    rider's right arm swings his sword, the shield on his left; he and his
    horse fall over to the right together."""
    joints = {"root": ("y", (0.3, 0, 0)), "body": ("x", (0, 0, 0.8)),
              "fl": ("x", (-0.15, 0.45, 0.82)), "fr": ("x", (0.15, 0.45, 0.82)),
              "bl": ("x", (-0.15, -0.45, 0.82)), "br": ("x", (0.15, -0.45, 0.82)),
              "rider": ("x", (0, 0, 1.3)), "head": ("z", (0, 0.7, 1.5)),
              "arm_l": ("x", (-0.3, 0, 1.75)), "arm_r": ("x", (0.3, 0, 1.75))}

    def pose(name, t):
        a = {}
        if name == "idle":
            a["head"] = 10 * wave(t)
            a["body.z"] = 0.005 * (1 + wave(t))
            a["arm_r"] = 4 * wave(t)
        elif name == "walk":
            a["fl"] = a["br"] = 24 * wave(t)
            a["fr"] = a["bl"] = -24 * wave(t)
            a["body.z"] = 0.03 * abs(math.cos(2 * math.pi * t))
            a["rider"] = 3 * wave(2 * t)
            a["arm_r"] = -10 * wave(t)
        elif name == "attack":
            raise_ = ease(t / 0.35)
            strike = ease((t - 0.35) / 0.2)
            back = ease((t - 0.7) / 0.3)
            a["arm_r"] = 160 * raise_ - 120 * strike - 40 * back
            a["rider"] = -10 * strike * (1 - back)
        else:
            fall = ease(t / 0.75)
            a["root"] = 78 * fall
            a["root.z"] = 0.05 * fall
            a["fl"] = a["bl"] = 30 * fall
            a["fr"] = a["br"] = -20 * fall
        return a

    f = Figure("The Men's knight on his horse", joints, pose)
    for leg, x, y in (("fl", -0.15, 0.45), ("fr", 0.15, 0.45), ("bl", -0.15, -0.45), ("br", 0.15, -0.45)):
        f.part((x - 0.06, y - 0.06, 0), (x + 0.06, y + 0.06, 0.85), ["root", "body", leg], 6)
    f.part((-0.2, -0.62, 0.78), (0.2, 0.62, 1.22), ["root", "body"], 6)                   # the horse's body
    f.part((-0.1, 0.52, 1.05), (0.1, 0.78, 1.55), ["root", "body"], 6)                    # its neck
    f.part((-0.09, 0.62, 1.4), (0.09, 1.0, 1.6), ["root", "body", "head"], 6)             # its head
    f.part((-0.21, -0.3, 1.0), (0.21, 0.3, 1.24), ["root", "body"], 5, True)              # the saddle cloth
    f.part((-0.04, -0.72, 0.75), (0.04, -0.6, 1.15), ["root", "body"], 1, True)           # the tail
    f.part((-0.2, -0.12, 1.22), (0.2, 0.14, 1.78), ["root", "body", "rider"], 2)          # the rider
    f.part((-0.3, -0.07, 0.95), (-0.2, 0.1, 1.3), ["root", "body", "rider"], 2, True)     # his legs
    f.part((0.2, -0.07, 0.95), (0.3, 0.1, 1.3), ["root", "body", "rider"], 2, True)
    f.part((-0.12, -0.11, 1.78), (0.12, 0.13, 2.06), ["root", "body", "rider"], 2)        # the helmet
    f.part((-0.02, -0.1, 2.06), (0.02, 0.1, 2.2), ["root", "body", "rider"], 5, True)     # its crest
    f.part((-0.36, -0.06, 1.28), (-0.24, 0.06, 1.78), ["root", "body", "rider", "arm_l"], 2)
    f.part((0.24, -0.06, 1.28), (0.36, 0.06, 1.78), ["root", "body", "rider", "arm_r"], 2)
    f.part((-0.44, -0.22, 1.2), (-0.37, 0.26, 1.72), ["root", "body", "rider", "arm_l"], 5)  # the shield
    f.part((0.28, 0.0, 1.25), (0.33, 0.8, 1.31), ["root", "body", "rider", "arm_r"], 2)     # the sword
    return f


# The units' figures by model name: the mesh names their classes ask for,
# and the turn that brings the figure's y to the class's way forward (the
# knight's class walks along y, the others along x).
UNITS = {
    "knight": ("rider", 0, knight),
    "archer": ("archer", -90, lambda: bowman("The Men's archer", 1, 5)),
    "ranger": ("ranger", -90, lambda: bowman("The Elves' ranger", 4, 3)),
    "standardbearer": ("bearer", -90, standard_bearer),
}


# The units' picture: eight columns of eight pixels that the figures' faces
# pick by colour: skin, leather, steel, wood, green cloth, red trim, the
# horse's brown, white.
UNIT_COLOURS = [(226, 184, 150), (150, 104, 62), (196, 202, 214), (128, 88, 50), (96, 150, 84), (196, 44, 38),
                (124, 82, 50), (236, 236, 230)]

# The plain colours the classes name, by name: the units' tint their
# picture (lightened halfway to white, so that the picture's colours show),
# the farm's thatch as it is.
UNIT_MATERIALS = [("leather", (0.55, 0.36, 0.2)), ("linen", (0.85, 0.82, 0.72)), ("steel", (0.62, 0.64, 0.68)),
                  ("bronze", (0.7, 0.5, 0.25)), ("cloak", (0.2, 0.5, 0.25)), ("moss", (0.3, 0.42, 0.18)),
                  ("thatch", (0.8, 0.68, 0.35))]


def unit_materials():
    folder = os.path.join("samples", "data", "materials")
    picture = bytearray(struct.pack("<BBB5sHHHHBB", 0, 0, 2, b"\0" * 5, 0, 0, 64, 8, 24, 0))
    for y in range(8):
        for x in range(64):
            r, g, b = UNIT_COLOURS[x // 8]
            picture += bytes((b, g, r))
    with open(os.path.join(folder, "units.tga"), "wb") as f:
        f.write(bytes(picture))
    lines = ["// The materials of the sample's units (data/models/*.md2: their faces pick",
             "// the colours of units.tga) and of the farm (data/models/farm.obj, plain), by",
             "// the names their classes give."]
    for name, colour in UNIT_MATERIALS:
        textured = name != "thatch"
        diffuse = [0.5 + 0.5 * c for c in colour] if textured else list(colour)
        lines += ["section.begin", "   Material : struct.begin", "      Name = " + name]
        for key, values in (("Ambient", [round(0.45 * c, 3) for c in diffuse]), ("Diffuse", diffuse)):
            for channel, value in zip(("Red", "Green", "Blue"), values):
                lines.append("      FrontProperties.%s.%s = %g" % (key, channel, round(value, 3)))
        if textured:
            lines += ["      Texture.Image = data\\materials\\units.tga", "      Texture.TextureMode = tmModulate"]
        lines += ["   struct.end", "section.end"]
    with open(os.path.join(folder, "units.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


def units():
    unit_materials()
    folder = os.path.join("samples", "data", "actors")
    frame = 0
    ranges = []
    for name, count in UNIT_RANGES:
        ranges.append('"%s",%d,%d,-1' % (name, frame, frame + count - 1))
        frame += count
    with open(os.path.join(folder, "unit.aaf"), "wb") as f:
        f.write(("\r\n".join(["AAF", str(len(ranges))] + ranges) + "\r\n").encode())
    for model, (mesh, turn, make) in UNITS.items():
        figure = make()
        figure.turn = turn
        write(model + ".md2", figure.md2(True))
        write(model + "_far.md2", figure.md2(False))
        with open(os.path.join(folder, model + ".lod"), "w") as f:
            f.write(("""// %s as a LOD actor: the figure of data\\models\\%s.md2 near the
// camera, the plainer figure of %s_far.md2 further away, both playing the
// ranges of unit.aaf (death, attack, walk, idle).
section.begin
   DistanceMax = %d
   Interval = 70
   Reference = aarMorph
   AnimationMode = aamLoop
   ObjectStyle.osDirectDraw = True
""" + DRAW_LEVEL + """   Animations.LoadFromFile = data\\actors\\unit.aaf
   ActorList.Items : struct.begin
      [0] : struct.begin
         Name = %s
         LODList.Items : struct.begin
            [0] : struct.begin
               DistanceMin = 0
               DistanceMax = %d
               FrameInterpolation = afpLinear
               MeshObjects.LoadFromFile = data\\models\\%s.md2
            struct.end
            [1] : struct.begin
               DistanceMin = %d
               DistanceMax = %d
               FrameInterpolation = afpLinear
               MeshObjects.LoadFromFile = data\\models\\%s_far.md2
            struct.end
         struct.end
      struct.end
   struct.end
section.end
""") % (figure.title, model, model, UNIT_FAR, mesh, UNIT_NEAR, model, UNIT_NEAR, UNIT_FAR, model))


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
    farm()
    units()
