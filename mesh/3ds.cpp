// 3DS reading: the chunk tree, the mesh and material records, and the model
// builder with smoothing-group normals.
#include "mesh/3ds.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "base/files/log.h"
#include "base/maths/scalar.h"
#include "mesh/basemesh.h"
#include "mesh/modelbytes_internal.h"
#include "render/materials/materiallibrary.h"
#include "render/materials/textureimage.h"

namespace engine {

namespace {

// The root is read at depth 0, so a chunk at depth 16 is still accepted and one at depth 17 is
// refused. The cap bounds the recursion in TChunkReader::Read whatever the input.
constexpr int kMaxDepth = 16;  // deeper trees are damaged files
const char* const kInvalidChunk =
    "An invalid Chunk structure was encountered while reading\rthe database. Usually caused by a corrupt database "
    "or file.";

enum : uint16_t {
  kM3DMagic = 0x4D4D,
  kCMagic = 0xC23D,
  kMLibMagic = 0x3DAA,
  kMData = 0x3D3D,
  kNamedObject = 0x4000,
  kObjHidden = 0x4010,
  kTriObject = 0x4100,
  kPointArray = 0x4110,
  kFaceArray = 0x4120,
  kMshMatGroup = 0x4130,
  kTexVerts = 0x4140,
  kSmoothGroup = 0x4150,
  kMatEntry = 0xAFFF,
  kMatName = 0xA000,
  kMatAmbient = 0xA010,
  kMatDiffuse = 0xA020,
  kMatSpecular = 0xA030,
  kMatShininess = 0xA040,
  kMatShinStrength = 0xA041,
  kMatTexMap = 0xA200,
  kMatMapName = 0xA300,
  kColorF = 0x0010,
  kColor24 = 0x0011,
  kLinColor24 = 0x0012,
  kIntPercentage = 0x0030,
  kFloatPercentage = 0x0031,
};

// A node of the chunk tree. It holds offsets into the file rather than data, so the contents are
// fetched later through TChunkReader::Bytes, while the loaded bytes are still alive.
struct TChunk {
  uint16_t ID = 0;
  size_t Data = 0, End = 0;  // data start (after the header) and end in the file
  std::vector<TChunk> Children;
  // Looks at direct children only, and the first with this ID wins. The pointer leads into
  // Children and holds only as long as the tree is left unchanged.
  const TChunk* Find(uint16_t id) const {
    for (const TChunk& c : Children)
      if (c.ID == id) return &c;
    return nullptr;
  }
};

// Tells Read which chunks have sub-chunks directly after their header. Listing a chunk that starts
// with data of its own would make Read take that data for chunk headers. Named objects and face
// arrays are such chunks, so Read handles them separately.
bool IsPlainContainer(uint16_t id) {
  switch (id) {
    case kM3DMagic:
    case kCMagic:
    case kMLibMagic:
    case kMData:
    case kTriObject:
    case kMatEntry:
    case kMatAmbient:
    case kMatDiffuse:
    case kMatSpecular:
    case kMatShininess:
    case kMatShinStrength:
    case 0xA042:
    case 0xA050:
    case 0xA052:
    case 0xA053:
    case 0xA084:  // percentages
    case kMatTexMap:
    case 0xA204:
    case 0xA210:
    case 0xA220:
    case 0xA230:
    case 0xA33A:
    case 0xA33C:
    case 0xA340:
    case 0xA342:
    case 0xA344:
    case 0xA346:
    case 0xA348:
    case 0xA34A:
    case 0xA34C:  // maps
      return true;
    default:
      return false;
  }
}

// The IDs allowed directly inside a material entry; readMaterial refuses the whole file over any
// other. kMatMapName is not among them because it is looked up one level deeper, inside the
// texture map chunk.
bool IsMaterialChunk(uint16_t id) {
  if (id >= 0x8000 && id <= 0x80FF) return true;
  if (id >= 0xA080 && id <= 0xA085) return true;
  if (id >= 0xA320 && id <= 0xA34C) return true;
  switch (id) {
    case 0xA000:
    case 0xA010:
    case 0xA020:
    case 0xA030:
    case 0xA040:
    case 0xA041:
    case 0xA042:
    case 0xA050:
    case 0xA052:
    case 0xA053:
    case 0xA087:
    case 0xA088:
    case 0xA08A:
    case 0xA08C:
    case 0xA08E:
    case 0xA100:
    case 0xA200:
    case 0xA204:
    case 0xA210:
    case 0xA220:
    case 0xA230:
    case 0xA252:
    case 0xA240:
    case 0xA250:
    case 0xA310:
      return true;
    default:
      return false;
  }
}

// A zero-terminated string of at most 255 characters at the cursor.
std::string ReadString(TModelBytes& in) {
  // The length test comes after the test for the terminator, so 255 characters followed by a zero
  // pass, and a 256th character fails.
  std::string s;
  while (true) {
    const char c = char(in.U8("a name"));
    if (c == 0) return s;
    if (s.size() == 255) in.Fail("a name longer than 255 characters");
    s += c;
  }
}

// Builds the chunk tree with offsets counted from the start of the loaded bytes. It keeps a
// reference to the cursor it is given, which must outlive the reader.
class TChunkReader {
 public:
  explicit TChunkReader(TModelBytes& bytes) : all_(bytes) {}
  // The chunk at pos, which must end by limit.
  TChunk Read(size_t pos, size_t limit, int depth) {
    if (depth > kMaxDepth) all_.Fail("chunks nested deeper than " + std::to_string(kMaxDepth));
    // The subtraction cannot wrap: the root starts at 0, and the loop below calls Read only with a
    // position before the parent's end.
    if (limit - pos < 6) all_.Fail("a chunk header reaches past its parent");
    // Here() less Pos() is the start of the data, so this cursor covers the six header bytes at
    // pos without using the position of all_.
    TModelBytes head(all_.FormatName(), all_.Here() - all_.Pos() + pos, 6);
    TChunk c;
    c.ID = head.U16("a chunk header");
    const uint32_t length = head.U32("a chunk header");
    // The length counts its own header, so less than 6 is malformed, and a length of 0 would keep
    // the child loop in place forever. Comparing with the room left avoids an overflowing sum: at
    // pos 100 with limit 150, a length of 50 passes and 51 fails.
    if (length < 6 || length > limit - pos)
      all_.Fail(Format2("chunk 0x%04X of %u bytes reaches past its parent", c.ID, length));
    c.Data = pos + 6, c.End = pos + length;
    // Starting at the end means no children. This stays so for every ID that none of the branches
    // below handles, and its data is left unparsed.
    size_t children = c.End;
    if (IsPlainContainer(c.ID)) {
      children = c.Data;
    } else if (c.ID == kNamedObject) {
      // A named object begins with its zero-terminated name, so its sub-chunks start after a
      // variable number of bytes.
      TModelBytes data = Bytes(c);
      ReadString(data);
      children = c.Data + data.Pos();
    } else if (c.ID == kFaceArray) {
      // The face records come before the sub-chunks: a 16-bit count, then 8 bytes per face for
      // three corners and a flags word. With 2 faces the children start 2 + 16 = 18 bytes into the
      // data.
      TModelBytes data = Bytes(c);
      const int32_t count = data.U16("faces");
      data.Skip(8 * int64_t(count), "faces");
      children = c.Data + data.Pos();
    }
    // Children lie back to back, each starting where the one before ended. Every accepted chunk is
    // at least 6 bytes long, so the loop advances, and a tail too short for a header is refused.
    for (size_t p = children; p < c.End;) {
      c.Children.push_back(Read(p, c.End, depth + 1));
      p = c.Children.back().End;
    }
    return c;
  }
  // A cursor over the chunk's data (up to its end).
  TModelBytes Bytes(const TChunk& c) const {
    return TModelBytes(all_.FormatName(), all_.Here() - all_.Pos() + c.Data, c.End - c.Data);
  }

 private:
  static std::string Format2(const char* f, unsigned id, unsigned length) {
    char buf[96];
    std::snprintf(buf, sizeof buf, f, id, length);
    return buf;
  }
  TModelBytes& all_;
};

// A missing colour chunk, or one without a known sub-chunk, gives black. Byte colours are scaled
// to 0 .. 1, so 51 becomes 0.2, while float colours are taken as they are.
TVec3f ReadColor(const TChunkReader& r, const TChunk* c) {
  TVec3f result{};
  if (!c) return result;
  // The later in this order wins.
  for (uint16_t id : {kColor24, kColorF, kLinColor24})
    if (const TChunk* sub = c->Find(id)) {
      TModelBytes d = r.Bytes(*sub);
      if (id == kColorF)
        result = d.Vec3("a colour");
      else
        for (int i = 0; i < 3; ++i) (&result.x)[i] = float(d.U8("a colour")) / 255.0f;
    }
  return result;
}

// The integer form is preferred and divided by 100, so 50 gives 0.5. The float form is returned
// unscaled. Without either the result is 0.
float ReadPercentage(const TChunkReader& r, const TChunk* c) {
  if (!c) return 0;
  if (const TChunk* sub = c->Find(kIntPercentage)) {
    TModelBytes d = r.Bytes(*sub);
    return float(int16_t(d.U16("a percentage"))) / 100.0f;
  }
  if (const TChunk* sub = c->Find(kFloatPercentage)) {
    TModelBytes d = r.Bytes(*sub);
    return d.F32("a percentage");
  }
  return 0;
}

}  // namespace

struct TFile3DS::TData {
  std::vector<TMesh3DS> meshes;
  std::vector<TMaterial3DS> materials;
};

TFile3DS::TFile3DS() : data_(std::make_unique<TData>()) {}
TFile3DS::~TFile3DS() = default;

void TFile3DS::LoadFromStream(TStream& stream) {
  // The former content goes before the first check, so a load that throws does not bring it back.
  data_ = std::make_unique<TData>();
  TModelBytes bytes("3DS", stream);
  // A file too short for a chunk header, or whose first chunk is none of
  // the three roots, is no 3DS file: refused rather than read as an empty
  // model.
  if (bytes.Size() < 6)
    throw E3DSError("3DS: " + std::to_string(bytes.Size()) + " bytes, too short for the root chunk");
  // Peeks through a cursor of its own, which leaves the position of bytes alone.
  TModelBytes peek("3DS", bytes.Here(), 2);
  const uint16_t rootID = peek.U16("the root chunk");
  if (rootID != kM3DMagic && rootID != kCMagic && rootID != kMLibMagic) {
    char id[8];
    std::snprintf(id, sizeof id, "0x%04X", unsigned(rootID));
    throw E3DSError(std::string("3DS: the first chunk ") + id + " is no 3DS, project or material library root");
  }
  TChunkReader reader(bytes);
  // The whole tree is built, and all its lengths checked, before any record is read. Bytes after
  // the root's end are not looked at.
  const TChunk root = reader.Read(0, bytes.Size(), 0);

  // Turns a material entry into a record. Parts that are absent keep their defaults, and of the
  // maps only the texture map's file name is kept.
  auto readMaterial = [&](const TChunk& entry) {
    for (const TChunk& c : entry.Children)
      if (!IsMaterialChunk(c.ID)) throw E3DSError(kInvalidChunk);
    TMaterial3DS m;
    if (const TChunk* name = entry.Find(kMatName)) {
      TModelBytes d = reader.Bytes(*name);
      m.Name = ReadString(d);
    }
    m.Ambient = ReadColor(reader, entry.Find(kMatAmbient));
    m.Diffuse = ReadColor(reader, entry.Find(kMatDiffuse));
    m.Specular = ReadColor(reader, entry.Find(kMatSpecular));
    m.Shininess = ReadPercentage(reader, entry.Find(kMatShininess));
    m.ShininessStrength = ReadPercentage(reader, entry.Find(kMatShinStrength));
    if (const TChunk* map = entry.Find(kMatTexMap))
      if (const TChunk* name = map->Find(kMatMapName)) {
        TModelBytes d = reader.Bytes(*name);
        m.TextureMapName = ReadString(d);
      }
    data_->materials.push_back(std::move(m));
  };

  // Builds one mesh record from a named object and its triangle chunk. The vertices must be read
  // before the faces, because each face corner is checked against their number.
  auto readMesh = [&](const TChunk& object, const TChunk& tri) {
    TMesh3DS m;
    TModelBytes name = reader.Bytes(object);
    m.Name = ReadString(name);
    m.Hidden = object.Find(kObjHidden) != nullptr;
    if (const TChunk* c = tri.Find(kPointArray)) {
      TModelBytes d = reader.Bytes(*c);
      // Each vertex takes 12 bytes, three 4-byte floats; the texture coordinates below take 8, two
      // floats each.
      const int32_t n = d.Count(d.U16("vertices"), 12, "vertices");
      m.Vertices.resize(size_t(n));
      for (TVec3f& v : m.Vertices) v = d.Vec3("vertices");
    }
    if (const TChunk* c = tri.Find(kTexVerts)) {
      TModelBytes d = reader.Bytes(*c);
      const int32_t n = d.Count(d.U16("texture coordinates"), 8, "texture coordinates");
      m.TexCoords.resize(size_t(n));
      for (TTexPoint& t : m.TexCoords) t.x = d.F32("texture coordinates"), t.y = d.F32("texture coordinates");
    }
    if (const TChunk* faces = tri.Find(kFaceArray)) {
      TModelBytes d = reader.Bytes(*faces);
      // Read has already stepped over this many 8-byte faces to find the sub-chunks of the same
      // chunk.
      const int32_t n = d.U16("faces");
      m.Faces.resize(size_t(n));
      for (auto& f : m.Faces) {
        for (uint16_t& v : f) {
          v = d.U16("faces");
          // The model builder indexes its vertex tables with these corners without testing them
          // again, so the check has to happen here. In a mesh without vertices any face fails.
          if (v >= m.Vertices.size())
            d.Fail("face corner " + std::to_string(v) + " outside " + std::to_string(m.Vertices.size()) +
                   " vertices of \"" + m.Name + "\"");
        }
        d.U16("faces");  // flags
      }
      for (const TChunk& c : faces->Children) {
        TModelBytes g = reader.Bytes(c);
        if (c.ID == kMshMatGroup) {
          TMaterialGroup3DS group;
          group.Name = ReadString(g);
          const int32_t count = g.Count(g.U16("a material group"), 2, "material group faces");
          group.Faces.resize(size_t(count));
          for (uint16_t& f : group.Faces) {
            f = g.U16("a material group");
            // Checked here because the builder uses the face number directly as an index into its
            // corner table.
            if (f >= m.Faces.size())
              g.Fail("material group \"" + group.Name + "\" lists face " + std::to_string(f) + " of " +
                     std::to_string(m.Faces.size()));
          }
          m.MaterialGroups.push_back(std::move(group));
        } else if (c.ID == kSmoothGroup) {
          // Takes no more masks than there are faces. A short chunk gives a short list: 32 bytes
          // for 10 faces yield 8 masks, and the builder treats faces 8 and 9 as having mask 0.
          m.SmoothingGroups.resize(std::min(g.Size() / 4, m.Faces.size()));
          for (uint32_t& s : m.SmoothingGroups) s = g.U32("smoothing groups");
        }
      }
    }
    data_->meshes.push_back(std::move(m));
  };

  // Material entries and named objects under the mesh data (or, for a
  // material library, at the root).
  auto walk = [&](const TChunk& parent) {
    // Only the direct children count. A named object without a triangle chunk is passed over.
    for (const TChunk& c : parent.Children) {
      if (c.ID == kMatEntry) readMaterial(c);
      if (c.ID == kNamedObject)
        if (const TChunk* tri = c.Find(kTriObject)) readMesh(c, *tri);
    }
  };
  walk(root);
  if (root.ID != kMLibMagic)
    for (const TChunk& c : root.Children)
      if (c.ID == kMData) walk(c);
}

int32_t TFile3DS::MeshCount() const { return int32_t(data_->meshes.size()); }
const TMesh3DS& TFile3DS::MeshByIndex(int32_t i) const { return data_->meshes.at(size_t(i)); }
int32_t TFile3DS::MaterialCount() const { return int32_t(data_->materials.size()); }

const TMaterial3DS* TFile3DS::MaterialByName(const std::string& name) const {
  for (const TMaterial3DS& m : data_->materials)
    if (SameText(m.Name, name)) return &m;
  return nullptr;
}

// ---------------------------------------------------------------------------
// The model builder

namespace {

// The material name a face group gets, adding the library material on the
// way.
std::string LookUpMaterial(TVectorFile& file, const TFile3DS& db, const std::string& name) {
  TKRTBaseMesh* owner = file.Owner();
  TKRTMaterialLibrary* library = owner ? owner->MaterialLibrary() : nullptr;
  // Without a library there is nowhere to put the material, and the face group keeps an empty
  // name.
  if (!library) return "";
  // A material already in the library is used as it stands and not overwritten. Groups sharing a
  // name therefore share the material that the first of them added.
  if (library->Materials().FindByName(name)) return name;
  TKRTLibMaterial* lib = library->Materials().AddItem();
  lib->SetName(name);
  const TMaterial3DS* record = db.MaterialByName(name);
  if (!record) return name;  // named by a group, defined nowhere: defaults
  TKRTFaceProperties& front = lib->Material().FrontProperties();
  const TVec3f& a = record->Ambient;
  const TVec3f& d = record->Diffuse;
  const TVec3f& s = record->Specular;
  front.Ambient.SetColor({a.x, a.y, a.z, 1});
  front.Diffuse.SetColor({d.x, d.y, d.z, 1});
  // The specular colour and its alpha are dimmed by the shininess: at 0.25, k is 0.75 and a
  // specular of (1, 0.5, 0) becomes (0.75, 0.375, 0, 0.75).
  const float k = 1 - record->Shininess;
  front.Specular.SetColor({s.x * k, s.y * k, s.z * k, k});
  // The strength runs the other way round: 0 gives 128, 0.25 gives 96 and 1 gives 0.
  front.SetShininess(int32_t(std::lround((1 - record->ShininessStrength) * 128)));
  const std::string& map = record->TextureMapName;
  // True for an empty name as well as for one of blanks and control characters. The cast keeps
  // characters above 127 from counting as negative, and so as blank.
  if (std::all_of(map.begin(), map.end(), [](char c) { return uint8_t(c) <= ' '; })) return name;
  LoadModelTexture(*owner, lib->Material(), file.ResourceName, record->TextureMapName);
  return name;
}

}  // namespace

// Hidden records and those with fewer than three vertices are skipped. The others keep the file's
// vertices at their original indices, and copies made for separate normals are appended after
// them.
void TKRT3DSVectorFile::ReadStream(TStream& stream) {
  TFile3DS db;
  db.LoadFromStream(stream);
  const bool invert = NormalsOrientation == TMeshNormalsOrientation::mnoInvert;
  for (int32_t i = 0; i < db.MeshCount(); ++i) {
    const TMesh3DS& rec = db.MeshByIndex(i);
    if (rec.Hidden || rec.Vertices.size() < 3) continue;
    auto* m = new TMeshObject(&Owner()->GetMeshObjects());
    m->Name = rec.Name;
    m->Mode = odmFaceGroups;
    for (const TVec3f& v : rec.Vertices) m->Vertices.AppendVector(v);
    m->Normals.SetCount(m->Vertices.Count());
    if (!rec.TexCoords.empty())
      for (size_t v = 0; v < rec.Vertices.size(); ++v) {
        // Vertices beyond the file's texture coordinates get (0, 0).
        const TTexPoint t = v < rec.TexCoords.size() ? rec.TexCoords[v] : TTexPoint{0, 0};
        m->TexCoords.AppendXYZ(t.x, t.y, 0);
      }

    // Normals, splitting vertices by smoothing group.
    std::vector<std::array<int32_t, 32>> table(rec.Vertices.size());
    // The table above gives, for a vertex and a smoothing group, the vertex that carries the
    // group's normal, or -1. Its rows start as zeros, which would be a valid index, so a row is
    // read only once used is set, and it is filled with -1 at that moment.
    std::vector<bool> used(rec.Vertices.size(), false);
    // The final vertex of each face corner. The face groups are built from this, not from the
    // file's faces, which know nothing of the copies.
    std::vector<std::array<int32_t, 3>> corners(rec.Faces.size());
    // Appends a copy of vertex d with normal n and returns its index. Vertices, normals, texture
    // coordinates (if there are any), table and used must all grow together, since one index
    // serves them all.
    auto duplicate = [&](int32_t d, const TVec3f& n) {
      // Copies first: appending may move the list the item lives in.
      const TVec3f position = m->Vertices[d];
      const int32_t copy = m->Vertices.AppendVector(position);
      m->Normals.AppendVector(n);
      if (m->TexCoords.Count() > 0) {
        const TVec3f tex = m->TexCoords[d];
        m->TexCoords.AppendVector(tex);
      }
      table.emplace_back();
      table.back().fill(-1);
      used.push_back(true);
      return copy;
    };
    for (size_t f = 0; f < rec.Faces.size(); ++f) {
      const auto& face = rec.Faces[f];
      const TVec3f v0 = m->Vertices[face[0]], v1 = m->Vertices[face[1]], v2 = m->Vertices[face[2]];
      const TVec3f e2{v2.x - v1.x, v2.y - v1.y, v2.z - v1.z}, e0{v0.x - v1.x, v0.y - v1.y, v0.z - v1.z};
      // Swapping the factors of the cross product turns the normal round. Corners (0,0,0),
      // (1,0,0), (0,1,0) give (0,0,1), or (0,0,-1) when inverted. The length is left as twice the
      // triangle's area, so larger faces weigh more in a shared normal.
      const TVec3f& p = invert ? e0 : e2;
      const TVec3f& q = invert ? e2 : e0;
      const TVec3f n{p.y * q.z - p.z * q.y, p.z * q.x - p.x * q.z, p.x * q.y - p.y * q.x};
      const uint32_t mask = f < rec.SmoothingGroups.size() ? rec.SmoothingGroups[f] : 0;
      // Only the lowest set bit counts: mask 6 puts the face in group 1. A mask of 0 leaves g at
      // -1, and the face shares its normal with no other.
      int g = -1;
      for (int b = 0; b < 32 && mask; ++b)
        if (mask & (1u << b)) {
          g = b;
          break;
        }
      // Say faces A, B and C meet at vertex 5, A in group 0, B and C in group 1. A claims vertex 5
      // itself, B gets a copy, perhaps 8, recorded in row 5 under group 1, and C finds 8 there and
      // adds its normal to it.
      for (int c = 0; c < 3; ++c) {
        const int32_t d = face[size_t(c)];
        int32_t& corner = corners[f][size_t(c)];
        if (!used[size_t(d)]) {
          m->Normals[d] = n;
          table[size_t(d)].fill(-1);
          if (g >= 0) table[size_t(d)][size_t(g)] = d;
          used[size_t(d)] = true;
          corner = d;
        } else if (g < 0) {
          // The copy is not entered in the table, so no later face can add to its normal.
          corner = duplicate(d, n);
        } else if (const int32_t mm = table[size_t(d)][size_t(g)]; mm < 0) {
          corner = duplicate(d, n);
          table[size_t(d)][size_t(g)] = corner;
          table[size_t(corner)][size_t(g)] = corner;
        } else {
          m->Normals.AddToItem(mm, n);
          corner = mm;
        }
      }
    }
    // This has to wait until every face has added its share, or the weights of the sums would be
    // lost.
    for (TVec3f& n : m->Normals) n = SafeNormalize(n);

    auto addFace = [&](TFGVertexIndexList& fg, size_t f) {
      for (int32_t c : corners[f]) fg.Add(c);
    };
    // With material groups, only the faces they list are added, one face group per material group.
    // Otherwise a single face group without a material name takes all faces.
    if (!rec.MaterialGroups.empty()) {
      for (const TMaterialGroup3DS& group : rec.MaterialGroups) {
        auto* fg = new TFGVertexIndexList(&m->FaceGroups);
        fg->Mode = fgTriangles;
        fg->MaterialName = LookUpMaterial(*this, db, group.Name);
        for (uint16_t f : group.Faces) addFace(*fg, f);
      }
    } else {
      auto* fg = new TFGVertexIndexList(&m->FaceGroups);
      fg->Mode = fgTriangles;
      for (size_t f = 0; f < rec.Faces.size(); ++f) addFace(*fg, f);
    }
  }
}

}  // namespace engine
