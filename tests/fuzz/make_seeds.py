#!/usr/bin/env python3
"""Writes the hand-made seeds of tests/fuzz/corpus/: small valid files of
each format (from the project's fixtures and samples, or built here) and the
damaged inputs that once crashed a reader. Run from anywhere; rewrites only
the files it names."""
import os
import struct

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CORPUS = os.path.join(ROOT, "tests", "fuzz", "corpus")


def put(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())


def fixture(*parts):
    with open(os.path.join(ROOT, *parts), "rb") as f:
        return f.read()


def bmp(width, height, bits=24, pixels=None):
    row = (width * bits // 8 + 3) & ~3
    data = pixels if pixels is not None else bytes(row * abs(height))
    head = b"BM" + struct.pack("<IHHI", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(data), 0, 0, 0, 0)
    return head + info + data


def tga(kind, width, height, depth, data=b"", desc=0):
    return struct.pack("<BBBHHBHHHHBB", 0, 0, kind, 0, 0, 0, 0, 0, width, height, depth, desc) + data


# Pictures.
put("tga", "raw.tga", fixture("tests", "render", "data", "raw.tga"))
put("tga", "rle.tga", fixture("tests", "render", "data", "rle.tga"))
put("tga", "zero_width_rows.tga", tga(2, 0, 5, 24))
put("tga", "huge_header_few_bytes.tga", tga(10, 16384, 4096, 32, b"\xff\x01\x02\x03\x04"))
put("bmp", "second.bmp", fixture("tests", "render", "data", "second.bmp"))
put("bmp", "gray8.bmp", bmp(3, 2, 24, bytes(range(24))))
put("bmp", "height_int_min.bmp", bmp(1, -2147483648, 24, bytes(4)))
put("jpeg", "photo.jpg", fixture("tests", "render", "data", "photo.jpg"))
photo = bytearray(fixture("tests", "render", "data", "photo.jpg"))
sof = photo.find(b"\xff\xc0")
if sof >= 0:  # the same file claiming 8192 x 8192 pixels
    photo[sof + 5:sof + 9] = struct.pack(">HH", 8192, 8192)
    put("jpeg", "huge_header_few_bytes.jpg", bytes(photo))
put("dds", "dxt1.dds", fixture("tests", "render", "data", "dxt1.dds"))
put("dds", "dxt5.dds", fixture("tests", "render", "data", "dxt5.dds"))
faces = b"".join(bmp(2, 2, 24, bytes(16)) for _ in range(6))
put("cubemap", "six_faces.cub", b"\x00\x01" + faces)
put("cubemap", "face_height_int_min.cub", b"\x00\x01" + bmp(1, -2147483648, 24, bytes(4)) + faces)

# Models.
for name, target in [("bar.krs", "krs"), ("crate.3ds", "3ds"), ("flag.krm", "krm"), ("flag.md2", "md2"),
                     ("gem.lwo", "lwo")]:
    put(target, name, fixture("samples", "data", "models", name))
tower = fixture("samples", "data", "models", "tower.obj").replace(b"mtllib tower.mtl", b"mtllib m.mtl")
put("obj", "tower.obj", tower + b"\n#MTL\n" + fixture("samples", "data", "models", "tower.mtl"))
put("obj", "grasstuft.obj", fixture("samples", "data", "models", "grasstuft_near.obj"))
# Frames 0, bones 2^31-1: one track object per bone from a 24-byte file.
put("krs", "bones_int_max.krs", struct.pack("<6i", 0, 0, 0x7FFFFFFF, 0, 0, 0))

# Tree documents, pack archives, strings, markup, script.
put("tree", "document.txt", "[Unit]\nName = Knight\nSpeed = 2.5\n[Unit\\Weapons]\nSword = 1\nBow = \"long bow\"\n")
put("tree", "binary.bin", bytes([0x14, 0x15, 0x16, 0x17]) + struct.pack("<i", 1) + b"\x00" * 12)


def pak(entries):
    data, directory, offsets = b"", b"", []
    for name, body in entries:
        offsets.append(28 + len(data))
        data += body
    for (name, body), at in zip(entries, offsets):
        directory += struct.pack("<QQII", at, len(body), len(name), 0) + name
    return b"PACK" + struct.pack("<IQQ", 0, 28 + len(data), len(entries)) + data + directory


put("pak", "two_entries.pak", pak([(b".\\data\\a.txt", b"hello"), (b".\\data\\sub\\b.bin", bytes(range(40)))]))
put("strings", "strings.bin", b"\x00" + struct.pack("<i", 5) + b"hello" + struct.pack("<i", 0))
put("strings", "wide.bin", b"\x01" + struct.pack("<i", 2) + "hi".encode("utf-16-le"))
put("strings", "marker.bin", b"\x02" + struct.pack("<i", 6) + b"Marker" + struct.pack("<i", 7))
put("strings", "seek.bin", b"\x03xx" + struct.pack("<i", 6) + b"MARKER")
put("fontmarkup", "tags.txt", "Go %href(castle)%to the castle%href()% %color(red)%now%color()% %b%bold%b%")
put("script", "straight.ds", "var a: Integer;\nbegin\n  a := Twice(21);\n  Trace('a' + 'b');\nend.\n")
put("script", "loop.ds", "var i: Integer;\nbegin\n  for i := 1 to 3 do Trace('x');\nend.\n")

# Filer: a plain list with nil and a nested list; mesh-object lists naming a
# class they do not hold, and a nil item.
def text(s):
    return bytes([6, len(s)]) + s.encode()

put("filer", "plain_list.bin", b"\x00" + bytes([2, 0, 1, 8, 2, 0]) + text("TPersistentObjectList") + bytes([2, 0, 1, 0, 0]))
put("filer", "meshlist_foreign_class.bin", b"\x01" + bytes([2, 0, 1]) + text("TPersistentObjectList") + bytes([2, 0, 1, 0, 0]))
put("filer", "meshlist_nil_item.bin", b"\x01" + bytes([2, 0, 1, 8, 2, 0, 0]))
put("filer", "facegroups_foreign_class.bin", b"\x02" + bytes([2, 0, 1]) + text("TMeshObject") + bytes([2, 0, 0]))
put("filer", "morphtargets_nil_item.bin", b"\x03" + bytes([2, 0, 1, 8, 2, 0, 0]))

# Collections: no items; one effect named by class.
put("collections", "empty.bin", b"\x00" + bytes([2, 0]))
put("collections", "one_effect.bin", b"\x01" + bytes([2, 1]) + text("TKRTObjectEffect") + bytes([2, 0]))

# Game data readers (ENGINE_FUZZ_READERS): the sample game's own files and
# the tests' files; the records the engine writes come from
# build/default/tests/fuzz/fuzz_seeds (make_reader_seeds.cpp). A reader of
# several parts takes the part's number as the first byte.
def sample(*parts):
    return fixture("samples", "data", *parts)


for reader, part, parts in [
        ("races", None, ("races", "races.txt")),
        ("objectcollection", None, ("races", "men", "objects.txt")),
        ("classdefinition", 0, ("races", "men", "knight.txt")),
        ("classdefinition", 0, ("races", "men", "farm.txt")),
        ("tileblocks", None, ("tiles", "tileblocks.txt")),
        ("tileblocks", None, ("terrain", "tileblocks.txt")),
        ("seasonsets", 0, ("tiles", "seasonsets.txt")),
        ("tileseasons", None, ("tiles", "tileseasons.txt")),
        ("cover", None, ("terrain", "cover.txt")),
        ("cover", None, ("cover", "cover.txt")),
        ("texttables", 0, ("locale", "english.loc")),
        ("texttables", 1, ("locale", "wide.wtb")),
        ("texttables", 2, ("locale", "languages.txt")),
        ("collisiontags", 0, ("terrain", "tilecollisiontags.txt")),
        ("collisiontags", 1, ("terrain", "anglecollisiontags.txt")),
        ("trackpoints", None, ("animations", "trackpoints.txt")),
        ("animationcycles", 0, ("animations", "animations.txt")),
        ("animationcycles", 1, ("animations", "knight.txt")),
        ("lodactorfile", 0, ("actors", "flag.lod")),
        ("lodactorfile", 1, ("actors", "flag.aaf")),
        ("lodactorlibrary", None, ("actors", "lodactors.txt")),
        ("animationgroups", None, ("actors", "animationgroups.txt")),
        ("terraindata", 0, ("terrain", "sample.terrain")),
        ("terraindata", 1, ("maps", "sample.section")),
        ("terrainsets", None, ("terrain", "terrainsets.txt")),
        ("cliffsets", None, ("terrain", "cliffsets.txt")),
        ("decaltemplates", 0, ("decals", "decals.txt")),
        ("decalsets", None, ("decals", "roads.txt")),
        ("environmentfile", None, ("environment", "sample.env")),
        ("lightpatterns", None, ("environment", "patterns.lpt")),
        ("hdr", 0, ("hdr", "hdr.cfg")),
        ("projectfile", None, ("projects", "project.main.prj")),
        ("resourceconfiguration", 0, ("resources", "sample.res")),
        ("resourceconfiguration", 0, ("resources", "config.res")),
        ("cameraproperties", None, ("camera", "elastic.cfg")),
        ("mapfile", None, ("maps", "sample.map")),
        ("soundlibraries", 0, ("sounds", "effects.txt")),
        ("soundlibraries", 0, ("sounds", "ambient.txt")),
        ("soundlibraries", 1, ("sounds", "libraries.txt")),
        ("guilayers", None, ("gui", "hint.lay")),
        ("guilayers", None, ("gui", "sample.lay")),
        ("guilayers", None, ("gui", "quest.lay")),
        ("guilayers", None, ("gui", "mainmenu.lay")),
        ("guilayers", None, ("gui", "gamemenu.lay")),
        ("guilayers", None, ("gui", "hudpanel.lay")),
        ("guilayers", None, ("gui", "progress_load.lay")),
        ("quests", None, ("quests", "machine.txt")),
        ("buttons", None, ("gui", "buttons.txt")),
        ("cursors", 0, ("gui", "cursors.txt")),
        ("cursors", 1, ("gui", "arrow.cur")),
        ("fonts", 0, ("gui", "fonts.txt")),
        ("fonts", 1, ("gui", "widefonts.txt")),
        ("progressbars", None, ("gui", "progress.txt")),
        ("basecontrol", 0, ("gui", "basecontrol.cfg")),
        ("configuration", 0, ("resources", "config.res")),
        ("updatedata", None, ("update.cfg",)),
        ("generatorparams", 0, ("generator", "globalparams.cfg")),
        ("generatorparams", 1, ("generator", "localparams.cfg")),
        ("climaticzones", None, ("generator", "mapcover.cfg")),
        ("patterns", 0, ("pattern", "pattern.cfg")),
        ("patterns", 1, ("pattern", "Mound.pattern")),
        ("patterns", 1, ("pattern", "StoneRing.pattern")),
        ("castles", 0, ("castles", "castletypes.cfg")),
        ("castles", 1, ("castles", "castlevariations.cfg")),
        ("globalmap", None, ("generator", "globalmap.cfg")),
        ("effectcollection", None, ("effects", "pfx.cfg")),
        ("effecttemplates", None, ("effects", "effectlib.cfg")),
]:
    put(reader, parts[-1], (b"" if part is None else bytes([part])) + sample(*parts))
put("classdefinition", "test_knight.txt", b"\x00" + fixture("tests", "content", "data", "knight.txt"))
put("texttables", "widelist.txt", b"\x03" + sample("locale", "languages.txt").replace(b"english.loc", b"wide.wtb"))
put("riverdecals", "rivers.txt",
    "section.begin\n  RiverDecalSetList : struct.begin\n    Brook : struct.begin\n"
    "      RiverDecalSubsets : struct.begin\n        [*] : struct.begin\n          Width = 2\n"
    "        struct.end\n      struct.end\n      TransitionDecals : struct.begin\n      struct.end\n"
    "    struct.end\n  struct.end\nsection.end\n")
# Sound files, the WAV also cut in half (its data chunk then runs past the
# file's end).
for part, name in [(0, "chime.wav"), (1, "music.ogg"), (2, "bird.mp3")]:
    put("soundfiles", name + ".bin", bytes([part]) + sample("sounds", name))
chime = sample("sounds", "chime.wav")
put("soundfiles", "chime-cut.wav.bin", b"\x00" + chime[:len(chime) // 2])

# Inputs that found faults in the readers of maps: the sample map cut short
# and without its sections (once True), a colour-table index of -2^31 (a
# signed overflow). The map with cliffs and water and the camera record
# near 1e38 are make_reader_seeds.cpp's.
sample_map = sample("maps", "sample.map")


def marker_at(data, text):
    """The offset of the marker's length field; a marker the map no longer
    holds stops the script (the seed would not be the input it names)."""
    at = data.find(struct.pack("<I", len(text)) + text.encode())
    if at < 0:
        raise SystemExit("make_seeds.py: the sample map holds no marker " + text)
    return at


def without_section(data, begin, end):
    a, b = marker_at(data, begin), marker_at(data, end)
    return data[:a] + data[b + 4 + len(end):]


put("mapfile", "prefix354.map", sample_map[:354])
for begin, end, name in [("TerrainMapBegin", "TerrainMapEnd", "no_terrain"), ("PlayersBegin", "PlayersEnd", "no_players"),
                         ("ResourceBegin", "ResourceEnd", "no_resource")]:
    put("mapfile", name + ".map", without_section(sample_map, begin, end))
colours = bytearray(sample_map)
at = marker_at(colours, "MergeModulesEnd") + 4 + len("MergeModulesEnd")
colours[at:at + 4] = struct.pack("<i", -2 ** 31)
put("mapfile", "colour_table_int_min.map", bytes(colours))
