// LWO2 reading and the mesh builder.
#include "mesh/lwo.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>

#include "mesh/basemesh.h"
#include "mesh/modelbytes_internal.h"
#include "render/materials/materiallibrary.h"

namespace engine {

namespace {

// Parses big-endian LWO2 chunks into layers, tags and surfaces, then turns them into mesh objects
// and library materials. Chunks depend on order: vertex maps attach to the latest points and
// polygon tags to the latest polygons of the current layer. Surfaces are resolved by name once the
// whole stream is read, when polygon indices are also checked and corner normals computed. The
// mesh builder relies on those checks and indexes without repeating them. A surface lacking a
// setting takes it from its source surface, through a chain whose length is limited here.
constexpr int kMaxSourceSteps = 8;  // surfaces naming their source surface

// An S0 string: bytes up to the zero, read two at a time.
std::string ReadS0(TModelBytes& in) {
  // Reading in pairs consumes the padding too: "ab" is followed by two zeros and ends on the first
  // of them, while "abc" is followed by one zero and ends there. An empty name takes two bytes.
  std::string s;
  while (true) {
    const char a = char(in.U8("a name"));
    const char b = char(in.U8("a name"));
    if (a == 0) return s;
    s += a;
    if (b == 0) return s;
    s += b;
  }
}

// A VX index: two bytes, or four when the first is 0xFF.
int32_t ReadVX(TModelBytes& in) {
  // The bytes 01 02 give 258. The bytes FF 01 00 00 drop the FF marker and give 65536, so the long
  // form carries 24 bits.
  const uint16_t first = in.U16BE("an index");
  if ((first >> 8) != 0xFF) return first;
  return int32_t(((uint32_t(first) & 0xFF) << 16) | in.U16BE("an index"));
}

// Missing data and data shorter than a float give the fallback; bytes after the first four are
// ignored.
float FloatOf(const std::string* data, float fallback) {
  if (!data || data->size() < 4) return fallback;
  TModelBytes in("LWO", reinterpret_cast<const uint8_t*>(data->data()), data->size());
  return in.F32BE("a surface value");
}

void ReadPols(TModelBytes& in, TLWPols& pols) {
  pols.PolyType = in.Tag("a polygon type");
  while (!in.AtEnd()) {
    // Only the low ten bits are the point count, the upper six being flags: 0x0404 means 4 points.
    const int32_t count = in.U16BE("a polygon") & 0x3FF;
    auto polygon = std::vector<int32_t>(size_t(count));
    for (int32_t& p : polygon) p = ReadVX(in);
    pols.Polygons.push_back(std::move(polygon));
  }
}

void ReadVMap(TModelBytes& in, TLWVMap& map) {
  map.MapType = in.Tag("a vertex map");
  map.Dimension = in.U16BE("a vertex map");
  // The limit keeps a bad header from multiplying the values read for each point.
  if (map.Dimension > 16) in.Fail("vertex map of dimension " + std::to_string(map.Dimension));
  map.Name = ReadS0(in);
  while (!in.AtEnd()) {
    // Values stay in one flat list, so the values of entry e start at e * Dimension. The mesh
    // builder depends on this layout.
    map.Points.push_back(ReadVX(in));
    for (int32_t d = 0; d < map.Dimension; ++d) map.Values.push_back(in.F32BE("a vertex map"));
  }
}

void ReadPTag(TModelBytes& in, TLWPTag& tag) {
  tag.TagType = in.Tag("polygon tags");
  while (!in.AtEnd()) {
    const int32_t polygon = ReadVX(in);
    // The polygon number has a variable length and must be read first, in its own statement; the
    // tag number after it is always two bytes.
    tag.Pairs.emplace_back(polygon, in.U16BE("polygon tags"));
  }
}

void ReadSurf(TModelBytes& in, TLWSurf& surf) {
  surf.Name = ReadS0(in);
  surf.Source = ReadS0(in);
  while (!in.AtEnd()) {
    const std::string id = in.Tag("a surface");
    const uint16_t size = in.U16BE("a surface");
    TModelBytes data = in.Sub(size, "a surface setting");
    // Settings are kept as raw bytes with an explicit length, since binary values may contain
    // zeros. They are decoded only when a value is looked up.
    surf.SubChunks.emplace_back(id, std::string(reinterpret_cast<const char*>(data.Here()), size));
    // An odd-sized setting is followed by a pad byte that its size does not count; the last one
    // may lack it.
    if (size % 2 && !in.AtEnd()) in.Skip(1, "a surface");
  }
}

// Polygon normals, polygons per point, and corner normals smoothed within
// each polygon's own surface's angle.
void ComputeNormals(const TLWObjectFile& file, TLWLayr& layer) {
  if (layer.Pols.empty()) return;
  if (layer.Pnts.empty()) throw EInvalidVectorFile("LWO: layer \"" + layer.Name + "\" has polygons but no points");
  // Polygon indices refer to the first point chunk of the layer, and the mesh builder uses the
  // same one.
  TLWPnts& pnts = layer.Pnts[0];
  const int32_t points = int32_t(pnts.Points.size());
  pnts.PolygonsOfPoint.assign(size_t(points), {});
  for (TLWPols& pols : layer.Pols) {
    const int32_t polyCount = int32_t(pols.Polygons.size());
    pols.Normals.resize(size_t(polyCount));
    pols.CornerNormals.resize(size_t(polyCount));
    // A polygon without a surface tag, or whose tag names no known surface, stays at -1 and is
    // shaded flat.
    pols.Surface.assign(size_t(polyCount), -1);
    for (const TLWPTag& tag : pols.PTags) {
      for (auto [polygon, t] : tag.Pairs) {
        // Checked for every tag type, before the type is looked at.
        if (polygon < 0 || polygon >= polyCount)
          throw EInvalidVectorFile("LWO: polygon tag for polygon " + std::to_string(polygon) + " of " +
                                   std::to_string(polyCount));
        if (tag.TagType != "SURF") continue;
        if (t >= int32_t(file.Tags.size()))
          throw EInvalidVectorFile("LWO: surface tag " + std::to_string(t) + " of " + std::to_string(file.Tags.size()));
        // When several tags name the same polygon, the last one decides the surface used for
        // smoothing.
        pols.Surface[size_t(polygon)] = file.SurfaceIndex(file.Tags[size_t(t)]);
      }
    }
    for (int32_t i = 0; i < polyCount; ++i) {
      const auto& poly = pols.Polygons[size_t(i)];
      for (int32_t p : poly)
        if (p < 0 || p >= points)
          throw EInvalidVectorFile("LWO: polygon " + std::to_string(i) + " uses point " + std::to_string(p) + " of " +
                                   std::to_string(points));
      for (size_t k = 0; k < poly.size(); ++k) {
        auto& list = pnts.PolygonsOfPoint[size_t(poly[k])];
        // All corners of a polygon are handled together, so comparing with the last entry is
        // enough to list a polygon once even if it names a point twice.
        if (list.empty() || list.back() != i) list.push_back(i);
      }
      TVec3f n{};
      if (poly.size() >= 3) {
        const TVec3f &p0 = pnts.Points[size_t(poly[0])], &p1 = pnts.Points[size_t(poly[1])],
                     &p2 = pnts.Points[size_t(poly[2])];
        const TVec3f a{p1.x - p0.x, p1.y - p0.y, p1.z - p0.z}, b{p2.x - p0.x, p2.y - p0.y, p2.z - p0.z};
        // The cross product of the edges from the first corner, so the winding of the first three
        // points sets the direction.
        n = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
      } else if (!poly.empty()) {
        n = pnts.Points[size_t(poly[0])];
      }
      pols.Normals[size_t(i)] = SafeNormalize(n);
    }
  }
  // Polygons of one point may sit in different POLS chunks of the layer;
  // smoothing looks within the polygon's own chunk.
  //
  // A corner's normal depends only on its point, its polygon's normal and
  // the smoothing angle (the sum skips the polygon itself, and the other
  // polygons of the point with that same normal add the same vectors). It
  // is computed once per such triple: a point shared by many polygons of
  // one normal, or named by many corners, costs one pass over the point's
  // polygons, not one per corner.
  struct SmoothKey {
    int32_t point;
    // Floats are kept as bit patterns so that equality and hash agree. Zero and minus zero become
    // separate keys, which costs a repeated computation but does not change which polygons are
    // summed.
    uint32_t x, y, z, angle;
    bool operator==(const SmoothKey&) const = default;
  };
  struct SmoothHash {
    size_t operator()(const SmoothKey& k) const {
      uint64_t h = uint64_t(uint32_t(k.point)) * 0x9E3779B97F4A7C15ull;
      for (uint32_t v : {k.x, k.y, k.z, k.angle}) h = (h ^ v) * 0x100000001B3ull;
      // Folds the high bits into the low ones, which also keeps them in play where size_t has 32
      // bits.
      return size_t(h ^ (h >> 29));
    }
  };
  const auto bits = [](float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
  };
  // Looked up once per surface, as each lookup may walk a chain of source surfaces. A surface
  // without the setting gets 0, which means flat shading.
  std::vector<float> angles(file.Surfaces.size());
  for (size_t s = 0; s < angles.size(); ++s) angles[s] = FloatOf(file.FindSubChunkData(int32_t(s), "SMAN"), 0);
  for (TLWPols& pols : layer.Pols) {
    // The cache belongs to one polygon chunk, since the sums use that chunk's normals.
    std::unordered_map<SmoothKey, TVec3f, SmoothHash> smoothed;
    for (size_t i = 0; i < pols.Polygons.size(); ++i) {
      const TVec3f own = pols.Normals[i];
      const int32_t s = pols.Surface[i];
      const float angle = s >= 0 ? angles[size_t(s)] : 0;
      auto& corners = pols.CornerNormals[i];
      corners.reserve(pols.Polygons[i].size());
      for (int32_t p : pols.Polygons[i]) {
        if (angle <= 0) {
          corners.push_back(SafeNormalize(own));
          continue;
        }
        const SmoothKey key{p, bits(own.x), bits(own.y), bits(own.z), bits(angle)};
        // Inserts an empty entry when the key is new, so one lookup serves both the test and the
        // store.
        auto [at, added] = smoothed.try_emplace(key);
        if (added) {
          TVec3f n = own;
          for (int32_t j : pnts.PolygonsOfPoint[size_t(p)]) {
            // The point's list is filled from all polygon chunks of the layer, so a number can
            // exceed this chunk's count and must be tested before indexing.
            if (size_t(j) == i || size_t(j) >= pols.Normals.size()) continue;
            const TVec3f& o = pols.Normals[size_t(j)];
            // Rounding can push the dot product of two unit vectors slightly past 1; without the
            // clamp acos would return NaN and the comparison would drop a parallel neighbour.
            const double dot =
                std::max(-1.0, std::min(1.0, double(own.x) * o.x + double(own.y) * o.y + double(own.z) * o.z));
            // The angle is in radians. With a limit of 1.5, a neighbour at a right angle (about
            // 1.571) is left out, while one at 45 degrees (about 0.785) is added.
            if (std::acos(dot) <= angle) n = {n.x + o.x, n.y + o.y, n.z + o.z};
          }
          at->second = SafeNormalize(n);
        }
        corners.push_back(at->second);
      }
    }
  }
}

}  // namespace

// Compares names exactly and returns the first match, so a later surface of the same name is not
// reached. Gives -1 when there is none.
int32_t TLWObjectFile::SurfaceIndex(const std::string& name) const {
  for (size_t i = 0; i < Surfaces.size(); ++i)
    if (Surfaces[i].Name == name) return int32_t(i);
  return -1;
}

const std::string* TLWObjectFile::FindSubChunkData(int32_t s, const std::string& id) const {
  // The surface itself is the first step, so at most seven sources follow. The limit also ends
  // chains that loop, such as two surfaces naming each other; an unknown source gives -1 and ends
  // the loop as well.
  for (int step = 0; step < kMaxSourceSteps && s >= 0; ++step) {
    const TLWSurf& surf = Surfaces[size_t(s)];
    for (const auto& [sid, data] : surf.SubChunks)
      if (sid == id) return &data;
    if (surf.Source.empty()) return nullptr;
    s = SurfaceIndex(surf.Source);
  }
  return nullptr;
}

void TLWObjectFile::LoadFromStream(TStream& stream) {
  Layers.clear(), Surfaces.clear(), Tags.clear();
  TModelBytes in("LWO", stream);
  // The length is tested first, so a stream too short for a tag gets this message rather than a
  // read error.
  if (in.Left() < 4 || UpperCase(in.Tag("the form")) != "FORM")
    throw EInvalidVectorFile("Invalid magic number. Not a valid Lightwave Object");
  // The form's size is read only to move past it; the loop below runs to the end of the stream.
  in.U32BE("the form");
  if (in.Left() < 4 || in.Tag("the form") != "LWO2")
    throw EInvalidVectorFile("Only Version 6.0+ version objects are supported.");
  // These point into the layer being filled and are refreshed after each push_back, which may move
  // the elements.
  TLWPols* lastPols = nullptr;
  TLWPnts* lastPnts = nullptr;
  while (!in.AtEnd()) {
    const std::string id = in.Tag("a chunk header");
    const uint32_t size = in.U32BE("a chunk header");
    if (size > in.Left()) in.Fail("chunk " + id + " of " + std::to_string(size) + " bytes reaches past the file");
    // Each chunk is parsed within its own window, so unknown chunks and unread remainders are
    // skipped without further work.
    TModelBytes data = in.Sub(size, "a chunk");
    if (size % 2 && !in.AtEnd()) in.Skip(1, "a chunk");
    if (id == "LAYR") {
      TLWLayr layer;
      layer.Number = data.U16BE("a layer");
      data.U16BE("a layer");     // flags
      data.Skip(12, "a layer");  // pivot
      layer.Name = ReadS0(data);
      Layers.push_back(std::move(layer));
      // Maps and tags that come before the new layer's own points or polygons must not attach to
      // the previous layer.
      lastPols = nullptr, lastPnts = nullptr;
    } else if (id == "PNTS" || id == "POLS") {
      if (Layers.empty()) in.Fail(id + " outside a layer");
      if (id == "PNTS") {
        TLWPnts pnts;
        const int32_t n = data.Count(data.Left() / 12, 12, "points");
        pnts.Points.resize(size_t(n));
        for (TVec3f& p : pnts.Points)
          p.x = data.F32BE("points"), p.y = data.F32BE("points"), p.z = data.F32BE("points");
        Layers.back().Pnts.push_back(std::move(pnts));
        lastPnts = &Layers.back().Pnts.back();
      } else {
        TLWPols pols;
        ReadPols(data, pols);
        Layers.back().Pols.push_back(std::move(pols));
        lastPols = &Layers.back().Pols.back();
      }
    } else if (id == "VMAP") {
      // Vertex maps before any points have nothing to map.
      if (lastPnts) {
        TLWVMap map;
        ReadVMap(data, map);
        lastPnts->VMaps.push_back(std::move(map));
      }
    } else if (id == "PTAG") {
      if (lastPols) {
        TLWPTag tag;
        ReadPTag(data, tag);
        lastPols->PTags.push_back(std::move(tag));
      }
    } else if (id == "TAGS") {
      while (!data.AtEnd()) Tags.push_back(ReadS0(data));
    } else if (id == "SURF") {
      TLWSurf surf;
      ReadSurf(data, surf);
      Surfaces.push_back(std::move(surf));
    }
  }
  // Must wait until all chunks are read, because surfaces and tags may come after the polygons
  // that use them.
  for (TLWLayr& layer : Layers) ComputeNormals(*this, layer);
}

// ---------------------------------------------------------------------------
// The mesh builder

namespace {

void MakeMaterial(const TLWObjectFile& file, int32_t s, TKRTMaterialLibrary& library) {
  const std::string& name = file.Surfaces[size_t(s)].Name;
  // A material already in the library under this name is kept unchanged.
  if (library.Materials().FindByName(name)) return;
  TKRTLibMaterial* lib = library.Materials().AddItem();
  lib->SetName(name);
  auto value = [&](const char* id) { return FloatOf(file.FindSubChunkData(s, id), 0); };
  TVec3f color{0, 1, 2};
  if (const std::string* c = file.FindSubChunkData(s, "COLR"); c && c->size() >= 12) {
    TModelBytes in("LWO", reinterpret_cast<const uint8_t*>(c->data()), c->size());
    color.x = in.F32BE("a colour"), color.y = in.F32BE("a colour"), color.z = in.F32BE("a colour");
  }
  const float tran = value("TRAN");
  TKRTMaterial& material = lib->Material();
  if (tran != 0) material.SetBlendingMode(bmTransparency);
  TKRTFaceProperties& front = material.FrontProperties();
  auto scaled = [&](float k, float w) { return TVector4f{color.x * k, color.y * k, color.z * k, w}; };
  front.Ambient.SetColor({0, 0, 0, 1});
  // The stored value is transparency: alpha is its complement.
  front.Diffuse.SetColor(scaled(value("DIFF"), 1 - tran));
  front.Emission.SetColor(scaled(value("LUMI"), 1));
  front.Specular.SetColor(scaled(value("SPEC"), 1));
  // Maps glossiness to an exponent of 2: 0 gives 1, 0.5 gives 11 and 1 gives 128.
  front.SetShininess(int32_t(std::lround(std::pow(2.0, 7.0 * value("GLOS")))));
  if (const std::string* side = file.FindSubChunkData(s, "SIDE"); side && side->size() >= 2) {
    TModelBytes in("LWO", reinterpret_cast<const uint8_t*>(side->data()), side->size());
    // Bit 2 asks for a visible back side. The copy comes last so that it takes the finished front
    // properties.
    if (in.U16BE("sides") & 2) material.BackProperties().Assign(&front);
  }
}

}  // namespace

void TKRTLWOVectorFile::ReadStream(TStream& stream) {
  TLWObjectFile file;
  file.LoadFromStream(stream);
  // Without a library the materials are skipped, but the face groups below still get their
  // material names.
  if (TKRTMaterialLibrary* library = Owner()->MaterialLibrary())
    for (int32_t s = 0; s < int32_t(file.Surfaces.size()); ++s) MakeMaterial(file, s, *library);
  for (const TLWLayr& layer : file.Layers) {
    if (layer.Pnts.empty()) throw EInvalidVectorFile("LWO: layer \"" + layer.Name + "\" has no points");
    auto* m = new TMeshObject(&Owner()->GetMeshObjects());
    m->Name = layer.Name;
    m->Mode = odmFaceGroups;
    const TLWPnts& pnts = layer.Pnts[0];
    const int32_t points = int32_t(pnts.Points.size());
    for (const TVec3f& p : pnts.Points) m->Vertices.AppendVector(p);
    // One texture coordinate per point, so a point index also serves as a texture coordinate
    // index.
    m->TexCoords.SetCount(points);
    for (const TLWVMap& map : pnts.VMaps) {
      // Only texture maps with at least two values per point are used; where several maps name a
      // point, the last one wins.
      if (map.MapType != "TXUV" || map.Dimension < 2) continue;
      for (size_t e = 0; e < map.Points.size(); ++e) {
        const int32_t p = map.Points[e];
        if (p < 0 || p >= points)
          throw EInvalidVectorFile("LWO: texture map \"" + map.Name + "\" names point " + std::to_string(p) + " of " +
                                   std::to_string(points));
        m->TexCoords[p] = {map.Values[e * size_t(map.Dimension)], map.Values[e * size_t(map.Dimension) + 1], 0};
      }
    }
    for (const TLWPols& pols : layer.Pols) {
      if (pols.PolyType != "FACE") continue;
      for (const TLWPTag& tag : pols.PTags) {
        if (tag.TagType != "SURF") continue;
        // Tag numbers in order of first appearance; each becomes one face group.
        std::vector<int32_t> distinct;
        for (auto [polygon, t] : tag.Pairs)
          if (std::find(distinct.begin(), distinct.end(), t) == distinct.end()) distinct.push_back(t);
        for (int32_t t : distinct) {
          TFGVertexNormalTexIndexList* fg = nullptr;
          for (auto [polygon, pt] : tag.Pairs) {
            if (pt != t) continue;
            if (!fg) {
              fg = new TFGVertexNormalTexIndexList(&m->FaceGroups);
              fg->Mode = fgTriangles;
              // This index was checked while loading, as were the polygon numbers and their
              // points. A tag without a surface lends its own text as the material name.
              const int32_t s = file.SurfaceIndex(file.Tags[size_t(t)]);
              fg->MaterialName = s >= 0 ? file.Surfaces[size_t(s)].Name : file.Tags[size_t(t)];
            }
            const auto& poly = pols.Polygons[size_t(polygon)];
            const auto& normals = pols.CornerNormals[size_t(polygon)];
            auto corner = [&](int k) {
              // Each corner gets its own normal entry, as corners at one point may have different
              // normals.
              const int32_t normal = m->Normals.AppendVector(normals[size_t(k)]);
              fg->Add(poly[size_t(k)], normal, poly[size_t(k)]);
            };
            switch (poly.size()) {
              case 2:
                // A two-point polygon becomes a triangle without area, because the group holds
                // only triangles.
                corner(0), corner(1), corner(0);
                break;
              case 3:
                corner(0), corner(1), corner(2);
                break;
              case 4:
                // A quad is split along the diagonal from corner 0 to corner 2, and both halves
                // keep its winding.
                corner(0), corner(1), corner(2), corner(0), corner(2), corner(3);
                break;
              default:
                break;
            }
          }
        }
      }
    }
  }
}

}  // namespace engine
