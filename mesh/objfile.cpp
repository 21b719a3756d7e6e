// OBJ reading and writing, OBJ face groups, MTL files.
//
// Sections:
//   TOBJFGVertexNormalTexIndexList
//   TKRTMTLFile
//   reading: lines and tokens, groups, materials, normals
//   writing
#include "mesh/objfile.h"

#include <charconv>
#include <cmath>
#include <string_view>
#include <unordered_map>

#include "base/files/fileio.h"
#include "base/files/log.h"
#include "base/files/texthelpers.h"
#include "mesh/basemesh.h"
#include "mesh/modelbytes_internal.h"
#include "render/context/opengl.h"
#include "render/images/texcoord_mapping.h"
#include "render/materials/materiallibrary.h"
#include "render/materials/textureimage.h"

namespace engine {

namespace {

// Registration runs while the program's static objects are initialised; the comma expression only
// gives the constant a value to hold.
[[maybe_unused]] const bool registeredObjfile = (RegisterPersistentClass<TOBJFGVertexNormalTexIndexList>(), true);

// Corners without a normal or texture coordinate hold -1, which comes out as null here, like an
// index past the end.
const TVec3f* ItemOrNull(const TAffineVectorList& list, int32_t i) {
  return i >= 0 && i < list.Count() ? &list[i] : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// TOBJFGVertexNormalTexIndexList

void TOBJFGVertexNormalTexIndexList::SetGroupMode(TOBJGroupMode mode) {
  // Setting the mode again keeps the polygons already collected. The exception is polygon mode
  // without a count list, which goes on to create one. A real change of mode drops the old counts
  // but leaves the corner index lists alone.
  if (mode == groupMode_ && (mode == ogmTriangleStrip || polygons_)) return;
  groupMode_ = mode;
  if (mode == ogmPolygons)
    polygons_ = std::make_unique<TIntegerList>();
  else
    polygons_.reset();
  cornersFor_ = -1;
}

// The three index lists grow together, one entry per corner. The counter holds the corners added
// since the last EndPolygon and becomes that polygon's size.
void TOBJFGVertexNormalTexIndexList::AddCorner(int32_t vertex, int32_t normal, int32_t texCoord) {
  Add(vertex, normal, texCoord);
  ++cornerCounter_;
  cornersFor_ = -1;
}

// Closes the polygon made of the corners added since the previous call. In a strip group no count
// is kept and only the counter restarts.
void TOBJFGVertexNormalTexIndexList::EndPolygon() {
  if (polygons_) polygons_->AppendValue(cornerCounter_);
  cornerCounter_ = 0;
  cornersFor_ = -1;
}

// Gives the triangles as positions in the index lists, three per triangle, not as vertex indices,
// so one position finds the vertex, normal and texture coordinate of a corner. The result is
// cached: methods here that change corners or polygons set cornersFor_ to -1 to force a rebuild.
// The returned reference is to that shared cache, and a later rebuild overwrites its contents.
const std::vector<int32_t>& TOBJFGVertexNormalTexIndexList::TriangleCorners() const {
  const int32_t n = VertexIndexList.Count();
  const int32_t key = n ^ (polygons_ ? polygons_->Count() << 20 : 0);
  if (cornersFor_ == key) return corners_;
  corners_.clear();
  if (polygons_) {
    int32_t start = 0;
    for (int32_t count : *polygons_) {
      // A negative count, or one running past the corners present, ends the walk; the polygons
      // before it keep their triangles.
      if (count < 0 || start + count > n) break;
      // Each polygon becomes a fan around its first corner. Four corners starting at position 3
      // give (3, 4, 5) and (3, 5, 6); fewer than three corners give nothing.
      for (int32_t k = 2; k < count; ++k) corners_.insert(corners_.end(), {start, start + k - 1, start + k});
      start += count;
    }
  } else {
    // Odd steps are reversed to keep the winding: four corners give (0, 1, 2) and (3, 2, 1).
    for (int32_t k = 0; k + 2 < n; ++k)
      if (k % 2 == 0)
        corners_.insert(corners_.end(), {k, k + 1, k + 2});
      else
        corners_.insert(corners_.end(), {k + 2, k + 1, k});
  }
  cornersFor_ = key;
  return corners_;
}

// Corners are stored in threes, so the division is exact: polygons of 4 and 3 corners count as 2 +
// 1 = 3 triangles.
int32_t TOBJFGVertexNormalTexIndexList::GetTriangleCount() const { return int32_t(TriangleCorners().size() / 3); }

// Draws from the index lists directly instead of the triangle cache, so a polygon reaches OpenGL
// whole. Vertex indices and polygon counts are used as they stand and must already agree with the
// mesh, which is what Validate is for.
void TOBJFGVertexNormalTexIndexList::Draw(TRenderContextInfo&) {
  TMeshObject* m = MeshObject();
  if (!m || VertexIndexList.Count() == 0) return;
  const bool tex = TexCoordIndexList.Count() > 0;
  auto corner = [&](int32_t k) {
    // OpenGL attaches the current normal and texture coordinate to a vertex when glVertex is
    // called, so both must come first. A corner without a normal takes whichever normal was set
    // last.
    if (const TVec3f* n = NormalAt(k)) glNormal3fv(&n->x);
    if (tex)
      if (const TVec3f* t = ItemOrNull(m->TexCoords, TexCoordIndexList[k])) MappedTexCoord2fv(&t->x);
    glVertex3fv(&m->Vertices[VertexIndexList[k]].x);
  };
  if (polygons_) {
    int32_t start = 0;
    for (int32_t count : *polygons_) {
      glBegin(GL_POLYGON);
      for (int32_t k = start; k < start + count; ++k) corner(k);
      glEnd();
      start += count;
    }
  } else {
    glBegin(GL_TRIANGLE_STRIP);
    for (int32_t k = 0; k < VertexIndexList.Count(); ++k) corner(k);
    glEnd();
  }
  // Each normal shows as a line from its vertex, 0.1 times the normal's length.
  if (ShowNormals) {
    glBegin(GL_LINES);
    for (int32_t k = 0; k < VertexIndexList.Count(); ++k)
      if (const TVec3f* n = NormalAt(k)) {
        const TVec3f& v = m->Vertices[VertexIndexList[k]];
        glVertex3fv(&v.x);
        glVertex3f(v.x + n->x * 0.1f, v.y + n->y * 0.1f, v.z + n->z * 0.1f);
      }
    glEnd();
  }
}

void TOBJFGVertexNormalTexIndexList::AppendCornerPositions(std::vector<int32_t>& out) const {
  const auto& corners = TriangleCorners();
  out.insert(out.end(), corners.begin(), corners.end());
}

// Triangle t takes entries 3t to 3t + 2 of the corner list, so t = 2 uses entries 6, 7 and 8. All
// three pointers stay null without a mesh or for a t out of range, and a single one is null if its
// vertex index is. The pointers lead to the mesh's own vertices, so a write through them moves
// every corner that shares the vertex.
void TOBJFGVertexNormalTexIndexList::GetTriangleVertexRefs(int32_t t, TVec3f*& a, TVec3f*& b, TVec3f*& c) {
  a = b = c = nullptr;
  const auto& corners = TriangleCorners();
  TMeshObject* m = MeshObject();
  if (!m || t < 0 || size_t(3 * t + 2) >= corners.size()) return;
  TVec3f** out[3] = {&a, &b, &c};
  for (int i = 0; i < 3; ++i)
    *out[i] = const_cast<TVec3f*>(ItemOrNull(m->Vertices, VertexIndexList[corners[size_t(3 * t + i)]]));
}

// Works like GetTriangleVertexRefs, with texture coordinates found by corner position.
void TOBJFGVertexNormalTexIndexList::GetTriangleTexCoordRefs(int32_t t, TVec3f*& a, TVec3f*& b, TVec3f*& c) {
  a = b = c = nullptr;
  const auto& corners = TriangleCorners();
  if (t < 0 || size_t(3 * t + 2) >= corners.size()) return;
  TVec3f** out[3] = {&a, &b, &c};
  for (int i = 0; i < 3; ++i) *out[i] = const_cast<TVec3f*>(TexCoordAt(corners[size_t(3 * t + i)]));
}

// The same lookup for normals; Draw also expects that NormalAt can give null for a corner.
void TOBJFGVertexNormalTexIndexList::GetTriangleNormalRefs(int32_t t, TVec3f*& a, TVec3f*& b, TVec3f*& c) {
  a = b = c = nullptr;
  const auto& corners = TriangleCorners();
  if (t < 0 || size_t(3 * t + 2) >= corners.size()) return;
  TVec3f** out[3] = {&a, &b, &c};
  for (int i = 0; i < 3; ++i) *out[i] = const_cast<TVec3f*>(NormalAt(corners[size_t(3 * t + i)]));
}

// Adds to the inherited checks the rules that drawing, normal completion and writing rely on: the
// normal and texture index lists are empty or hold one entry per corner, -1 stands for no entry,
// and the polygon counts add up to exactly the corner count.
void TOBJFGVertexNormalTexIndexList::Validate(const TMeshObject& m) const {
  TFGVertexIndexList::Validate(m);
  const int32_t n = VertexIndexList.Count();
  auto check = [&](const TIntegerList& list, int32_t limit, const char* what) {
    if (list.Count() != 0 && list.Count() != n)
      throw EInvalidVectorFile(std::string(what) + " index list holds " + std::to_string(list.Count()) +
                               " entries for " + std::to_string(n) + " corners");
    for (int32_t k = 0; k < list.Count(); ++k)
      if (list[k] < -1 || list[k] >= limit)
        throw EInvalidVectorFile(std::string(what) + " index " + std::to_string(list[k]) + " at " + std::to_string(k) +
                                 " outside " + std::to_string(limit) + " entries");
  };
  check(NormalIndexList, m.Normals.Count(), "normal");
  check(TexCoordIndexList, m.TexCoords.Count(), "texture");
  if (polygons_) {
    // The sum is 64 bits wide so that large counts cannot wrap round to a matching total.
    int64_t sum = 0;
    for (int32_t count : *polygons_) {
      if (count < 0) throw EInvalidVectorFile("negative polygon corner count");
      sum += count;
    }
    // Loops over the polygons advance start by each count without comparing it with the corner
    // count, so a larger total would take them past the index lists.
    if (sum != n)
      throw EInvalidVectorFile("polygons of " + std::to_string(sum) + " corners in a group of " + std::to_string(n));
  }
}

// The order is inherited data, version, name, mode, then the polygon counts if the group has them.
// RestoreFromReader must read in the same order.
void TOBJFGVertexNormalTexIndexList::StoreToWriter(TVirtualWriter& writer) const {
  TFGVertexNormalTexIndexList::StoreToWriter(writer);
  writer.WriteIntValue(0);
  writer.WriteStrValue(Name);
  writer.WriteIntValue(groupMode_);
  if (polygons_) polygons_->StoreToWriter(writer);
}

void TOBJFGVertexNormalTexIndexList::RestoreFromReader(TVirtualReader& reader) {
  TFGVertexNormalTexIndexList::RestoreFromReader(reader);
  const int32_t version = reader.ReadIntValue();
  if (version != 0) RaiseUnknownArchiveVersion(version);
  Name = reader.ReadStrValue();
  const int32_t mode = reader.ReadIntValue();
  // The number is checked before the cast, so groupMode_ can only hold one of the two known modes.
  if (mode != ogmPolygons && mode != ogmTriangleStrip)
    throw EFilerException("TOBJFGVertexNormalTexIndexList: unknown group mode " + std::to_string(mode));
  groupMode_ = TOBJGroupMode(mode);
  polygons_.reset();
  if (groupMode_ == ogmPolygons) {
    polygons_ = std::make_unique<TIntegerList>();
    polygons_->RestoreFromReader(reader);
  }
  // The inherited restore replaced the corners without going through AddCorner, so the cache has
  // to be dropped here.
  cornersFor_ = -1;
}

// ---------------------------------------------------------------------------
// TKRTMTLFile

namespace {

std::string Trim(std::string_view s) {
  // Everything up to and including the blank counts as space, control characters too. The cast to
  // uint8_t keeps bytes from 0x80 up from comparing as negative and being cut off.
  size_t a = 0, b = s.size();
  while (a < b && uint8_t(s[a]) <= ' ') ++a;
  while (b > a && uint8_t(s[b - 1]) <= ' ') --b;
  return std::string(s.substr(a, b - a));
}

bool StartsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// A whole token as an integer, else fallback.
int32_t IntOr(std::string_view text, int32_t fallback) {
  int32_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // from_chars stops at the first character it cannot use, so comparing end rejects "12abc". Empty
  // text and numbers too large for 32 bits also give the fallback.
  return ec == std::errc() && end == text.data() + text.size() && !text.empty() ? v : fallback;
}

}  // namespace

// Must run before properties are looked up: it drops empty, '#' and '$' lines and upper-cases the
// rest, and the lookups compare with upper-case keys. Property values therefore come back in upper
// case as well.
void TKRTMTLFile::Prepare() {
  // Going backwards keeps the indices still to be visited unchanged when a line is deleted.
  for (int i = Count() - 1; i >= 0; --i) {
    std::string line = UpperCase(Trim(Strings(i)));
    if (line.empty() || line[0] == '#' || line[0] == '$') {
      Delete(i);
      continue;
    }
    // The first tab becomes a blank because property keys are matched with a blank after them.
    if (size_t tab = line.find('\t'); tab != std::string::npos) line[tab] = ' ';
    SetString(i, line);
  }
}

// Finds the material's NEWMTL line, then searches only as far as the next one, so a property of a
// later material is never returned. The first match wins. A missing material and a missing
// property both give "".
std::string TKRTMTLFile::MaterialStringProperty(const std::string& material, const std::string& property) const {
  const std::string entry = "NEWMTL " + UpperCase(material);
  int i = 0;
  while (i < Count() && !SameText(Strings(i), entry)) ++i;
  if (i >= Count()) return "";
  // The added blank makes the key match a whole word: "D " does not match a line starting with
  // "DIFFUSE".
  const std::string key = UpperCase(property) + " ";
  for (++i; i < Count() && !StartsWith(Strings(i), "NEWMTL "); ++i)
    if (StartsWith(Strings(i), key)) return Strings(i).substr(key.size());
  return "";
}

TVector4f TKRTMTLFile::MaterialVectorProperty(const std::string& material, const std::string& property,
                                              const TVector4f& defaultValue) const {
  const std::string text = MaterialStringProperty(material, property);
  std::vector<std::string> items;
  std::string item;
  // The extra blank at the end pushes out the last item, which would otherwise stay in item.
  for (char c : text + " ") {
    if (c == ' ' || c == ',' || c == '\t') {
      if (!item.empty()) items.push_back(item);
      item.clear();
    } else {
      item += c;
    }
  }
  if (items.empty()) return defaultValue;
  TVector4f v{0, 0, 0, 0};
  // Missing components stay 0 and items after the fourth are ignored, so "0.5, 0.25" gives (0.5,
  // 0.25, 0, 0). An item that is not a number counts as 0. The default applies only when there are
  // no items at all.
  for (size_t i = 0; i < items.size() && i < 4; ++i) v[int(i)] = float(TextToFloatDef(items[i], 0));
  return v;
}

// ---------------------------------------------------------------------------
// Reading

namespace {

// Reads a whole OBJ stream into one new mesh object. Read takes a line at a time and dispatches on
// its first word; current_ and material_ carry the state from g, usemtl and t lines to the corner
// lines that follow. Sorting, validation and missing normals wait until the last line has been
// read.
class TOBJReader {
 public:
  TOBJReader(TKRTOBJVectorFile& file, TStream& stream) : file_(file), stream_(stream) {}
  void Read();

 private:
  [[noreturn]] void Fail(const std::string& message) const { throw EGLOBJFileError(message, line_); }
  bool ReadLine(std::string& out);
  // The text before the first sep; the rest after it, leading blanks
  // removed, stays in line. Views step forward without copying, so a long
  // line is read in one pass.
  static std::string_view NextToken(std::string_view& line, char sep);
  float NextNumber(std::string_view& line);
  void MakeCurrentGroup(const std::string& name, const std::string& material);
  TOBJFGVertexNormalTexIndexList* FindGroup(const std::string& name) const;
  TOBJFGVertexNormalTexIndexList* NewGroup(const std::string& name, const std::string& material, TOBJGroupMode mode);
  void AddCorners(std::string_view line);
  void ReadPolygon(std::string_view line);
  std::string GetMaterial(const std::string& name);
  void LoadMaterial(TKRTLibMaterial& material, const std::string& name);
  void CompleteNormals();

  TKRTOBJVectorFile& file_;
  TStream& stream_;
  TMeshObject* mesh_ = nullptr;
  // The group made last under each name (names upper-cased: they compare
  // without regard to case). Groups are owned by the mesh's face groups.
  std::unordered_map<std::string, TOBJFGVertexNormalTexIndexList*> groups_;
  // Null until a line first needs a group. Later f and q lines add their corners here, provided
  // the group's mode suits them.
  TOBJFGVertexNormalTexIndexList* current_ = nullptr;
  // The name current_ was made for, before a material was appended to it:
  // a material change builds its group name from this one.
  std::string currentBase_;
  std::string mtlFile_, material_;
  // Line reading.
  char buffer_[10240];
  int32_t bufferUsed_ = 0, bufferPos_ = 0;
  int32_t line_ = 0;
  bool end_ = false;
};

// Collects characters up to a line break, refilling the buffer as needed, and turns tabs into
// blanks so later steps split on blanks only. At the end of the stream end_ is set while out may
// still hold a last line without a break, which the caller must still handle.
bool TOBJReader::ReadLine(std::string& out) {
  out.clear();
  ++line_;
  auto next = [&](char& c) {
    if (bufferPos_ >= bufferUsed_) {
      bufferUsed_ = stream_.Read(buffer_, int32_t(sizeof buffer_));
      bufferPos_ = 0;
      if (bufferUsed_ <= 0) {
        bufferUsed_ = 0;
        return false;
      }
    }
    c = buffer_[bufferPos_++];
    return true;
  };
  char c;
  while (true) {
    if (!next(c)) {
      end_ = true;
      return true;
    }
    if (c == '\r' || c == '\n') {
      // One more break character belongs to this break.
      char d;
      // The character taken too far is given back by stepping back once. This also works just
      // after a refill, because next has then moved bufferPos_ to 1.
      if (next(d) && d != '\r' && d != '\n') --bufferPos_;
      return true;
    }
    out += c == '\t' ? ' ' : c;
  }
}

// Only blanks are skipped after the separator, so empty fields survive: "1//3" split at '/' gives
// "1", "" and "3".
std::string_view TOBJReader::NextToken(std::string_view& line, char sep) {
  const size_t at = line.find(sep);
  if (at == std::string_view::npos) {
    const std::string_view token = line;
    line = {};
    return token;
  }
  const std::string_view token = line.substr(0, at);
  size_t rest = at + 1;
  while (rest < line.size() && line[rest] == ' ') ++rest;
  line.remove_prefix(rest);
  return token;
}

float TOBJReader::NextNumber(std::string_view& line) {
  const std::string_view token = NextToken(line, ' ');
  std::string_view t = token;
  // from_chars does not accept a leading plus sign, so it is removed first.
  if (!t.empty() && t[0] == '+') t.remove_prefix(1);
  double v = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // The whole token must be used up; "1.5x" raises an error with the line number instead of
  // passing as 1.5.
  if (t.empty() || ec != std::errc() || end != t.data() + t.size())
    Fail("'" + std::string(token) + "' is not a valid floating-point constant.");
  return float(v);
}

TOBJFGVertexNormalTexIndexList* TOBJReader::FindGroup(const std::string& name) const {
  const auto it = groups_.find(UpperCase(name));
  return it == groups_.end() ? nullptr : it->second;
}

// The new group is attached to the mesh's face groups but not entered in groups_. MakeCurrentGroup
// does that itself, so groups made by a t line cannot be found by name.
TOBJFGVertexNormalTexIndexList* TOBJReader::NewGroup(const std::string& name, const std::string& material,
                                                     TOBJGroupMode mode) {
  auto* g = new TOBJFGVertexNormalTexIndexList(&mesh_->FaceGroups);
  g->Name = name;
  g->MaterialName = material;
  g->SetGroupMode(mode);
  return g;
}

// Chooses the group for the polygons that follow. If "wheel" exists with material blue and red is
// asked for, the name becomes "wheel-red". An existing group is taken up again only while it has
// no polygons and its name and material both match; otherwise a new group is made and replaces the
// older one under that name.
void TOBJReader::MakeCurrentGroup(const std::string& groupName, const std::string& material) {
  std::string name = groupName;
  TOBJFGVertexNormalTexIndexList* candidate = FindGroup(name);
  if (candidate && candidate->MaterialName != material) {
    name += "-" + material;
    if (TOBJFGVertexNormalTexIndexList* extended = FindGroup(name))
      candidate = extended->MaterialName == material ? extended : nullptr;
  } else if (!candidate) {
    candidate = current_;
  }
  currentBase_ = groupName;
  // A strip group never takes polygons: it is never kept as the candidate.
  if (candidate && candidate->GroupMode() == ogmPolygons && candidate->Name == name &&
      candidate->PolygonVertices()->Count() == 0 && candidate->MaterialName == material) {
    current_ = candidate;
    return;
  }
  current_ = NewGroup(name, material, ogmPolygons);
  groups_[UpperCase(name)] = current_;
}

void TOBJReader::AddCorners(std::string_view line) {
  while (!line.empty()) {
    std::string_view corner = NextToken(line, ' ');
    if (corner.empty()) continue;
    int32_t idx[3];
    // Negative indices count back from the entries read so far, so the list sizes at this line
    // matter, not the final ones.
    const int32_t counts[3] = {mesh_->Vertices.Count(), mesh_->TexCoords.Count(), mesh_->Normals.Count()};
    for (int i = 0; i < 3; ++i) {
      const int32_t n = IntOr(NextToken(corner, '/'), 0);
      // File indices start at 1 and are stored from 0: 3 becomes 2, and -1 with 8 entries becomes
      // 7. A missing, zero or unreadable field becomes -1.
      idx[i] = n > 0 ? n - 1 : n < 0 ? counts[i] + n : -1;
    }
    // The file's order is vertex, texture, normal while AddCorner takes the normal second, hence
    // idx[2] before idx[1].
    current_->AddCorner(idx[0], idx[2], idx[1]);
  }
}

void TOBJReader::ReadPolygon(std::string_view line) {
  if (line.empty()) return;
  // Polygons never join a strip group: an "f" after a "t" starts a
  // polygon group.
  if (!current_ || current_->GroupMode() != ogmPolygons) MakeCurrentGroup("", material_);
  // The destructor closes the polygon however the function is left, so its corners cannot run into
  // the next polygon.
  struct End {
    TOBJFGVertexNormalTexIndexList* g;
    ~End() { g->EndPolygon(); }
  } end{current_};
  AddCorners(line);
}

// Fills the material from the library file named by the last mtllib line. With no such line, a
// refused name or no stream, the material stays as it was created.
void TOBJReader::LoadMaterial(TKRTLibMaterial& lib, const std::string& name) {
  const std::string mtlName = ModelRelativeFileName(file_.ResourceName, mtlFile_);
  if (mtlName.empty()) return;
  std::unique_ptr<TStream> s = CreateFileStream(mtlName, fmOpenRead | fmShareDenyWrite);
  if (!s) return;
  TKRTMTLFile mtl;
  mtl.LoadFromStream(*s);
  // The text is in memory now, so the stream is released before the texture image is opened.
  s.reset();
  mtl.Prepare();
  TKRTMaterial& material = lib.Material();
  TKRTFaceProperties& front = material.FrontProperties();
  front.Ambient.SetColor(mtl.MaterialVectorProperty(name, "Ka", {0.2f, 0.2f, 0.2f, 1}));
  TVector4f diffuse = mtl.MaterialVectorProperty(name, "Kd", {0.8f, 0.8f, 0.8f, 1});
  // A Kd line with three numbers leaves w at 0, so the alpha always comes from d, and is 1 when d
  // is missing.
  diffuse.w = float(TextToFloatDef(mtl.MaterialStringProperty(name, "d"), 1.0L));
  front.Diffuse.SetColor(diffuse);
  if (diffuse.w < 1.0f) material.SetBlendingMode(bmTransparency);
  switch (IntOr(mtl.MaterialStringProperty(name, "illum"), 1)) {
    case 0:
      material.SetMaterialOptions(1 << moNoLighting);
      break;
    case 1:
      break;
    case 2:
      // Ks is used with illum 2 only; the other cases leave the specular colour untouched.
      front.Specular.SetColor(mtl.MaterialVectorProperty(name, "Ks", {0, 0, 0, 0}));
      break;
    default:
      material.SetMaterialOptions(1 << moNoLighting);
      front.Diffuse.SetColor({0.8f, 0.8f, 0.8f, 1});
      break;
  }
  front.SetShininess(IntOr(mtl.MaterialStringProperty(name, "Ns"), 1));
  const std::string map = mtl.MaterialStringProperty(name, "map_Kd");
  if (map.empty()) return;
  LoadModelTexture(*file_.Owner(), material, file_.ResourceName, map);
}

// A name already in the library is used as it is, so the material file is read only the first time
// a name is met. Without a library the result is "", and the groups that follow carry no material
// name.
std::string TOBJReader::GetMaterial(const std::string& name) {
  TKRTMaterialLibrary* library = file_.Owner()->MaterialLibrary();
  if (!library) return "";
  if (library->Materials().FindByName(name)) return name;
  TKRTLibMaterial* lib = library->Materials().AddItem();
  lib->SetName(name);
  LoadMaterial(*lib, name);
  return name;
}

// Gives every polygon corner without a normal one of its own, computed from the corner and its two
// neighbours. Strip groups are left as they are. Vertex indices are used unchecked, so this must
// come after Validate.
void TOBJReader::CompleteNormals() {
  for (int32_t g = 0; g < mesh_->FaceGroups.Count(); ++g) {
    auto* group = dynamic_cast<TOBJFGVertexNormalTexIndexList*>(mesh_->FaceGroups.GetItems(g));
    if (!group || group->GroupMode() != ogmPolygons) continue;
    int32_t start = 0;
    for (int32_t count : *group->PolygonVertices()) {
      for (int32_t k = 0; k < count; ++k) {
        if (group->NormalIndexList[start + k] >= 0) continue;
        // Neighbours wrap round the polygon. Adding count before the remainder keeps the value
        // from going negative: for k = 0 of 4 the previous corner is 3.
        const TVec3f& prev = mesh_->Vertices[group->VertexIndexList[start + (k + count - 1) % count]];
        const TVec3f& cur = mesh_->Vertices[group->VertexIndexList[start + k]];
        const TVec3f& next = mesh_->Vertices[group->VertexIndexList[start + (k + 1) % count]];
        const TVec3f a{cur.x - prev.x, cur.y - prev.y, cur.z - prev.z};
        const TVec3f b{next.x - prev.x, next.y - prev.y, next.z - prev.z};
        // The normal is the cross product of a and b. For prev (0, 0, 0), cur (1, 0, 0) and next
        // (1, 1, 0) it is (0, 0, 1), so anticlockwise corners face the viewer. Corners on one
        // line, or polygons of one or two corners, give a zero vector, which SafeNormalize returns
        // unchanged.
        const TVec3f n = SafeNormalize({a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x});
        group->NormalIndexList[start + k] = mesh_->Normals.AppendVector(n);
      }
      start += count;
    }
  }
}

void TOBJReader::Read() {
  mesh_ = new TMeshObject(&file_.Owner()->GetMeshObjects());
  mesh_->Mode = odmFaceGroups;
  std::string line;
  while (!end_) {
    ReadLine(line);
    if (line.empty() || line[0] == '#' || line[0] == '$') continue;
    std::string_view rest = line;
    const std::string command = UpperCase(NextToken(rest, ' '));
    if (command == "V") {
      float v[4] = {0, 0, 0, 0};
      // A fourth number is parsed, so a bad one still raises, but only x, y and z are stored.
      // Missing numbers stay 0.
      for (int i = 0; i < 4 && !rest.empty(); ++i) v[i] = NextNumber(rest);
      mesh_->Vertices.AppendXYZ(v[0], v[1], v[2]);
    } else if (command == "VT") {
      float v[3] = {0, 0, 0};
      for (int i = 0; i < 3 && !rest.empty(); ++i) v[i] = NextNumber(rest);
      // A third texture number is read but stored as 0.
      mesh_->TexCoords.AppendXYZ(v[0], v[1], 0);
    } else if (command == "VN") {
      float v[3] = {0, 0, 0};
      for (int i = 0; i < 3 && !rest.empty(); ++i) v[i] = NextNumber(rest);
      mesh_->Normals.AppendXYZ(v[0], v[1], v[2]);
    } else if (command == "G") {
      MakeCurrentGroup(std::string(NextToken(rest, ' ')), material_);
    } else if (command == "F") {
      ReadPolygon(rest);
    } else if (command == "MTLLIB") {
      mtlFile_ = NextToken(rest, ' ');
    } else if (command == "USEMTL") {
      material_ = GetMaterial(std::string(NextToken(rest, ' ')));
      // The group keeps its own name with the new material appended: a
      // name extended by an earlier material is not extended again.
      MakeCurrentGroup(current_ ? currentBase_ : "", material_);
    } else if (command == "T") {
      // Every t line starts a new strip, even straight after another one; q lines extend it.
      current_ = NewGroup("", material_, ogmTriangleStrip);
      currentBase_.clear();
      AddCorners(rest);
    } else if (command == "Q") {
      // Strip corners continue a strip, never a polygon group.
      if (!current_ || current_->GroupMode() != ogmTriangleStrip) Fail("q-line without preceding t-line.");
      AddCorners(rest);
    } else if (command != "VP" && command != "O" && command != "S") {
      Fail("Unsupported Command '" + command + "'");
    }
  }
  // Sorting comes only after the last line, when no further line looks a group up or adds corners.
  mesh_->FaceGroups.SortByMaterial();
  // Indices are checked before normals are computed from them.
  for (int32_t g = 0; g < mesh_->FaceGroups.Count(); ++g) {
    try {
      mesh_->FaceGroups.GetItems(g)->Validate(*mesh_);
    } catch (const EInvalidVectorFile& e) {
      // Validation errors are turned into the reader's own exception type. The line number is that
      // of the last line read, not of the faulty face.
      throw EGLOBJFileError(std::string("OBJ: ") + e.what(), line_);
    }
  }
  CompleteNormals();
}

}  // namespace

void TKRTOBJVectorFile::ReadStream(TStream& stream) {
  // The reader contains a 10240-byte buffer, so it is put on the heap and not on the stack.
  auto reader = std::make_unique<TOBJReader>(*this, stream);
  reader->Read();
}

// ---------------------------------------------------------------------------
// Writing

namespace {

// %g with 15 significant digits, whatever the locale.
std::string G(float v) {
  char buf[64];
  // The float is widened to double first, so 0.1f is written as 0.100000001490116, more digits
  // than a float needs to read back unchanged.
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, double(v), std::chars_format::general, 15);
  return ec == std::errc() ? std::string(buf, end) : "0";
}

// Ends each line with CR LF, a pair that ReadLine takes as one break.
class TOBJWriter {
 public:
  explicit TOBJWriter(TStream& s) : s_(s) {}
  void Line(const std::string& text = "") {
    s_.WriteBuffer(text.data(), int64_t(text.size()));
    s_.WriteBuffer("\r\n", 2);
  }

 private:
  TStream& s_;
};

// One corner: vertex, then texture and normal fields as present.
std::string Corner(int32_t v, int32_t t, int32_t n) {
  // Undoes the index step of AddCorners by counting from 1 again. Vertex 4 without a texture
  // coordinate and with normal 2 gives "5//3", and the empty field reads back as -1.
  std::string s = std::to_string(v + 1) + "/";
  if (t >= 0) s += std::to_string(t + 1);
  s += "/";
  if (n >= 0) s += std::to_string(n + 1);
  return s;
}

}  // namespace

void TKRTOBJVectorFile::WriteStream(TStream& stream) {
  TOBJWriter w(stream);
  w.Line("# OBJ-File exported by Kestrow");
  w.Line();
  TMeshObjectList& list = Owner()->GetMeshObjects();
  // An empty list leaves a file with just the heading. Otherwise only the first mesh object is
  // written.
  if (list.Count() == 0) return;
  const TMeshObject& m = *list.GetItems(0);
  w.Line("# " + std::to_string(m.Vertices.Count()) + " Vertices:");
  for (const TVec3f& v : m.Vertices) w.Line("v " + G(v.x) + " " + G(v.y) + " " + G(v.z));
  w.Line();
  w.Line("# " + std::to_string(m.Normals.Count()) + " Normals:");
  for (const TVec3f& v : m.Normals) w.Line("vn " + G(v.x) + " " + G(v.y) + " " + G(v.z));
  w.Line();
  // Texture coordinates: the mesh object's own, else the corner coordinates
  // of its corner-texture groups, numbered by corner.
  const bool ownTex = m.TexCoords.Count() > 0;
  // Holds, for each group, how many corner coordinates the groups before it wrote. If group 0
  // wrote 6, group 1 has base 6 and its first corner refers to coordinate 7.
  std::vector<int32_t> cornerBase(size_t(m.FaceGroups.Count()), 0);
  if (ownTex) {
    w.Line("# " + std::to_string(m.TexCoords.Count()) + " Texture-Coordinates:");
    for (const TVec3f& t : m.TexCoords) w.Line("vt " + G(t.x) + " " + G(t.y));
    w.Line();
  } else if (m.FaceGroups.Count() > 0) {
    int32_t total = 0;
    for (int32_t g = 0; g < m.FaceGroups.Count(); ++g)
      if (auto* fg = dynamic_cast<const TFGIndexTexCoordList*>(m.FaceGroups.GetItems(g))) {
        cornerBase[size_t(g)] = total;
        total += fg->CornerTexCoords.Count();
      }
    w.Line("# " + std::to_string(total) + " Texture-Coordinates:");
    // The groups must be visited in the same order as in the counting loop, or the bases would
    // point at other groups' coordinates.
    for (int32_t g = 0; g < m.FaceGroups.Count(); ++g)
      if (auto* fg = dynamic_cast<const TFGIndexTexCoordList*>(m.FaceGroups.GetItems(g)))
        for (const TVec3f& t : fg->CornerTexCoords) w.Line("vt " + G(t.x) + " " + G(t.y));
    w.Line();
  }
  for (int32_t g = 0; g < m.FaceGroups.Count(); ++g) {
    const TFaceGroup* group = m.FaceGroups.GetItems(g);
    if (auto* og = dynamic_cast<const TOBJFGVertexNormalTexIndexList*>(group)) {
      w.Line(og->Name.empty() ? "g" : "g " + og->Name);
      auto corner = [&](int32_t k) {
        // An index list may be empty; -1 then leaves the field blank instead of reading past the
        // list.
        return Corner(og->VertexIndexList[k], k < og->TexCoordIndexList.Count() ? og->TexCoordIndexList[k] : -1,
                      k < og->NormalIndexList.Count() ? og->NormalIndexList[k] : -1);
      };
      if (og->PolygonVertices()) {
        int32_t start = 0;
        for (int32_t count : *og->PolygonVertices()) {
          std::string line = "f ";
          for (int32_t k = start; k < start + count; ++k) line += corner(k) + " ";
          w.Line(line);
          start += count;
        }
      } else {
        // A strip is written as its triangles.
        const auto& corners = og->TriangleCorners();
        // TriangleCorners has already reversed the odd triangles, so the corners are written in
        // the order given.
        for (size_t k = 0; k + 2 < corners.size(); k += 3)
          w.Line("f " + corner(corners[k]) + " " + corner(corners[k + 1]) + " " + corner(corners[k + 2]) + " ");
      }
      w.Line();
    } else if (auto* tg = dynamic_cast<const TFGIndexTexCoordList*>(group)) {
      w.Line("g");
      const int32_t n = tg->VertexIndexList.Count();
      // Texture coordinate of index-list position k: by corner when the
      // group's own coordinates were written, else by vertex.
      auto corner = [&](int32_t k) {
        const int32_t v = tg->VertexIndexList[k] + 1;
        // With the mesh's own coordinates the vertex number also serves as the texture number.
        const int32_t t = ownTex ? v : cornerBase[size_t(g)] + k + 1;
        return std::to_string(v) + "/" + std::to_string(t);
      };
      // Trailing corners that do not fill a triangle or quad are not written.
      switch (tg->Mode) {
        case fgTriangles:
        case fgFlatTriangles:
          for (int32_t k = 0; k + 2 < n; k += 3) w.Line("f " + corner(k) + " " + corner(k + 1) + " " + corner(k + 2));
          break;
        case fgTriangleStrip:
          for (int32_t k = 0; k + 2 < n; ++k)
            if (k % 2 == 0)
              w.Line("f " + corner(k) + " " + corner(k + 1) + " " + corner(k + 2));
            else
              w.Line("f " + corner(k + 2) + " " + corner(k + 1) + " " + corner(k));
          break;
        case fgTriangleFan: {
          std::string line = "f";
          // A fan is written as one polygon. Splitting it from the first corner, as
          // TriangleCorners does, gives the fan's triangles again.
          for (int32_t k = 0; k < n; ++k) line += " " + corner(k);
          w.Line(line);
          break;
        }
        case fgQuads:
          for (int32_t k = 0; k + 3 < n; k += 4)
            w.Line("f " + corner(k) + " " + corner(k + 1) + " " + corner(k + 2) + " " + corner(k + 3));
          break;
      }
    }
  }
}

}  // namespace engine
