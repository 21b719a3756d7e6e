// Test-side writers of model files: MD2, KRS, 3DS chunk trees and LWO2
// forms, built field by field from small descriptions, so that tests make
// their fixtures (well-formed and damaged) in a few lines.
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

namespace engine::test {

// Little- and big-endian byte building.
struct Bytes {
  // Everything written so far. The methods append to it and return the object itself, so that
  // calls can be chained and s read at the end.
  std::string s;
  Bytes& I8(int v) {
    // Keeps the low 8 bits, so -1 becomes 0xFF.
    s += char(uint8_t(v));
    return *this;
  }
  // Only the low 16 bits are written; larger values wrap without notice.
  Bytes& I16(int v) { return LE(uint32_t(v), 2); }
  // Takes 64 bits so that header overrides of any size can be passed, then writes the low 32: -1
  // becomes FF FF FF FF.
  Bytes& I32(int64_t v) { return LE(uint32_t(v), 4); }
  Bytes& F32(float f) {
    uint32_t b;
    // Copies the bit pattern, so the float goes through the same byte ordering as an integer,
    // whatever the host's order.
    std::memcpy(&b, &f, 4);
    return LE(b, 4);
  }
  // Writes the characters alone; Zstr adds the terminating zero.
  Bytes& Str(const std::string& t) {
    s += t;
    return *this;
  }
  Bytes& Zstr(const std::string& t) {
    s += t;
    s += '\0';
    return *this;
  }
  Bytes& Pad(size_t n, char c = 0) {
    s.append(n, c);
    return *this;
  }
  Bytes& BE16(int v) { return BE(uint32_t(v), 2); }
  Bytes& BE32(uint32_t v) { return BE(v, 4); }
  Bytes& BEF(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return BE(b, 4);
  }
  Bytes& LE(uint32_t v, int n) {
    // Low byte first: 0x1234 with n = 2 gives 34 12.
    for (int i = 0; i < n; ++i) s += char(uint8_t(v >> (8 * i)));
    return *this;
  }
  Bytes& BE(uint32_t v, int n) {
    // High byte first: 0x1234 with n = 2 gives 12 34.
    for (int i = n - 1; i >= 0; --i) s += char(uint8_t(v >> (8 * i)));
    return *this;
  }
};

// --- MD2 -------------------------------------------------------------------

struct Md2Tri {
  // Indices of the three corners into the vertices and into the texture coordinates.
  int v[3], t[3];
};
struct Md2Frame {
  float scale[3], translate[3];
  std::vector<std::array<uint8_t, 3>> verts;
};
struct Md2Model {
  int skinWidth = 256, skinHeight = 128, skins = 0;
  // Determines the frame size and the count in the header, while the vertices written come from
  // each frame's own list. For a well-formed file every verts must have this length.
  int vertexCount = 3;
  std::vector<std::pair<int, int>> st;
  std::vector<Md2Tri> tris;
  std::vector<Md2Frame> frames;
  // Header overrides for damaged files (-1: computed).
  int64_t frameSizeOverride = -1, vertexCountOverride = INT64_MIN, triCountOverride = INT64_MIN,
          frameCountOverride = INT64_MIN, texCountOverride = INT64_MIN;
};

inline std::string Md2Bytes(const Md2Model& m) {
  // 24 bytes of scale and translation, 16 of name and 4 per vertex: 52 for three vertices.
  const int frameSize = 40 + 4 * m.vertexCount;
  Bytes b;
  // INT64_MIN marks an unset override, so that negative counts such as -1 can be written into
  // damaged files.
  auto pick = [](int64_t over, int64_t v) { return over == INT64_MIN ? v : over; };
  b.Str("IDP2")
      .I32(8)
      .I32(m.skinWidth)
      .I32(m.skinHeight)
      .I32(m.frameSizeOverride >= 0 ? m.frameSizeOverride : frameSize)
      .I32(m.skins)
      .I32(pick(m.vertexCountOverride, m.vertexCount))
      .I32(pick(m.texCountOverride, int64_t(m.st.size())))
      .I32(pick(m.triCountOverride, int64_t(m.tris.size())))
      .I32(0)
      .I32(pick(m.frameCountOverride, int64_t(m.frames.size())));
  // These bring the header to 17 words, 68 bytes. As the offsets stay 0, the blocks below must
  // follow in exactly this order.
  for (int i = 0; i < 6; ++i) b.I32(0);  // offsets: not used by the reader
  b.Pad(size_t(64 * m.skins), 'k');
  for (auto [s, t] : m.st) b.I16(s).I16(t);
  for (const Md2Tri& t : m.tris) b.I16(t.v[0]).I16(t.v[1]).I16(t.v[2]).I16(t.t[0]).I16(t.t[1]).I16(t.t[2]);
  for (const Md2Frame& f : m.frames) {
    for (float x : f.scale) b.F32(x);
    for (float x : f.translate) b.F32(x);
    // The frame's name fills all 16 bytes and has no terminator.
    b.Pad(16, 'n');
    // Each vertex takes 4 bytes; the last one is always written as 0.
    for (auto v : f.verts) b.I8(v[0]).I8(v[1]).I8(v[2]).I8(0);
  }
  return b.s;
}

// --- KRS -------------------------------------------------------------------

struct KrsModel {
  int frames = 1;
  std::vector<std::array<float, 3>> positions;
  std::vector<int> indices;  // 3 per triangle
  std::vector<std::pair<float, float>> uv;
  // Written without a count of its own, so its length has to equal that of indices.
  std::vector<int> uvIndices;                               // parallel to indices
  std::vector<std::vector<std::pair<int, float>>> weights;  // per vertex
  // Should equal the size of tracks, as the header states this number and not the real one.
  int bones = 0;
  // per bone, per frame: x y z qx qy qz qw
  std::vector<std::vector<std::array<float, 7>>> tracks;
};

// Writes a header of six 32-bit words, then the arrays back to back. Only the weight rows carry
// their own counts; the other sizes follow from the header, so a description whose arrays disagree
// with it gives a file that is read out of step.
inline std::string KrsBytes(const KrsModel& m) {
  Bytes b;
  b.I32(m.frames)
      .I32(0)
      .I32(m.bones)
      .I32(int64_t(m.positions.size()))
      .I32(int64_t(m.indices.size() / 3))
      .I32(int64_t(m.uv.size()));
  for (auto p : m.positions) b.F32(p[0]).F32(p[1]).F32(p[2]);
  for (int i : m.indices) b.I32(i);
  for (auto [u, v] : m.uv) b.F32(u).F32(v);
  for (int i : m.uvIndices) b.I32(i);
  for (const auto& row : m.weights) {
    b.I32(int64_t(row.size()));
    for (auto [bone, w] : row) b.I32(bone).F32(w);
  }
  // Ordered by bone first, then by frame, 28 bytes for each entry.
  for (const auto& track : m.tracks)
    for (const auto& r : track)
      for (float x : r) b.F32(x);
  return b.s;
}

}  // namespace engine::test

namespace engine::test {

// --- 3DS chunk trees ---------------------------------------------------------

struct Chunk3ds {
  uint16_t id;
  // The chunk's own content, written ahead of its children.
  std::string data;
  std::vector<Chunk3ds> children;
  // A length to write instead of the real one (0: the real one).
  uint32_t lengthOverride = 0;
};

inline std::string ChunkBytes(const Chunk3ds& c) {
  std::string body = c.data;
  // Children are written in full first, because the parent's length has to include them.
  for (const Chunk3ds& child : c.children) body += ChunkBytes(child);
  Bytes b;
  // The length counts the 6 header bytes too, so an empty chunk says 6. An override alters only
  // this number; the body and the lengths of the enclosing chunks stay real.
  b.I16(c.id).I32(c.lengthOverride ? c.lengthOverride : 6 + body.size());
  return b.s + body;
}

// A triangle-mesh object: name, vertices, faces (with smoothing masks when
// given), material groups (name, face indices).
inline Chunk3ds Object3ds(const std::string& name, const std::vector<std::array<float, 3>>& vertices,
                          const std::vector<std::array<int, 3>>& faces, const std::vector<uint32_t>& smoothing = {},
                          const std::vector<std::pair<std::string, std::vector<int>>>& groups = {}) {
  Bytes points, faceData, smooth;
  points.I16(int(vertices.size()));
  for (auto v : vertices) points.F32(v[0]).F32(v[1]).F32(v[2]);
  faceData.I16(int(faces.size()));
  // Each face takes four words: its three corners and a fixed 7.
  for (auto f : faces) faceData.I16(f[0]).I16(f[1]).I16(f[2]).I16(7);
  // Groups and smoothing masks are children of the face chunk and follow the face data.
  Chunk3ds faceChunk{0x4120, faceData.s, {}};
  for (const auto& [material, list] : groups) {
    Bytes g;
    g.Zstr(material).I16(int(list.size()));
    for (int f : list) g.I16(f);
    faceChunk.children.push_back({0x4130, g.s, {}});
  }
  // One mask per face is expected; no count is written. With an empty list the chunk is left out
  // entirely.
  if (!smoothing.empty()) {
    for (uint32_t s : smoothing) smooth.I32(s);
    faceChunk.children.push_back({0x4150, smooth.s, {}});
  }
  Bytes n;
  n.Zstr(name);
  // The vertex list comes first inside 0x4100, and tests that damage it rely on reaching it as
  // children[0].children[0].
  return {0x4000, n.s, {{0x4100, "", {{0x4110, points.s, {}}, faceChunk}}}};
}

// A material entry: name, diffuse as bytes, specular as floats,
// shininess and strength as integer percentages, texture map name.
inline Chunk3ds Material3ds(const std::string& name, std::array<int, 3> diffuse, std::array<float, 3> specular,
                            int shininess, int strength, const std::string& map = "") {
  Bytes n, d, s, sh, st;
  n.Zstr(name);
  d.I8(diffuse[0]).I8(diffuse[1]).I8(diffuse[2]);
  s.F32(specular[0]).F32(specular[1]).F32(specular[2]);
  sh.I16(shininess);
  st.I16(strength);
  // The inner chunk tells the number format: 0x0011 holds colour bytes, 0x0010 colour floats and
  // 0x0030 a 16-bit percentage.
  Chunk3ds m{0xAFFF,
             "",
             {{0xA000, n.s, {}},
              {0xA020, "", {{0x0011, d.s, {}}}},
              {0xA030, "", {{0x0010, s.s, {}}}},
              {0xA040, "", {{0x0030, sh.s, {}}}},
              {0xA041, "", {{0x0030, st.s, {}}}}}};
  // Without a map name the material has no texture chunk at all.
  if (!map.empty()) {
    Bytes mn;
    mn.Zstr(map);
    m.children.push_back({0xA200, "", {{0xA300, mn.s, {}}}});
  }
  return m;
}

inline std::string File3ds(const std::vector<Chunk3ds>& data) {
  // The explicit length 4 keeps the zero bytes, at the first of which a plain literal would end.
  // All given chunks become children of 0x3D3D.
  return ChunkBytes({0x4D4D, "", {{0x0002, std::string("\3\0\0\0", 4), {}}, {0x3D3D, "", data}}});
}

// The cube from (-1, -1, -1) to (1, 1, 1), 8 vertices and 12 faces, counter-
// clockwise from outside.
inline std::vector<std::array<float, 3>> CubeVertices() {
  // Vertices 0 to 3 go round the side at z = -1, and each i + 4 lies straight above i.
  return {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}};
}
inline std::vector<std::array<int, 3>> CubeFaces() {
  // Two faces per side, in the order -z, +z, -y, +y, +x, -x. Face {0, 3, 2} has the edge product
  // (0, 0, -4), which points out of the side at z = -1.
  return {{0, 3, 2}, {0, 2, 1}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
          {2, 3, 7}, {2, 7, 6}, {1, 2, 6}, {1, 6, 5}, {0, 4, 7}, {0, 7, 3}};
}

}  // namespace engine::test

namespace engine::test {

// --- LWO2 forms --------------------------------------------------------------

inline std::string S0(const std::string& s) {
  // The terminator counts towards the even length: "B" takes 2 bytes, "uv" 4 and the empty name 2.
  std::string r = s + '\0';
  if (r.size() % 2) r += '\0';
  return r;
}
inline std::string LwoChunk(const std::string& id, const std::string& data, int64_t sizeOverride = -1) {
  Bytes b;
  // The size covers the data alone, without the 8-byte header or the pad byte. An override of 0 or
  // more replaces only the number.
  b.Str(id).BE32(uint32_t(sizeOverride >= 0 ? sizeOverride : int64_t(data.size()))).Str(data);
  if (data.size() % 2) b.I8(0);
  return b.s;
}
inline std::string LwoSub(const std::string& id, const std::string& data) {
  Bytes b;
  // Unlike a chunk, a sub-chunk has a two-byte size, so its data must stay below 65536 bytes.
  b.Str(id).BE16(int(data.size())).Str(data);
  if (data.size() % 2) b.I8(0);
  return b.s;
}
inline std::string LwoFloat(float f) { return Bytes().BEF(f).s; }
inline std::string LwoLayer(const std::string& name) {
  // Layer number, flags and a pivot of three floats, all zero, stand before the name.
  return LwoChunk("LAYR", Bytes().BE16(0).BE16(0).BEF(0).BEF(0).BEF(0).Str(S0(name)).s);
}
inline std::string LwoPoints(const std::vector<std::array<float, 3>>& points) {
  Bytes b;
  for (auto p : points) b.BEF(p[0]).BEF(p[1]).BEF(p[2]);
  return LwoChunk("PNTS", b.s);
}
// Polygons; flags go into the upper 6 bits of each count word.
inline std::string LwoPolygons(const std::vector<std::vector<int>>& polygons, int flags = 0,
                               const std::string& type = "FACE") {
  Bytes b;
  b.Str(type);
  for (const auto& p : polygons) {
    // The shift binds tighter than the or: 4 points with flags 1 give 4 + 1024 = 1028. A polygon
    // must stay below 1024 points, or its count runs into the flags.
    b.BE16(int(p.size()) | flags << 10);
    // Two-byte indices hold only below 0xFF00; LWO2 uses a four-byte form from there on.
    for (int i : p) b.BE16(i);
  }
  return LwoChunk("POLS", b.s);
}
inline std::string LwoTags(const std::vector<std::string>& tags) {
  std::string data;
  // A tag's position in this list is the number polygon tags refer to.
  for (const auto& t : tags) data += S0(t);
  return LwoChunk("TAGS", data);
}
inline std::string LwoPolygonTags(const std::vector<std::pair<int, int>>& pairs, const std::string& type = "SURF") {
  Bytes b;
  b.Str(type);
  for (auto [polygon, tag] : pairs) b.BE16(polygon).BE16(tag);
  return LwoChunk("PTAG", b.s);
}
inline std::string LwoUVMap(const std::vector<std::tuple<int, float, float>>& entries) {
  Bytes b;
  // The map has two values per point and is always named "uv", the name shown in error messages.
  b.Str("TXUV").BE16(2).Str(S0("uv"));
  for (auto [p, u, v] : entries) b.BE16(p).BEF(u).BEF(v);
  return LwoChunk("VMAP", b.s);
}
inline std::string LwoSurface(const std::string& name, const std::string& source, const std::string& subChunks) {
  // An empty source still writes its two zero bytes, so the sub-chunks start where the reader
  // expects them.
  return LwoChunk("SURF", S0(name) + S0(source) + subChunks);
}
inline std::string LwoFile(const std::string& chunks, const char* magic = "FORM", const char* type = "LWO2") {
  Bytes b;
  // The size counts the 4-byte type and the chunks, but not the magic or itself. Magic and type
  // need exactly four characters to keep this layout.
  b.Str(magic).BE32(uint32_t(4 + chunks.size())).Str(type).Str(chunks);
  return b.s;
}

}  // namespace engine::test
