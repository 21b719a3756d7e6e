// Face groups: runs of primitives of one material indexing the lists of
// their mesh object, and the owned list of them.
//
// Sections:
//   TFaceGroup (name, lightmap, storage)
//   TFGVertexIndexList: corners, triangles, drawing, unindexing, checks
//   TFGVertexNormalTexIndexList, TFGIndexTexCoordList
//   TFaceGroups
#include <algorithm>
#include <string>
#include <tuple>

#include "mesh/basemesh.h"
#include "mesh/meshobjects.h"
#include "mesh/vectorfile.h"
#include "render/context/opengl.h"
#include "render/context/rendercontext.h"
#include "render/context/state_cache.h"
#include "render/images/texcoord_mapping.h"
#include "render/materials/materiallibrary.h"

namespace engine {

namespace {

// Runs during static initialisation and lets the persistence system know the three concrete
// classes. The comma expression exists only for its calls and nothing reads the flag, hence
// maybe_unused.
[[maybe_unused]] const bool registeredFacegroups =
    (RegisterPersistentClass<TFGVertexIndexList>(), RegisterPersistentClass<TFGVertexNormalTexIndexList>(),
     RegisterPersistentClass<TFGIndexTexCoordList>(), true);

// Indexed directly by Mode, so the entries must stay in the order of the enum values. The draw
// methods reject a Mode above fgQuads before they look here. Flat triangles share GL_TRIANGLES
// with ordinary ones.
constexpr GLenum kPrimitives[5] = {GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_TRIANGLES, GL_TRIANGLE_FAN, GL_QUADS};

// Turns a bad or missing index into nullptr, so callers can pass -1 for "no such attribute" and
// choose their own fallback: a zero vector when gathering, no GL call when drawing.
const TVec3f* ItemOrNull(const TAffineVectorList& list, int32_t i) {
  return i >= 0 && i < list.Count() ? &list[i] : nullptr;
}

// Stops at the first index outside 0..limit-1 and reports its value and position. An empty list
// passes whatever the limit is; with a limit of 0 any entry at all is refused.
void CheckIndices(const TIntegerList& indices, int32_t limit, const char* what) {
  for (int32_t k = 0; k < indices.Count(); ++k)
    if (indices[k] < 0 || indices[k] >= limit)
      throw EInvalidVectorFile(std::string(what) + " index " + std::to_string(indices[k]) + " at " + std::to_string(k) +
                               " outside " + std::to_string(limit) + " entries");
}

}  // namespace

// ---------------------------------------------------------------------------
// TFaceGroup

TFaceGroup::TFaceGroup(TFaceGroups* owner) : Owner(owner) {
  // Joins the owner's list at once, so a group built with an owner must not be added to it a
  // second time.
  if (owner) owner->Add(this);
}

TFaceGroup::~TFaceGroup() {
  // Leaves the list on deletion so that no dangling entry stays behind. TFaceGroups::Clear resets
  // Owner first to keep this from running while it walks the list.
  if (Owner) Owner->Remove(this);
}

// The link to the vertex, normal and texture lists goes group, group list, mesh object. It is
// nullptr for a group without an owner, and the methods that need those lists check for that.
TMeshObject* TFaceGroup::MeshObject() const { return Owner ? Owner->Owner : nullptr; }

// The version number depends on the data: 0 when there is no lightmap, 1 when a lightmap index
// follows the name. Any negative index is therefore read back as -1.
void TFaceGroup::StoreToWriter(TVirtualWriter& writer) const {
  if (LightmapMaterialIndex < 0) {
    writer.WriteIntValue(0);
    writer.WriteStrValue(MaterialName);
  } else {
    writer.WriteIntValue(1);
    writer.WriteStrValue(MaterialName);
    writer.WriteIntValue(LightmapMaterialIndex);
  }
}

void TFaceGroup::RestoreFromReader(TVirtualReader& reader) {
  const int32_t version = reader.ReadIntValue();
  if (version < 0 || version > 1) RaiseUnknownArchiveVersion(version);
  MaterialName = reader.ReadStrValue();
  LightmapMaterialIndex = version == 1 ? reader.ReadIntValue() : -1;
}

// ---------------------------------------------------------------------------
// TFGVertexIndexList

int32_t TFGVertexIndexList::GetTriangleCount() const {
  const int32_t n = VertexIndexList.Count();
  switch (Mode) {
    case fgTriangles:
    case fgFlatTriangles:
      return n / 3;
    case fgTriangleStrip:
    case fgTriangleFan:
      // Each index after the first two adds a triangle, so 5 indices give 3. The clamp keeps lists
      // of 0 or 1 index from giving a negative count.
      return std::max(n - 2, 0);
    case fgQuads:
      // Four indices make one quad and each quad splits into two triangles, so 8 indices count as
      // 4.
      return n / 2;
  }
  return 0;
}

// Yields positions within VertexIndexList, not vertex indices, because normals and texture
// coordinates may be looked up by the same position through other lists. False means the triangle
// does not exist, and then out must not be used.
bool TFGVertexIndexList::CornerPositions(int32_t t, int32_t out[3]) const {
  const int32_t n = VertexIndexList.Count();
  if (t < 0) return false;
  switch (Mode) {
    case fgTriangles:
    case fgFlatTriangles:
      out[0] = 3 * t, out[1] = 3 * t + 1, out[2] = 3 * t + 2;
      break;
    case fgTriangleStrip:
      out[0] = t, out[1] = t + 1, out[2] = t + 2;
      break;
    case fgTriangleFan:
      out[0] = 0, out[1] = t + 1, out[2] = t + 2;
      break;
    case fgQuads: {
      // Two consecutive triangle numbers share a quad, split along its first and third corners.
      // For t = 3, q is 1 and the odd half gives positions 4, 6 and 7.
      const int32_t q = t / 2;
      if (t % 2 == 0)
        out[0] = 4 * q, out[1] = 4 * q + 1, out[2] = 4 * q + 2;
      else
        out[0] = 4 * q, out[1] = 4 * q + 2, out[2] = 4 * q + 3;
      break;
    }
    default:
      return false;
  }
  // Rejects a triangle that runs past the end. With 5 indices in triangle mode, t = 1 gives
  // positions 3, 4, 5, and 5 < 5 fails.
  return out[2] < n && out[1] < n;
}

// Expands the whole group into a flat run of corner positions, three for each triangle, whatever
// the mode. Leftover indices that do not complete a primitive are dropped: 7 indices in triangle
// mode give 2 triangles.
void TFGVertexIndexList::AppendCornerPositions(std::vector<int32_t>& out) const {
  const int32_t n = VertexIndexList.Count();
  if (n < 3) return;
  auto tri = [&](int32_t a, int32_t b, int32_t c) { out.push_back(a), out.push_back(b), out.push_back(c); };
  switch (Mode) {
    case fgTriangles:
    case fgFlatTriangles:
      for (int32_t t = 0; t < n / 3; ++t) tri(3 * t, 3 * t + 1, 3 * t + 2);
      break;
    case fgTriangleStrip:
      // Every second strip triangle is wound the other way, so the odd ones are emitted reversed
      // to keep all facing the same side. Four indices give (0, 1, 2) and (3, 2, 1).
      for (int32_t k = 0; k + 2 < n; ++k)
        if (k % 2 == 0)
          tri(k, k + 1, k + 2);
        else
          tri(k + 2, k + 1, k);
      break;
    case fgTriangleFan:
      for (int32_t k = 0; k + 2 < n; ++k) tri(0, k + 1, k + 2);
      break;
    case fgQuads:
      for (int32_t q = 0; q < n / 4; ++q) tri(4 * q, 4 * q + 1, 4 * q + 2), tri(4 * q, 4 * q + 2, 4 * q + 3);
      break;
    default:
      break;
  }
}

// Takes the index from the virtual TexCoordIndexAt, so subclasses with their own index list reuse
// this lookup. It returns nullptr without a mesh object or when the index falls outside the list.
const TVec3f* TFGVertexIndexList::TexCoordAt(int32_t k) const {
  const TMeshObject* m = MeshObject();
  return m ? ItemOrNull(m->TexCoords, TexCoordIndexAt(k)) : nullptr;
}

const TVec3f* TFGVertexIndexList::NormalAt(int32_t k) const {
  const TMeshObject* m = MeshObject();
  return m ? ItemOrNull(m->Normals, NormalIndexAt(k)) : nullptr;
}

// Appends one entry per corner to each list the caller passes; a null list is skipped. Missing
// attributes are written as zero vectors rather than left out, so that entry k means the same
// corner in all the lists.
void TFGVertexIndexList::AppendTriangles(TAffineVectorList* vertices, TAffineVectorList* texCoords,
                                         TAffineVectorList* normals) const {
  const TMeshObject* m = MeshObject();
  if (!m) return;
  std::vector<int32_t> corners;
  AppendCornerPositions(corners);
  const TVec3f zero{};
  for (int32_t k : corners) {
    if (vertices) {
      const TVec3f* p = ItemOrNull(m->Vertices, VertexIndexList[k]);
      vertices->AppendVector(p ? *p : zero);
    }
    if (texCoords) {
      const TVec3f* t = TexCoordAt(k);
      texCoords->AppendVector(t ? *t : zero);
    }
    if (normals) {
      const TVec3f* n = NormalAt(k);
      normals->AppendVector(n ? *n : zero);
    }
  }
}

// The three value getters go through their Refs counterparts and copy the result. The const_cast
// is only needed to call a non-const method; nothing is written. A triangle out of range, or a
// corner without data, comes back as zero.
void TFGVertexIndexList::GetTriangleVertices(int32_t t, TVec3f& a, TVec3f& b, TVec3f& c) const {
  TVec3f *pa, *pb, *pc;
  const_cast<TFGVertexIndexList*>(this)->GetTriangleVertexRefs(t, pa, pb, pc);
  a = pa ? *pa : TVec3f{}, b = pb ? *pb : TVec3f{}, c = pc ? *pc : TVec3f{};
}

void TFGVertexIndexList::GetTriangleTexCoords(int32_t t, TVec3f& a, TVec3f& b, TVec3f& c) const {
  TVec3f *pa, *pb, *pc;
  const_cast<TFGVertexIndexList*>(this)->GetTriangleTexCoordRefs(t, pa, pb, pc);
  a = pa ? *pa : TVec3f{}, b = pb ? *pb : TVec3f{}, c = pc ? *pc : TVec3f{};
}

void TFGVertexIndexList::GetTriangleNormals(int32_t t, TVec3f& a, TVec3f& b, TVec3f& c) const {
  TVec3f *pa, *pb, *pc;
  const_cast<TFGVertexIndexList*>(this)->GetTriangleNormalRefs(t, pa, pb, pc);
  a = pa ? *pa : TVec3f{}, b = pb ? *pb : TVec3f{}, c = pc ? *pc : TVec3f{};
}

// Hands out pointers into the mesh object's own list, so writing through one moves that vertex for
// each triangle sharing it. All three are nullptr without a mesh object or for a triangle out of
// range, and one alone can be nullptr if its index is bad.
void TFGVertexIndexList::GetTriangleVertexRefs(int32_t t, TVec3f*& a, TVec3f*& b, TVec3f*& c) {
  a = b = c = nullptr;
  int32_t pos[3];
  TMeshObject* m = MeshObject();
  if (!m || !CornerPositions(t, pos)) return;
  a = const_cast<TVec3f*>(ItemOrNull(m->Vertices, VertexIndexList[pos[0]]));
  b = const_cast<TVec3f*>(ItemOrNull(m->Vertices, VertexIndexList[pos[1]]));
  c = const_cast<TVec3f*>(ItemOrNull(m->Vertices, VertexIndexList[pos[2]]));
}

// Needs no mesh object check of its own, since TexCoordAt deals with that. Being virtual, it also
// lets a group that stores coordinates per corner return pointers into its own list.
void TFGVertexIndexList::GetTriangleTexCoordRefs(int32_t t, TVec3f*& a, TVec3f*& b, TVec3f*& c) {
  a = b = c = nullptr;
  int32_t pos[3];
  if (!CornerPositions(t, pos)) return;
  a = const_cast<TVec3f*>(TexCoordAt(pos[0]));
  b = const_cast<TVec3f*>(TexCoordAt(pos[1]));
  c = const_cast<TVec3f*>(TexCoordAt(pos[2]));
}

void TFGVertexIndexList::GetTriangleNormalRefs(int32_t t, TVec3f*& a, TVec3f*& b, TVec3f*& c) {
  a = b = c = nullptr;
  int32_t pos[3];
  if (!CornerPositions(t, pos)) return;
  a = const_cast<TVec3f*>(NormalAt(pos[0]));
  b = const_cast<TVec3f*>(NormalAt(pos[1]));
  c = const_cast<TVec3f*>(NormalAt(pos[2]));
}

// Takes the mesh object as a parameter and checks against its lists, not those of the current
// owner. DrawImmediate reads vertices without a range check, so it relies on the indices holding
// to this rule.
void TFGVertexIndexList::Validate(const TMeshObject& m) const {
  CheckIndices(VertexIndexList, m.Vertices.Count(), "vertex");
}

// Puts the group's lightmap on texture unit 1. The mesh object remembers the last index and
// whether the unit is enabled, so consecutive groups with the same lightmap cost no GL calls.
// Sorting by material brings such groups together.
void TFGVertexIndexList::SetUpLightmap(TRenderContextInfo& ctx) {
  TMeshObject* m = MeshObject();
  if (!m || !GLCaps.ARB_multitexture || !glActiveTextureARB || ctx.IgnoreMaterials || !ctx.LightmapLibrary) return;
  // The remembered index is only right while nothing else changes unit 1 behind the mesh object's
  // back.
  if (m->lastLightmapIndex_ == LightmapMaterialIndex) return;
  m->lastLightmapIndex_ = LightmapMaterialIndex;
  TKRTLibMaterials& materials = ctx.LightmapLibrary->Materials();
  // An index without a material means no lightmap. Unit 1 is then switched off, but only if an
  // earlier group switched it on, so that group's lightmap does not carry over to this one.
  if (LightmapMaterialIndex < 0 || LightmapMaterialIndex >= materials.Count()) {
    if (m->lightmapUnitEnabled_) {
      glActiveTextureARB(GL_TEXTURE1_ARB);
      glDisable(GL_TEXTURE_2D);
      glActiveTextureARB(GL_TEXTURE0_ARB);
      m->lightmapUnitEnabled_ = false;
    }
    return;
  }
  TKRTTexture& texture = materials.GetItems(LightmapMaterialIndex)->Material().Texture();
  glActiveTextureARB(GL_TEXTURE1_ARB);
  const GLuint name = texture.AcquireHandle();
  if (ctx.StateCache)
    ctx.StateCache->BindTexture(1, GL_TEXTURE_2D, name);
  else
    glBindTexture(GL_TEXTURE_2D, name);
  // Applies to the active unit, which is why unit 1 is selected first. GL_MODULATE multiplies the
  // lightmap with the colour coming from unit 0.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  if (!m->lightmapUnitEnabled_) {
    glEnable(GL_TEXTURE_2D);
    m->lightmapUnitEnabled_ = true;
  }
  // Unit 0 is made active again because later texture calls that name no unit expect to work on
  // the base texture.
  glActiveTextureARB(GL_TEXTURE0_ARB);
}

// Draws from the mesh object's shared arrays with a single index list. This works only where one
// index serves all attributes of a corner; the subclasses with separate indices or per-corner
// coordinates use DrawImmediate instead.
void TFGVertexIndexList::Draw(TRenderContextInfo& ctx) {
  TMeshObject* m = MeshObject();
  const int32_t n = VertexIndexList.Count();
  if (!m || n == 0 || Mode > fgQuads) return;
  m->BindArrays(ctx, false);
  SetUpLightmap(ctx);
  glDrawElements(kPrimitives[Mode], n, GL_UNSIGNED_INT, VertexIndexList.List());
}

// Sends the corners one by one, for groups whose attributes cannot share one index. With perCorner
// set, texture coordinates come from the group itself, and normals and colours are used only when
// there is one for each vertex. Otherwise, normals and texture coordinates need only be present,
// and colours are not sent.
void TFGVertexIndexList::DrawImmediate(TRenderContextInfo&, bool perCorner) {
  TMeshObject* m = MeshObject();
  const int32_t n = VertexIndexList.Count();
  if (!m || n == 0 || Mode > fgQuads) return;
  const int32_t vcount = m->Vertices.Count();
  const bool normals = perCorner ? m->Normals.Count() == vcount : m->Normals.Count() > 0;
  const bool colors = perCorner && m->Colors.Count() == vcount;
  const bool tex = perCorner || m->TexCoords.Count() > 0;
  const TAffineVectorList* binormals = nullptr;
  const TAffineVectorList* tangents = nullptr;
  if (m->TangentSpaceBuilt && GLCaps.ARB_multitexture && glMultiTexCoord3fvARB) {
    binormals = &m->Binormals();
    tangents = &m->Tangents();
    // Both lists are read by vertex index below, so a length other than the vertex count rules
    // them out together.
    if (binormals->Count() != vcount || tangents->Count() != vcount) binormals = tangents = nullptr;
  }
  glBegin(kPrimitives[Mode]);
  for (int32_t k = 0; k < n; ++k) {
    const int32_t vi = VertexIndexList[k];
    // Attributes must be set before glVertex3fv, which emits the corner with whatever is current.
    // If a lookup gives nullptr no call is made and the preceding corner's value stays in force.
    if (normals)
      if (const TVec3f* v = NormalAt(k)) glNormal3fv(&v->x);
    if (colors) glColor4fv(&m->Colors[vi].x);
    if (tex)
      if (const TVec3f* t = TexCoordAt(k)) MappedTexCoord2fv(&t->x);
    if (binormals) {
      glMultiTexCoord3fvARB(GLenum(GL_TEXTURE0_ARB + m->BinormalSetIndex), &(*binormals)[vi].x);
      glMultiTexCoord3fvARB(GLenum(GL_TEXTURE0_ARB + m->TangentSetIndex), &(*tangents)[vi].x);
    }
    glVertex3fv(&m->Vertices[vi].x);
  }
  glEnd();
}

// Rewrites the mesh object's lists so that entry k belongs to corner k of this group, then
// renumbers the indices. Vertices A, B, C with indices 2, 0, 2 become C, A, C with indices 0, 1,
// 2. Corner order is kept, so strips and fans stay valid without a change of Mode. Only vertices
// this group refers to survive.
void TFGVertexIndexList::ConvertLists(bool separateIndices, bool cornerTexCoords) {
  TMeshObject* m = MeshObject();
  if (!m) return;
  const int32_t n = VertexIndexList.Count();
  const int32_t vcount = m->Vertices.Count();
  // Done before anything is modified, so a bad index throws with the mesh object intact. The
  // colour loop below also depends on it, as it indexes without a check.
  CheckIndices(VertexIndexList, vcount, "vertex");
  // Always fills a separate list. Writing in place would overwrite entries that later corners
  // still have to read. An index without data gives a zero vector.
  auto gather = [&](const TAffineVectorList& from, auto&& indexAt, TAffineVectorList& to) {
    to.SetItemCount(n);
    for (int32_t k = 0; k < n; ++k) {
      const TVec3f* v = ItemOrNull(from, indexAt(k));
      to[k] = v ? *v : TVec3f{};
    }
  };
  auto byVertex = [&](int32_t k) { return VertexIndexList[k]; };
  auto morph = dynamic_cast<TMorphableMeshObject*>(m);
  const bool positions = !morph || (m->Vertices.Count() > 0 && m->Normals.Count() > 0);

  TAffineVectorList vertices, normals, texCoords, binormals, tangents;
  TVectorList colors;
  if (positions) gather(m->Vertices, byVertex, vertices);
  // With separate indices the number of normals need not match the vertices, so any will do. With
  // shared indices only a full set, one for each vertex, can be carried over. The texture
  // coordinates follow the same rule.
  const bool doNormals = separateIndices ? m->Normals.Count() > 0 : m->Normals.Count() == vcount;
  if (doNormals && positions)
    gather(
        m->Normals, [&](int32_t k) { return NormalIndexAt(k); }, normals);
  const bool doTex = !cornerTexCoords && (separateIndices ? m->TexCoords.Count() > 0 : m->TexCoords.Count() == vcount);
  if (doTex)
    gather(
        m->TexCoords, [&](int32_t k) { return TexCoordIndexAt(k); }, texCoords);
  // When not gathered, the temporary stays empty and the assignment further down clears the mesh
  // object's colours.
  const bool doColors = !separateIndices && m->Colors.Count() == vcount;
  if (doColors) {
    colors.SetItemCount(n);
    for (int32_t k = 0; k < n; ++k) colors[k] = m->Colors[VertexIndexList[k]];
  }
  const int32_t sets = int32_t(m->ExtraTexCoordSets.size());
  // Finds a tangent-space set by its index, or nullptr if the tangent space is not built, the
  // index is out of range or the set does not hold one entry for each vertex. Such a set is left
  // as it is.
  auto tangentSet = [&](int32_t index) -> TAffineVectorList* {
    if (!m->TangentSpaceBuilt || index < 0 || index >= sets) return nullptr;
    TAffineVectorList* set = m->ExtraTexCoordSets[size_t(index)].get();
    return set->Count() == vcount ? set : nullptr;
  };
  TAffineVectorList* oldBinormals = tangentSet(m->BinormalSetIndex);
  TAffineVectorList* oldTangents = tangentSet(m->TangentSetIndex);
  if (oldBinormals) gather(*oldBinormals, byVertex, binormals);
  if (oldTangents) gather(*oldTangents, byVertex, tangents);
  // Morph targets run parallel to the vertex list, so they are rearranged by the same vertex
  // indices; otherwise target entry k would no longer describe vertex k.
  if (morph && positions)
    for (int32_t i = 0; i < morph->MorphTargets.Count(); ++i) {
      TMeshMorphTarget* t = morph->MorphTargets.GetItems(i);
      TAffineVectorList tv, tn;
      gather(t->Vertices, byVertex, tv);
      gather(t->Normals, byVertex, tn);
      t->Vertices.Assign(&tv);
      t->Normals.Assign(&tn);
    }

  if (positions) m->Vertices.Assign(&vertices);
  if (positions) m->Normals.Assign(&normals);
  // Per-corner coordinates live in the group and are already in corner order, so in that case the
  // mesh object's own list is left alone.
  if (!cornerTexCoords) m->TexCoords.Assign(&texCoords);
  m->Colors.Assign(&colors);
  if (oldBinormals) oldBinormals->Assign(&binormals);
  if (oldTangents) oldTangents->Assign(&tangents);
  // Comes last, since all the gathering above reads the old indices. Afterwards corner k simply
  // uses entry k.
  VertexIndexList.SetItemCount(0);
  VertexIndexList.AppendSeries(0, 1, n);
}

void TFGVertexIndexList::ConvertToUnindexed() { ConvertLists(false, false); }

// Each class level writes its own version number after the data of its base. Reading must follow
// exactly the same order.
void TFGVertexIndexList::StoreToWriter(TVirtualWriter& writer) const {
  TFaceGroup::StoreToWriter(writer);
  writer.WriteIntValue(0);
  VertexIndexList.StoreToWriter(writer);
  writer.WriteIntValue(Mode);
}

void TFGVertexIndexList::RestoreFromReader(TVirtualReader& reader) {
  TFaceGroup::RestoreFromReader(reader);
  const int32_t version = reader.ReadIntValue();
  if (version != 0) RaiseUnknownArchiveVersion(version);
  VertexIndexList.RestoreFromReader(reader);
  const int32_t mode = reader.ReadIntValue();
  // Only the range of one byte is checked here. A value beyond the known modes is kept, but such a
  // group counts no triangles and draws nothing.
  if (mode < 0 || mode > 255)
    throw EFilerException(std::string(ClassName()) + ": unknown face group mode " + std::to_string(mode));
  Mode = TFaceGroupMode(mode);
}

// ---------------------------------------------------------------------------
// TFGVertexNormalTexIndexList

void TFGVertexNormalTexIndexList::Add(int32_t vertex, int32_t normal, int32_t texCoord) {
  VertexIndexList.AppendValue(vertex);
  NormalIndexList.AppendValue(normal);
  TexCoordIndexList.AppendValue(texCoord);
}

// An empty list means the vertex index serves for the texture coordinate too. In a list that is
// too short, the corners past its end get -1, which the lookup turns into nullptr. Normals work
// the same way.
int32_t TFGVertexNormalTexIndexList::TexCoordIndexAt(int32_t k) const {
  return TexCoordIndexList.Count() > 0 ? (k < TexCoordIndexList.Count() ? TexCoordIndexList[k] : -1)
                                       : VertexIndexList[k];
}

int32_t TFGVertexNormalTexIndexList::NormalIndexAt(int32_t k) const {
  return NormalIndexList.Count() > 0 ? (k < NormalIndexList.Count() ? NormalIndexList[k] : -1) : VertexIndexList[k];
}

void TFGVertexNormalTexIndexList::Draw(TRenderContextInfo& ctx) { DrawImmediate(ctx, false); }

void TFGVertexNormalTexIndexList::ConvertToUnindexed() {
  // Must come before the two lists are emptied, because it gathers through them. Once they are
  // empty, lookups fall back to the vertex indices, which by then number the corners and so match
  // the rearranged lists.
  ConvertLists(true, false);
  NormalIndexList.SetItemCount(0);
  TexCoordIndexList.SetItemCount(0);
}

void TFGVertexNormalTexIndexList::Validate(const TMeshObject& m) const {
  TFGVertexIndexList::Validate(m);
  const int32_t n = VertexIndexList.Count();
  for (const auto& [list, limit, what] : {std::tuple{&NormalIndexList, m.Normals.Count(), "normal"},
                                          std::tuple{&TexCoordIndexList, m.TexCoords.Count(), "texture"}}) {
    if (list->Count() == 0) {
      // The vertex indices serve this attribute too.
      if (limit > 0 && limit < m.Vertices.Count()) CheckIndices(VertexIndexList, limit, what);
      continue;
    }
    // Position k in each list describes the same corner, so a list in use must be as long as the
    // vertex index list.
    if (list->Count() != n)
      throw EInvalidVectorFile(std::string(what) + " index list holds " + std::to_string(list->Count()) +
                               " entries for " + std::to_string(n) + " vertex indices");
    CheckIndices(*list, limit, what);
  }
}

void TFGVertexNormalTexIndexList::StoreToWriter(TVirtualWriter& writer) const {
  TFGVertexIndexList::StoreToWriter(writer);
  writer.WriteIntValue(0);
  NormalIndexList.StoreToWriter(writer);
  TexCoordIndexList.StoreToWriter(writer);
}

void TFGVertexNormalTexIndexList::RestoreFromReader(TVirtualReader& reader) {
  TFGVertexIndexList::RestoreFromReader(reader);
  const int32_t version = reader.ReadIntValue();
  if (version != 0) RaiseUnknownArchiveVersion(version);
  NormalIndexList.RestoreFromReader(reader);
  TexCoordIndexList.RestoreFromReader(reader);
}

// ---------------------------------------------------------------------------
// TFGIndexTexCoordList

const TVec3f* TFGIndexTexCoordList::TexCoordAt(int32_t k) const { return ItemOrNull(CornerTexCoords, k); }

void TFGIndexTexCoordList::Draw(TRenderContextInfo& ctx) { DrawImmediate(ctx, true); }

void TFGIndexTexCoordList::ConvertToUnindexed() { ConvertLists(false, true); }

// The coordinates are paired with the vertex indices by position, so the counts must be equal; an
// empty list is accepted only for a group without indices.
void TFGIndexTexCoordList::Validate(const TMeshObject& m) const {
  TFGVertexIndexList::Validate(m);
  if (CornerTexCoords.Count() != VertexIndexList.Count())
    throw EInvalidVectorFile(std::to_string(CornerTexCoords.Count()) + " corner texture coordinates for " +
                             std::to_string(VertexIndexList.Count()) + " vertex indices");
}

void TFGIndexTexCoordList::StoreToWriter(TVirtualWriter& writer) const {
  TFGVertexIndexList::StoreToWriter(writer);
  writer.WriteIntValue(0);
  CornerTexCoords.StoreToWriter(writer);
}

void TFGIndexTexCoordList::RestoreFromReader(TVirtualReader& reader) {
  TFGVertexIndexList::RestoreFromReader(reader);
  const int32_t version = reader.ReadIntValue();
  if (version != 0) RaiseUnknownArchiveVersion(version);
  CornerTexCoords.RestoreFromReader(reader);
}

// ---------------------------------------------------------------------------
// TFaceGroups

TFaceGroups::~TFaceGroups() { Clear(); }

// Owner is reset before each delete so that the group's destructor does not call Remove on the
// list being walked. The base Clear then drops the pointers, which are dangling by that point.
void TFaceGroups::Clear() {
  for (int32_t i = Count() - 1; i >= 0; --i) {
    TFaceGroup* g = GetItems(i);
    if (!g) continue;
    g->Owner = nullptr;
    delete g;
  }
  TPersistentObjectList::Clear();
}

// Resolves each material name once, so later steps need no search by name. Without a library, or
// for a group without a name, the cache is set to nullptr, which also discards an earlier result.
void TFaceGroups::CacheMaterials(TKRTMaterialLibrary* library) {
  for (int32_t i = 0; i < Count(); ++i) {
    TFaceGroup* g = GetItems(i);
    g->MaterialCache = library && !g->MaterialName.empty() ? library->Materials().FindByName(g->MaterialName) : nullptr;
  }
}

void TFaceGroups::DropCachedMaterials() {
  for (int32_t i = 0; i < Count(); ++i) GetItems(i)->MaterialCache = nullptr;
}

void TFaceGroups::AppendTriangles(TAffineVectorList* vertices, TAffineVectorList* texCoords,
                                  TAffineVectorList* normals) const {
  for (int32_t i = 0; i < Count(); ++i) GetItems(i)->AppendTriangles(vertices, texCoords, normals);
}

void TFaceGroups::ConvertToUnindexed() {
  for (int32_t i = 0; i < Count(); ++i) GetItems(i)->ConvertToUnindexed();
}

// Puts opaque groups before blended ones, as blending needs what lies behind to be drawn already.
// Within each part, equal materials and then equal lightmaps end up side by side, which saves
// state changes.
void TFaceGroups::SortByMaterial() {
  TKRTBaseMesh* mesh = Owner ? Owner->BaseMesh() : nullptr;
  // The comparison reads MaterialCache to tell blended groups apart, so it must be filled first.
  // Without a mesh or library every group counts as opaque and only names and lightmaps decide.
  CacheMaterials(mesh ? mesh->MaterialLibrary() : nullptr);
  auto blended = [](const TFaceGroup* g) { return g->MaterialCache && g->MaterialCache->Material().IsBlended(); };
  TFaceGroup** first = reinterpret_cast<TFaceGroup**>(List());
  // Stable, so groups with the same material and lightmap keep their relative order.
  std::stable_sort(first, first + Count(), [&](const TFaceGroup* a, const TFaceGroup* b) {
    if (blended(a) != blended(b)) return !blended(a);
    if (a->MaterialName != b->MaterialName) return a->MaterialName < b->MaterialName;
    return a->LightmapMaterialIndex < b->LightmapMaterialIndex;
  });
}

// Makes deep copies: each group is recreated in its own class, filled from the source and given
// this list as its owner. Sources of another type are left to the base class.
void TFaceGroups::Assign(const TPersistent* source) {
  const auto* src = dynamic_cast<const TFaceGroups*>(source);
  if (!src) {
    TPersistentObjectList::Assign(source);
    return;
  }
  // Without this test, Clear would delete the very groups about to be copied.
  if (src == this) return;
  Clear();
  for (int32_t i = 0; i < src->Count(); ++i) {
    std::unique_ptr<TPersistentObject> copy = src->GetItems(i)->CreateInstance();
    copy->Assign(src->GetItems(i));
    static_cast<TFaceGroup*>(copy.get())->Owner = this;
    Add(copy.release());
  }
}

// Refuses nullptr as well, since dynamic_cast passes it through.
bool TFaceGroups::AcceptsItem(const TPersistentObject* object) const {
  return dynamic_cast<const TFaceGroup*>(object) != nullptr;
}

void TFaceGroups::RestoreFromReader(TVirtualReader& reader) {
  Clear();
  try {
    TPersistentObjectList::RestoreFromReader(reader);
  } catch (...) {
    Clear();  // none of a half-read list stays
    throw;
  }
  // Owners are set once the whole list has been read. Until then the groups cannot reach their
  // mesh object through this list.
  for (int32_t i = 0; i < Count(); ++i) GetItems(i)->Owner = this;
}

}  // namespace engine
