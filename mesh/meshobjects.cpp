// Mesh objects, morph targets and the mesh-object list. The face groups
// live in facegroups.cpp.
//
// Sections:
//   TBaseMeshObject
//   TMeshObject: lists, triangles, tangent space, drawing, storage
//   Morph targets
//   TMeshObjectList
#include "mesh/meshobjects.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "base/maths/vectorgeometry.h"
#include "mesh/basemesh.h"
#include "mesh/meshutils.h"
#include "mesh/vectorfile.h"
#include "render/context/opengl.h"
#include "render/context/rendercontext.h"
#include "render/context/state_cache.h"
#include "render/images/texcoord_mapping.h"
#include "render/materials/materiallibrary.h"

namespace engine {

namespace {

// The comma expression registers the classes during static initialisation and yields true. Nothing
// reads the constant; it exists to run the calls.
[[maybe_unused]] const bool registeredMeshobjects =
    (RegisterPersistentClass<TMeshObject>(), RegisterPersistentClass<TMorphableMeshObject>(),
     RegisterPersistentClass<TMeshMorphTarget>(), RegisterPersistentClass<TMeshMorphTargetList>(),
     RegisterPersistentClass<TMeshObjectList>(), RegisterPersistentClass<TFaceGroups>(), true);

// Extra texture-coordinate sets one stream may declare.
constexpr int32_t kMaxExtraSets = 32;

// Bits of TMeshObject::enabledArrays_.
constexpr uint32_t kVertexArray = 1, kNormalArray = 2, kColorArray = 4, kTexCoordArray = 8, kLightmapArray = 16;
// Extra set k owns bit 5 + k, directly above the five fixed bits: set 2 is 1 << 7 = 128.
// BindArrays and UnbindArrays must agree on this layout.
constexpr int kExtraArrayShift = 5;

// The direction follows the winding: (0,0,0), (1,0,0), (0,1,0) give (0,0,1). Normalising here
// makes large and small triangles weigh the same when ComputeNormals sums them at a shared vertex.
TVec3f FaceNormal(const TVec3f& p1, const TVec3f& p2, const TVec3f& p3) {
  return Vec3fNormalize(Vec3fCross(Vec3fSub(p2, p1), Vec3fSub(p3, p1)));
}

// Normalises every item; a zero item becomes (1, 0, 0).
void NormalizeSafe(TAffineVectorList& list, int32_t from = 0) {
  // Items before from are left alone, so ComputeNormals can append new normals without touching
  // existing ones.
  for (int32_t i = from; i < list.Count(); ++i) {
    TVec3f& v = list[i];
    if (Vec3fIsZero(v))
      v = {1, 0, 0};
    else
      v = Vec3fNormalize(v);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// TBaseMeshObject

void TBaseMeshObject::Clear() {
  Normals.RemoveAllItems();
  Vertices.RemoveAllItems();
}

void TBaseMeshObject::ComputeExtents(TVec3f& min, TVec3f& max) const { Vertices.ComputeBounds(min, max); }

void TBaseMeshObject::UpdateExtentsCache() {
  const TVec3f zero{};
  // Two zero corners mean the cache is unfilled. Once other values are stored they are kept
  // without looking at the vertices again, so a caller that wants fresh extents has to zero both
  // corners first.
  if (Vec3fEquals(ExtentsMin, ExtentsMax) && Vec3fEquals(ExtentsMin, zero)) ComputeExtents(ExtentsMin, ExtentsMax);
}

// Adds to the caller's totals instead of returning a mean, so several objects can share one sum in
// which each vertex weighs the same. Vertices (0,0,0) and (2,0,0) add (2,0,0) and 2, and dividing
// gives (1,0,0).
void TBaseMeshObject::AddToBarycenterSum(TVec3f& sum, int32_t& count) const {
  sum = Vec3fAdd(sum, Vertices.SumItems());
  count += Vertices.Count();
}

void TBaseMeshObject::OffsetVertices(const TVec3f& delta) { Vertices.OffsetItems(delta); }

std::unique_ptr<TAffineVectorList> TBaseMeshObject::CollectTriangles(TAffineVectorList*,
                                                                     TAffineVectorList* normals) const {
  auto result = std::make_unique<TAffineVectorList>();
  // A vertex count that is not a multiple of three cannot be a plain triangle list, and the result
  // then stays empty.
  if (Vertices.Count() % 3 == 0) result->Assign(&Vertices);
  if (normals) normals->Assign(&Normals);
  return result;
}

// Works in two ways. Without normalIndices it rebuilds Normals parallel to Vertices; with it, new
// normals are appended and the index of the normal for each visited corner is reported. In both, a
// vertex's normal is the normalised sum of the normals of the triangles using it.
void TBaseMeshObject::ComputeNormals(const TIntegerList& vertexIndices, TMeshObjectDrawMode mode,
                                     TIntegerList* normalIndices) {
  const int32_t n = vertexIndices.Count();
  // Checked before Normals is changed, so a bad index leaves the object as it was.
  for (int32_t i : vertexIndices)
    if (i < 0 || i >= Vertices.Count())
      throw EInvalidVectorFile("ComputeNormals: vertex index " + std::to_string(i) + " outside " +
                               std::to_string(Vertices.Count()) + " vertices");
  // Visits every triangle's corners (as index-list positions) in order.
  auto forEachTriangle = [&](auto&& visit) {
    if (mode == odmTriangles) {
      // Leftover indices that do not fill a triangle are ignored: seven indices give two
      // triangles. The count is signed, so fewer than three simply skip the loop.
      for (int32_t k = 0; k <= n - 3; k += 3) visit(k, k + 1, k + 2);
    } else if (mode == odmTriangleStrip) {
      // Winding alternates along a strip, so odd triangles swap their last two corners. Four
      // indices visit 0, 1, 2 and then 1, 3, 2, which keeps the normals on one side.
      for (int32_t k = 0; k <= n - 3; ++k)
        if (k % 2 == 0)
          visit(k, k + 1, k + 2);
        else
          visit(k, k + 2, k + 1);
    }
  };
  if (!normalIndices) {
    // Emptying the list first makes the added items all zero, so no old normal enters the sums.
    Normals.SetItemCount(0);
    Normals.AddZeroedItems(Vertices.Count());
    forEachTriangle([&](int32_t a, int32_t b, int32_t c) {
      const int32_t ia = vertexIndices[a], ib = vertexIndices[b], ic = vertexIndices[c];
      const TVec3f fn = FaceNormal(Vertices[ia], Vertices[ib], Vertices[ic]);
      for (int32_t v : {ia, ib, ic}) Normals.AddToItem(v, fn);
    });
    // A vertex that no triangle uses still has a zero sum here and also ends as (1, 0, 0).
    NormalizeSafe(Normals);
    return;
  }
  // Remembers where the new normals begin, so the final pass normalises just those.
  const int32_t first = Normals.Count();
  std::vector<int32_t> newNormal(size_t(Vertices.Count()), -1);
  forEachTriangle([&](int32_t a, int32_t b, int32_t c) {
    const int32_t ia = vertexIndices[a], ib = vertexIndices[b], ic = vertexIndices[c];
    const TVec3f fn = FaceNormal(Vertices[ia], Vertices[ib], Vertices[ic]);
    for (int32_t v : {ia, ib, ic}) {
      int32_t& slot = newNormal[size_t(v)];
      // The first use of a vertex creates its normal and later uses share it. The reference points
      // into newNormal, so growing Normals does not invalidate it.
      if (slot < 0) slot = Normals.AppendXYZ(0, 0, 0);
      Normals.AddToItem(slot, fn);
      // One index is written per visited corner, in visiting order; for a list of whole triangles
      // the result therefore runs parallel to vertexIndices.
      normalIndices->AppendValue(slot);
    }
  });
  // Degenerate triangles leave zero sums: those become (1, 0, 0).
  NormalizeSafe(Normals, first);
}

void TBaseMeshObject::StoreToWriter(TVirtualWriter& writer) const {
  // The version number leads, and the fields after it must keep the order in which
  // RestoreFromReader takes them.
  writer.WriteIntValue(1);
  writer.WriteStrValue(Name);
  Vertices.StoreToWriter(writer);
  Normals.StoreToWriter(writer);
  writer.WriteBoolValue(Visible);
}

void TBaseMeshObject::RestoreFromReader(TVirtualReader& reader) {
  const int32_t version = reader.ReadIntValue();
  if (version < 0 || version > 1) RaiseUnknownArchiveVersion(version);
  Name = reader.ReadStrValue();
  Vertices.RestoreFromReader(reader);
  Normals.RestoreFromReader(reader);
  // Version 0 data has no visibility flag, and such objects come in as visible.
  Visible = version >= 1 ? reader.ReadBoolValue() : true;
}

// ---------------------------------------------------------------------------
// TMeshObject

TMeshObject::TMeshObject(TMeshObjectList* owner) : Owner(owner) {
  // Passing an owner puts the object into that list, whose Clear will delete it, so the caller
  // must not add or delete it again.
  if (owner) owner->Add(this);
}

TMeshObject::~TMeshObject() {
  // Deleting an object directly takes it out of its list. TMeshObjectList::Clear sets Owner to
  // null first so that this does not change the list while it is being walked.
  if (Owner) Owner->Remove(this);
}

// Creates missing sets on demand: asking for set 3 of an object with none creates empty sets 0 to
// 3. The sets are held by pointer, so references returned earlier stay valid when the vector
// grows.
TAffineVectorList& TMeshObject::GetExtraTexCoordSet(int32_t i) {
  if (i < 0 || i >= kMaxExtraSets)
    throw EInvalidVectorFile("Mesh object \"" + Name + "\": texture coordinate set " + std::to_string(i));
  while (int32_t(ExtraTexCoordSets.size()) <= i) ExtraTexCoordSets.push_back(std::make_unique<TAffineVectorList>());
  return *ExtraTexCoordSets[size_t(i)];
}

TKRTBaseMesh* TMeshObject::BaseMesh() const { return Owner ? Owner->Owner : nullptr; }

int32_t TMeshObject::GetTriangleCount() const {
  switch (Mode) {
    case odmTriangles:
      return Vertices.Count() / 3;
    case odmTriangleStrip:
      // Each vertex after the first two adds a triangle, so five vertices give three; the maximum
      // keeps zero or one vertex from giving a negative count.
      return std::max(Vertices.Count() - 2, 0);
    case odmFaceGroups: {
      int32_t sum = 0;
      for (int32_t i = 0; i < FaceGroups.Count(); ++i) sum += FaceGroups.GetItems(i)->GetTriangleCount();
      return sum;
    }
  }
  return 0;
}

void TMeshObject::PrepareMaterials(TRenderContextInfo& ctx) {
  if (Mode != odmFaceGroups || !ctx.MaterialLibrary) return;
  // Relies on the materials cached in the face groups, and groups without one are passed over.
  for (int32_t i = 0; i < FaceGroups.Count(); ++i)
    if (TKRTLibMaterial* m = FaceGroups.GetItems(i)->MaterialCache) m->PrepareMaterial();
}

void TMeshObject::NotifyFaceGroups() {
  // Walking backwards means that a group leaving the list during its own notification would not
  // make the loop skip another.
  for (int32_t i = FaceGroups.Count() - 1; i >= 0; --i) FaceGroups.GetItems(i)->Notify();
}

// Tests the bounding box and not the surface, so a point in an empty corner of the box counts as
// inside. Points exactly on the box faces count too.
bool TMeshObject::ContainsPoint(const TVec3f& point) const {
  TVec3f min, max;
  ComputeExtents(min, max);
  for (int k = 0; k < 3; ++k)
    if (point[k] < min[k] || point[k] > max[k]) return false;
  return true;
}

// Stops at the first problem and reports it with the mesh name and group number. Each group
// receives this object so that it can check itself against the mesh's lists.
void TMeshObject::Validate() const {
  const auto fail = [this](const std::string& what) {
    throw EInvalidVectorFile("Mesh object \"" + Name + "\": " + what);
  };
  if (Mode > odmFaceGroups) fail("unknown draw mode " + std::to_string(int(Mode)));
  for (int32_t i = 0; i < FaceGroups.Count(); ++i) {
    const TFaceGroup* g = FaceGroups.GetItems(i);
    if (!g) fail("face group " + std::to_string(i) + " is missing");
    try {
      g->Validate(*this);
    } catch (const EInvalidVectorFile& e) {
      // Wraps the group's own message, so the final text names the mesh, the group and the cause.
      fail("face group " + std::to_string(i) + ": " + e.what());
    }
  }
}

void TMeshObject::Clear() {
  TBaseMeshObject::Clear();
  FaceGroups.Clear();
  Colors.RemoveAllItems();
  TexCoords.RemoveAllItems();
  LightmapUVs.RemoveAllItems();
  // The sets are emptied but kept, so their numbers and references to them remain valid.
  for (auto& set : ExtraTexCoordSets) set->RemoveAllItems();
}

void TMeshObject::ComputeExtents(TVec3f& min, TVec3f& max) const { TBaseMeshObject::ComputeExtents(min, max); }

std::unique_ptr<TAffineVectorList> TMeshObject::CollectTriangles(TAffineVectorList* texCoords,
                                                                 TAffineVectorList* normals) const {
  switch (Mode) {
    case odmTriangles: {
      auto result = TBaseMeshObject::CollectTriangles(texCoords, normals);
      // The base method does not fill texCoords, so the list is copied here.
      if (texCoords) texCoords->Assign(&TexCoords);
      return result;
    }
    case odmTriangleStrip: {
      auto result = std::make_unique<TAffineVectorList>();
      // Positions, texture coordinates and normals are expanded by the same function, which keeps
      // the output lists parallel corner by corner.
      StripToTriangles(Vertices, *result);
      if (texCoords) {
        texCoords->RemoveAllItems();
        StripToTriangles(TexCoords, *texCoords);
      }
      if (normals) {
        normals->RemoveAllItems();
        StripToTriangles(Normals, *normals);
      }
      return result;
    }
    case odmFaceGroups: {
      auto result = std::make_unique<TAffineVectorList>();
      // Each group adds its own triangles, because the indices and possibly the texture
      // coordinates belong to the groups.
      FaceGroups.AppendTriangles(result.get(), texCoords, normals);
      return result;
    }
  }
  // Reached for a mode outside the enum; TMeshObjectList::CollectTriangles skips an object that
  // returns null.
  return nullptr;
}

void TMeshObject::ConvertToUnindexed() {
  if (Mode == odmFaceGroups) FaceGroups.ConvertToUnindexed();
}

// Fills in constant directions without looking at triangles or texture coordinates. Use
// ComputeTangentSpace for directions that follow the surface.
void TMeshObject::ResetTangentSpace() {
  TangentSpaceBuilt = true;
  const int32_t n = Vertices.Count();
  TAffineVectorList& tangents = Tangents();
  TAffineVectorList& binormals = Binormals();
  // One entry per vertex is needed because BindArrays leaves out an extra set shorter than the
  // vertex list.
  tangents.SetItemCount(n);
  binormals.SetItemCount(n);
  for (int32_t i = 0; i < n; ++i) tangents[i] = {1, 0, 0}, binormals[i] = {0, 0, 1};
}

namespace {

// The tangent (axis 0: ordered by v, interpolating u) or binormal (axis 1:
// ordered by u, interpolating v) of corner `mid` of a triangle.
TVec3f CornerTangent(const TVec3f p[3], const TVec3f tc[3], int mid, const TVec3f& normal, int axis) {
  // Order the three corners by the coordinate `order` and take the middle
  // one's neighbours as a and b.
  const int order = axis == 0 ? 1 : 0;  // v for tangents, u for binormals
  const int other = 1 - order;
  int idx[3] = {0, 1, 2};
  // After sorting, a and b have the lowest and highest ordering coordinate and m lies between
  // them, so the edge from a to b must pass through m's value.
  std::sort(idx, idx + 3, [&](int x, int y) { return tc[x][order] < tc[y][order]; });
  (void)mid;
  const int a = idx[0], m = idx[1], b = idx[2];
  const float span = tc[b][order] - tc[a][order];
  // This is how far along that edge m's value lies: v values of 0, 0.25 and 1 give s = 0.25. A
  // zero span would divide by zero, so s = 1 picks corner b instead.
  const float s = span == 0 ? 1.0f : (tc[m][order] - tc[a][order]) / span;
  // P has the same ordering coordinate as m, so the line between them runs along the other texture
  // axis alone.
  const TVec3f P = Vec3fLerp(p[a], p[b], s);
  const float star = tc[a][other] + (tc[b][other] - tc[a][other]) * s;
  TVec3f t = Vec3fSub(P, p[m]);
  // star is the other coordinate at P. If m has the smaller value, P - m points to growing values
  // and is turned round; the result thus points to falling values in both cases, and neighbouring
  // triangles do not cancel out through sign alone.
  if (tc[m][other] < star) t = Vec3fNegate(t);
  // Removes the part along the normal so the vector lies in the tangent plane; this needs a normal
  // of unit length.
  t = Vec3fSub(t, Vec3fScale(normal, Vec3fDot(t, normal)));
  // A zero vector is passed on unchanged and adds nothing to the vertex's sum.
  return Vec3fIsZero(t) ? t : Vec3fNormalize(t);
}

}  // namespace

// Sums a tangent and a binormal from every triangle corner into the entries of its vertex, then
// normalises. Vertices shared by several triangles get an averaged direction. Triangles are
// numbered as in GetTriangleCount, across all face groups in grouped mode.
void TMeshObject::ComputeTangentSpace() {
  TangentSpaceBuilt = true;
  const int32_t n = Vertices.Count();
  TAffineVectorList& tangents = Tangents();
  TAffineVectorList& binormals = Binormals();
  tangents.SetItemCount(0);
  binormals.SetItemCount(0);
  tangents.AddZeroedItems(n);
  binormals.AddZeroedItems(n);
  // The lists are used just when they run parallel to the vertices. Otherwise the normal defaults
  // to +Z and the texture coordinates to zero.
  const bool haveNormals = Normals.Count() == n, haveTex = TexCoords.Count() == n;
  const int32_t triangles = GetTriangleCount();
  for (int32_t t = 0; t < triangles; ++t) {
    int32_t v[3];
    if (Mode == odmTriangles) {
      v[0] = 3 * t, v[1] = 3 * t + 1, v[2] = 3 * t + 2;
    } else if (Mode == odmTriangleStrip) {
      // Odd strip triangles need no corner swap here, because CornerTangent orders the corners by
      // texture coordinate and does not use the winding.
      v[0] = t, v[1] = t + 1, v[2] = t + 2;
    } else {
      // Face groups: find the group holding triangle t.
      int32_t rest = t;
      // Triangle numbers run through the groups in order, and rest is the number within the
      // current one. With groups of 4 and 6 triangles, triangle 5 becomes number 1 of the second
      // group.
      const TFGVertexIndexList* group = nullptr;
      for (int32_t g = 0; g < FaceGroups.Count(); ++g) {
        const TFaceGroup* fg = FaceGroups.GetItems(g);
        const int32_t c = fg->GetTriangleCount();
        if (rest < c) {
          group = dynamic_cast<const TFGVertexIndexList*>(fg);
          break;
        }
        rest -= c;
      }
      int32_t pos[3];
      // Groups that are not vertex index lists, or that cannot name the corners, contribute
      // nothing.
      if (!group || !group->CornerPositions(rest, pos)) continue;
      // CornerPositions gives places in the group's index list, and this turns them into vertex
      // numbers.
      for (int k = 0; k < 3; ++k) v[k] = group->VertexIndexList[pos[k]];
    }
    TVec3f p[3], tc[3];
    for (int k = 0; k < 3; ++k) {
      p[k] = Vertices[v[k]];
      tc[k] = haveTex ? TexCoords[v[k]] : TVec3f{};
    }
    for (int k = 0; k < 3; ++k) {
      const TVec3f normal = haveNormals ? Normals[v[k]] : TVec3f{0, 0, 1};
      tangents.AddToItem(v[k], CornerTangent(p, tc, k, normal, 0));
      binormals.AddToItem(v[k], CornerTangent(p, tc, k, normal, 1));
    }
  }
  NormalizeSafe(tangents);
  NormalizeSafe(binormals);
}

// --- Drawing

void TMeshObject::BindArrays(TRenderContextInfo& ctx, bool force) {
  const bool noColor = ctx.IgnoreMaterials;
  const bool picking = ctx.DrawState == TDrawState::dsPicking;
  const int32_t n = Vertices.Count();
  // Once declared, repeated calls do almost nothing. The exception is a changed set of texture
  // units for the mapped coordinates, since a material pass can switch units between draws and the
  // pointer must then be set again.
  if (arraysDeclared_ && !force) {
    if (!noColor && !picking && TexCoords.Count() >= n && n > 0 && GetTexCoordUnitBits() != texMappingMask_) {
      MappedTexCoordPointer(2, GL_FLOAT, sizeof(TVec3f), TexCoords.List());
      MappedEnableClientState(GL_TEXTURE_COORD_ARRAY);
      enabledArrays_ |= kTexCoordArray;
      texMappingMask_ = GetTexCoordUnitBits();
    }
    return;
  }
  // Every array is declared only when it covers every vertex the indices
  // may reach, so GL never reads past a list.
  if (n > 0) {
    glVertexPointer(3, GL_FLOAT, 0, Vertices.List());
    glEnableClientState(GL_VERTEX_ARRAY);
    enabledArrays_ |= kVertexArray;
  } else {
    glDisableClientState(GL_VERTEX_ARRAY);
  }
  if (noColor) {
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    MappedDisableClientState(GL_TEXTURE_COORD_ARRAY);
  } else {
    if (n > 0 && Normals.Count() >= n) {
      glNormalPointer(GL_FLOAT, 0, Normals.List());
      glEnableClientState(GL_NORMAL_ARRAY);
      enabledArrays_ |= kNormalArray;
    }
    if (n > 0 && Colors.Count() >= n) {
      glColorPointer(4, GL_FLOAT, 0, Colors.List());
      glEnableClientState(GL_COLOR_ARRAY);
      enabledArrays_ |= kColorArray;
    }
    if (n > 0 && TexCoords.Count() >= n) {
      // Two floats are read per vertex with the stride of a three-float item, so the third
      // component is skipped.
      MappedTexCoordPointer(2, GL_FLOAT, sizeof(TVec3f), TexCoords.List());
      MappedEnableClientState(GL_TEXTURE_COORD_ARRAY);
      enabledArrays_ |= kTexCoordArray;
    } else {
      MappedDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    if (GLCaps.ARB_multitexture && glClientActiveTextureARB) {
      if (n > 0 && LightmapUVs.Count() >= n) {
        // The lightmap coordinates go to texture unit 1. glTexCoordPointer and the enable call act
        // on the active client unit, so the unit has to be chosen first.
        glClientActiveTextureARB(GL_TEXTURE1_ARB);
        glTexCoordPointer(2, GL_FLOAT, sizeof(TTexPoint), LightmapUVs.List());
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        enabledArrays_ |= kLightmapArray;
      }
      // Extra set k goes to unit k, so set 0 takes over unit 0 from TexCoords and set 1 takes over
      // unit 1 from the lightmap. Sets from 8 on are not sent.
      for (size_t k = 0; k < ExtraTexCoordSets.size() && k < 8; ++k) {
        const TAffineVectorList& set = *ExtraTexCoordSets[k];
        if (n == 0 || set.Count() < n) continue;
        glClientActiveTextureARB(GLenum(GL_TEXTURE0_ARB + k));
        glTexCoordPointer(3, GL_FLOAT, sizeof(TVec3f), set.List());
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        enabledArrays_ |= 1u << (kExtraArrayShift + k);
      }
      // Back to unit 0, because later client calls would otherwise change the last unit chosen
      // above.
      glClientActiveTextureARB(GL_TEXTURE0_ARB);
    }
  }
  // A lock promises GL that the arrays stay unchanged until the unlock in UnbindArrays. Objects
  // with lightmap coordinates are left unlocked.
  if (GLCaps.EXT_compiled_vertex_array && glLockArraysEXT && LightmapUVs.Count() == 0 && n > 0) {
    glLockArraysEXT(0, n);
    arraysLocked_ = true;
  }
  lastLightmapIndex_ = -1;
  arraysDeclared_ = true;
  lightmapUnitEnabled_ = false;
  // Picking does not record the units, so a later call outside picking can see a difference and
  // set the pointer again.
  if (!picking) texMappingMask_ = GetTexCoordUnitBits();
}

void TMeshObject::UnbindArrays(TRenderContextInfo&) {
  // Lets Draw call this in every case, even when no arrays were declared.
  if (!arraysDeclared_) return;
  // Texture unit 1 is switched off if drawing turned it on, and unit 0 is made active again for
  // the code that follows.
  if (lightmapUnitEnabled_ && glActiveTextureARB) {
    glActiveTextureARB(GL_TEXTURE1_ARB);
    glDisable(GL_TEXTURE_2D);
    glActiveTextureARB(GL_TEXTURE0_ARB);
    lightmapUnitEnabled_ = false;
  }
  if (arraysLocked_ && glUnlockArraysEXT) glUnlockArraysEXT();
  arraysLocked_ = false;
  // Undoes what the bits say was enabled, so arrays that this object did not enable are left
  // alone.
  if (enabledArrays_ & kVertexArray) glDisableClientState(GL_VERTEX_ARRAY);
  if (enabledArrays_ & kNormalArray) glDisableClientState(GL_NORMAL_ARRAY);
  if (enabledArrays_ & kColorArray) glDisableClientState(GL_COLOR_ARRAY);
  if (enabledArrays_ & kTexCoordArray) MappedDisableClientState(GL_TEXTURE_COORD_ARRAY);
  // Bits 4 and up stand for the lightmap and the extra sets. With just the four basic arrays the
  // mask is at most 15, the shift gives zero and the unit switching is skipped.
  if (glClientActiveTextureARB && (enabledArrays_ >> 4)) {
    if (enabledArrays_ & kLightmapArray) {
      glClientActiveTextureARB(GL_TEXTURE1_ARB);
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    for (int k = 0; k < 8; ++k)
      if (enabledArrays_ & (1u << (kExtraArrayShift + k))) {
        glClientActiveTextureARB(GLenum(GL_TEXTURE0_ARB + k));
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
      }
    glClientActiveTextureARB(GL_TEXTURE0_ARB);
  }
  enabledArrays_ = 0;
  arraysDeclared_ = false;
}

void TMeshObject::DrawImmediate(TRenderContextInfo&) {
  const int32_t n = Vertices.Count();
  // An attribute is sent when its list has exactly one entry per vertex; a list of another length
  // is ignored, which also keeps the indexing below in range.
  const bool normals = Normals.Count() == n, colors = Colors.Count() == n, tex = TexCoords.Count() == n;
  const bool multi = GLCaps.ARB_multitexture && glMultiTexCoord3fvARB;
  bool useSet[8] = {};
  for (size_t k = 0; k < ExtraTexCoordSets.size() && k < 8; ++k)
    useSet[k] = multi && ExtraTexCoordSets[k]->Count() == n;
  glBegin(Mode == odmTriangles ? GL_TRIANGLES : GL_TRIANGLE_STRIP);
  for (int32_t i = 0; i < n; ++i) {
    if (normals) glNormal3fv(&Normals[i].x);
    if (colors) glColor4fv(&Colors[i].x);
    if (!ExtraTexCoordSets.empty()) {
      // Extra set 0 replaces TexCoords on unit 0. If it has the wrong length or multitexturing is
      // missing, the ordinary coordinates are used instead.
      if (useSet[0])
        glMultiTexCoord3fvARB(GL_TEXTURE0_ARB, &(*ExtraTexCoordSets[0])[i].x);
      else if (tex)
        MappedTexCoord2fv(&TexCoords[i].x);
      for (size_t k = 1; k < ExtraTexCoordSets.size() && k < 8; ++k)
        if (useSet[k]) glMultiTexCoord3fvARB(GLenum(GL_TEXTURE0_ARB + k), &(*ExtraTexCoordSets[k])[i].x);
    } else if (tex) {
      MappedTexCoord2fv(&TexCoords[i].x);
    }
    // Comes last because glVertex emits the vertex with the attributes set so far.
    glVertex3fv(&Vertices[i].x);
  }
  glEnd();
}

namespace {
// Taken once per grouped draw: a group drawn under the current tag is done.
int32_t gFaceGroupDrawTag = 0;
}  // namespace

// Has three ways to draw: groups collected by material over the whole list, neighbouring groups
// with the same material, or no materials at all. The first saves material changes but alters the
// drawing order; the other two keep it.
void TMeshObject::DrawFaceGroups(TRenderContextInfo& ctx) {
  const int32_t n = FaceGroups.Count();
  if (ctx.MaterialLibrary && HasDrawOption(dopGroupByMaterial)) {
    // A fresh tag marks the groups of this draw, so the old marks need no reset.
    const int32_t tag = ++gFaceGroupDrawTag;
    std::vector<TFaceGroup*> run;
    for (int32_t i = 0; i < n; ++i) {
      TFaceGroup* first = FaceGroups.GetItems(i);
      if (first->DrawTag == tag) continue;
      TKRTLibMaterial* material = first->MaterialCache;
      run.clear();
      // Collects the later groups with the same material. For materials A, B, A the first run
      // holds groups 0 and 2, the second holds group 1, and group 2 is then skipped by its tag.
      for (int32_t j = i; j < n; ++j) {
        TFaceGroup* g = FaceGroups.GetItems(j);
        if (g->DrawTag != tag && g->MaterialCache == material) {
          g->DrawTag = tag;
          run.push_back(g);
        }
      }
      // The groups of the run are collected once, so every pass the
      // material asks for draws all of them again.
      if (material) material->BindForRender(ctx);
      // UnbindAfterRender returning true asks for another pass. Without a material the body runs
      // once.
      do {
        for (TFaceGroup* g : run) g->Draw(ctx);
      } while (material && material->UnbindAfterRender(ctx));
    }
  } else if (ctx.MaterialLibrary) {
    int32_t i = 0;
    while (i < n) {
      TFaceGroup* first = FaceGroups.GetItems(i);
      TKRTLibMaterial* material = first->MaterialCache;
      // There is nothing to bind for such a group, so it is drawn by itself under the current
      // state.
      if (!material) {
        first->Draw(ctx);
        ++i;
        continue;
      }
      // The group at i matches its own material, so j ends at least one past i and the outer loop
      // advances. Materials A, B, A are bound three times here.
      int32_t j = i;
      while (j < n && FaceGroups.GetItems(j)->MaterialCache == material) ++j;
      material->BindForRender(ctx);
      do {
        for (int32_t k = i; k < j; ++k) FaceGroups.GetItems(k)->Draw(ctx);
      } while (material->UnbindAfterRender(ctx));
      i = j;
    }
  } else {
    for (int32_t i = 0; i < n; ++i) FaceGroups.GetItems(i)->Draw(ctx);
    // No material was bound on this path, so the culling state below needs no restoring.
    return;
  }
  // Materials may have changed face culling, so the context's setting is put back for what is
  // drawn next.
  if (ctx.StateCache) ctx.StateCache->SetStateEnabled(TKRTGLState::CullFace, ctx.FaceCulling);
}

void TMeshObject::Draw(TRenderContextInfo& ctx) {
  // Starts each draw with nothing declared, so arrays are set up afresh and changes to the lists
  // since the last draw are seen.
  arraysDeclared_ = false;
  texMappingMask_ = 0;
  if (Mode == odmTriangles || Mode == odmTriangleStrip) {
    if (Vertices.Count() > 0) DrawImmediate(ctx);
  } else if (Mode == odmFaceGroups) {
    DrawFaceGroups(ctx);
  }
  // After DrawImmediate this returns at once, since that path declares no arrays.
  UnbindArrays(ctx);
}

// --- Copies and storage

void TMeshObject::Assign(const TPersistent* source) {
  const auto* src = dynamic_cast<const TMeshObject*>(source);
  // The copy through the filer needs both sides to have exactly the same class, because they must
  // write and read the same fields. Other sources go to the base class.
  if (!src || typeid(*src) != typeid(*this)) {
    TBaseMeshObject::Assign(source);
    return;
  }
  // Through the filer: every list and face group is copied, nothing shared.
  TMeshObjectList* owner = Owner;
  TPersistentObject::Assign(source);
  // The copy stays in its own list; the source's list must not become its owner.
  Owner = owner;
}

void TMeshObject::StoreToWriter(TVirtualWriter& writer) const {
  TBaseMeshObject::StoreToWriter(writer);
  // A second version number for this class's own fields: 1 added the lightmap coordinates and 2
  // the extra sets with their two indices.
  writer.WriteIntValue(2);
  TexCoords.StoreToWriter(writer);
  LightmapUVs.StoreToWriter(writer);
  Colors.StoreToWriter(writer);
  FaceGroups.StoreToWriter(writer);
  writer.WriteIntValue(Mode);
  // The options are stored as a length of 1 followed by one raw byte.
  writer.WriteIntValue(1);
  writer.WriteRaw(&DrawOptions, 1);
  writer.WriteIntValue(int32_t(ExtraTexCoordSets.size()));
  for (const auto& set : ExtraTexCoordSets) set->StoreToWriter(writer);
  writer.WriteIntValue(BinormalSetIndex);
  writer.WriteIntValue(TangentSetIndex);
}

void TMeshObject::RestoreFromReader(TVirtualReader& reader) {
  TBaseMeshObject::RestoreFromReader(reader);
  const int32_t version = reader.ReadIntValue();
  if (version < 0 || version > 2) RaiseUnknownArchiveVersion(version);
  TexCoords.RestoreFromReader(reader);
  if (version >= 1)
    LightmapUVs.RestoreFromReader(reader);
  else
    LightmapUVs.RemoveAllItems();
  Colors.RestoreFromReader(reader);
  FaceGroups.RestoreFromReader(reader);
  const int32_t mode = reader.ReadIntValue();
  // Checked before the cast, so Mode cannot take a value that the switches here do not handle.
  if (mode < odmTriangles || mode > odmFaceGroups)
    throw EFilerException(std::string(ClassName()) + ": unknown draw mode " + std::to_string(mode));
  Mode = TMeshObjectDrawMode(mode);
  // Drops the stored length; the options are read as a single byte.
  reader.ReadIntValue();
  reader.ReadRaw(&DrawOptions, 1);
  if (version >= 2) {
    const int32_t sets = reader.ReadIntValue();
    // Refuses a damaged count before sets are created for it.
    if (sets < 0 || sets > kMaxExtraSets)
      throw EFilerException(std::string(ClassName()) + ": " + std::to_string(sets) + " texture coordinate sets");
    ExtraTexCoordSets.clear();
    for (int32_t i = 0; i < sets; ++i) GetExtraTexCoordSet(i).RestoreFromReader(reader);
    BinormalSetIndex = reader.ReadIntValue();
    TangentSetIndex = reader.ReadIntValue();
    // These indices later select extra sets, so they must lie within the limit that
    // GetExtraTexCoordSet enforces.
    for (int32_t index : {BinormalSetIndex, TangentSetIndex})
      if (index < 0 || index >= kMaxExtraSets)
        throw EFilerException(std::string(ClassName()) + ": texture coordinate set " + std::to_string(index));
  }
}

// ---------------------------------------------------------------------------
// Morph targets

TMeshMorphTarget::TMeshMorphTarget(TMeshMorphTargetList* owner) : Owner(owner) {
  // As with mesh objects, the target enters the list that is given as its owner.
  if (owner) owner->Add(this);
}

TMeshMorphTarget::~TMeshMorphTarget() {
  if (Owner) Owner->Remove(this);
}

void TMeshMorphTarget::StoreToWriter(TVirtualWriter& writer) const {
  TBaseMeshObject::StoreToWriter(writer);
  // This class has no fields of its own yet; the version number leaves room to add some and lets a
  // reader refuse unknown data.
  writer.WriteIntValue(0);
}

void TMeshMorphTarget::RestoreFromReader(TVirtualReader& reader) {
  TBaseMeshObject::RestoreFromReader(reader);
  const int32_t version = reader.ReadIntValue();
  if (version != 0) RaiseUnknownArchiveVersion(version);
}

TMeshMorphTargetList::~TMeshMorphTargetList() { Clear(); }

void TMeshMorphTargetList::Clear() {
  // Detached targets do not call Remove from their destructors, which would change the list while
  // FreeItems is deleting them.
  for (int32_t i = 0; i < Count(); ++i)
    if (auto* t = GetItems(i)) t->Owner = nullptr;
  FreeItems();
  TPersistentObjectList::Clear();
}

void TMeshMorphTargetList::OffsetVertices(const TVec3f& delta) {
  for (int32_t i = 0; i < Count(); ++i) GetItems(i)->OffsetVertices(delta);
}

void TMeshMorphTargetList::Assign(const TPersistent* source) {
  const auto* src = dynamic_cast<const TMeshMorphTargetList*>(source);
  if (!src) {
    TPersistentObjectList::Assign(source);
    return;
  }
  Clear();
  for (int32_t i = 0; i < src->Count(); ++i) {
    // The constructor already adds the new target to this list, so no separate Add follows.
    auto* t = new TMeshMorphTarget(this);
    t->Assign(src->GetItems(i));
    t->Owner = this;
  }
}

bool TMeshMorphTargetList::AcceptsItem(const TPersistentObject* object) const {
  return dynamic_cast<const TMeshMorphTarget*>(object) != nullptr;
}

void TMeshMorphTargetList::RestoreFromReader(TVirtualReader& reader) {
  Clear();
  try {
    TPersistentObjectList::RestoreFromReader(reader);
  } catch (...) {
    Clear();  // none of a half-read list stays
    throw;
  }
  // The owner is not part of the stored data and has to be set again after loading.
  for (int32_t i = 0; i < Count(); ++i) GetItems(i)->Owner = this;
}

// Copies the target into the object's own lists and leaves the target unchanged. An index out of
// range is ignored, and a target without normals keeps the normals currently in the object.
void TMorphableMeshObject::MorphToTarget(int32_t i) {
  if (i < 0 || i >= MorphTargets.Count()) return;
  const TMeshMorphTarget* t = MorphTargets.GetItems(i);
  if (t->Vertices.Count() > 0) Vertices.Assign(&t->Vertices);
  if (t->Normals.Count() > 0) Normals.Assign(&t->Normals);
}

void TMorphableMeshObject::BlendTargets(int32_t a, int32_t b, float t) {
  // The ends are plain copies, so they also work when the two targets differ in size.
  if (t == 0) return MorphToTarget(a);
  if (t == 1) return MorphToTarget(b);
  const int32_t n = MorphTargets.Count();
  if (a < 0 || a >= n || b < 0 || b >= n) return;
  const TMeshMorphTarget* ta = MorphTargets.GetItems(a);
  const TMeshMorphTarget* tb = MorphTargets.GetItems(b);
  // Lists of different lengths have no matching vertices, and the current positions stay. For
  // matching ones, t = 0.25 between 0 and 4 gives 1.
  if (ta->Vertices.Count() > 0 && tb->Vertices.Count() == ta->Vertices.Count())
    Vertices.InterpolateLists(ta->Vertices, tb->Vertices, t);
  if (ta->Normals.Count() > 0 && tb->Normals.Count() == ta->Normals.Count()) {
    Normals.InterpolateLists(ta->Normals, tb->Normals, t);
    // Blending shortens unit normals: halfway between (1,0,0) and (0,1,0) the length is about
    // 0.71.
    Normals.NormalizeItemsSafe();
  }
}

void TMorphableMeshObject::Clear() {
  TMeshObject::Clear();
  MorphTargets.Clear();
}

void TMorphableMeshObject::OffsetVertices(const TVec3f& delta) {
  TMeshObject::OffsetVertices(delta);
  // The targets must move as well, or the next morph would copy back positions without the offset.
  MorphTargets.OffsetVertices(delta);
}

void TMorphableMeshObject::Validate() const {
  TMeshObject::Validate();
  // Morphing copies a target over the own lists: every target must fit the
  // indices the face groups were checked against.
  for (int32_t i = 0; i < MorphTargets.Count(); ++i) {
    const TMeshMorphTarget* t = MorphTargets.GetItems(i);
    const bool badVertices = t->Vertices.Count() > 0 && t->Vertices.Count() != Vertices.Count();
    const bool badNormals = t->Normals.Count() > 0 && t->Normals.Count() != Normals.Count();
    if (badVertices || badNormals)
      throw EInvalidVectorFile("Mesh object \"" + Name + "\": morph target " + std::to_string(i) + " has " +
                               std::to_string(t->Vertices.Count()) + " positions and " +
                               std::to_string(t->Normals.Count()) + " normals for " + std::to_string(Vertices.Count()) +
                               " and " + std::to_string(Normals.Count()));
  }
}

void TMorphableMeshObject::Assign(const TPersistent* source) { TMeshObject::Assign(source); }

void TMorphableMeshObject::StoreToWriter(TVirtualWriter& writer) const {
  TMeshObject::StoreToWriter(writer);
  writer.WriteIntValue(0);
  MorphTargets.StoreToWriter(writer);
}

void TMorphableMeshObject::RestoreFromReader(TVirtualReader& reader) {
  TMeshObject::RestoreFromReader(reader);
  const int32_t version = reader.ReadIntValue();
  if (version != 0) RaiseUnknownArchiveVersion(version);
  MorphTargets.RestoreFromReader(reader);
}

// ---------------------------------------------------------------------------
// TMeshObjectList

TMeshObjectList::~TMeshObjectList() { Clear(); }

void TMeshObjectList::CacheMaterials(TKRTMaterialLibrary* library) {
  // Must run before drawing with a library, since drawing and preparing take the materials from
  // the face groups' caches.
  for (int32_t i = 0; i < Count(); ++i) GetItems(i)->FaceGroups.CacheMaterials(library);
}

void TMeshObjectList::DropCachedMaterials() {
  // Clear calls this, and a half-read list may hold null items.
  for (int32_t i = 0; i < Count(); ++i)
    if (TMeshObject* m = GetItems(i)) m->FaceGroups.DropCachedMaterials();
}

void TMeshObjectList::PrepareMaterials(TRenderContextInfo& ctx) {
  for (int32_t i = 0; i < Count(); ++i)
    if (GetItems(i)->Visible) GetItems(i)->PrepareMaterials(ctx);
}

void TMeshObjectList::DrawMeshObjects(TRenderContextInfo& ctx) {
  for (int32_t i = 0; i < Count(); ++i)
    if (GetItems(i)->Visible) GetItems(i)->Draw(ctx);
}

void TMeshObjectList::NotifyFaceGroups() {
  for (int32_t i = 0; i < Count(); ++i) GetItems(i)->NotifyFaceGroups();
}

void TMeshObjectList::MorphToTarget(int32_t i) {
  // Objects that cannot morph are skipped, and one with too few targets keeps its current shape.
  for (int32_t k = 0; k < Count(); ++k)
    if (auto* m = dynamic_cast<TMorphableMeshObject*>(GetItems(k))) m->MorphToTarget(i);
}

void TMeshObjectList::BlendTargets(int32_t a, int32_t b, float t) {
  for (int32_t k = 0; k < Count(); ++k)
    if (auto* m = dynamic_cast<TMorphableMeshObject*>(GetItems(k))) m->BlendTargets(a, b, t);
}

int32_t TMeshObjectList::TargetFrameCount() {
  // -1 means not counted yet; Clear and RestoreFromReader set it back to that.
  if (morphTargetCount_ < 0) {
    int32_t smallest = std::numeric_limits<int32_t>::max();
    bool any = false;
    for (int32_t k = 0; k < Count(); ++k)
      if (auto* m = dynamic_cast<TMorphableMeshObject*>(GetItems(k))) {
        // The smallest count makes each frame number below the result exist in every morphable
        // object: counts of 10 and 8 give 8. With no morphable object the result is 0.
        smallest = std::min(smallest, m->MorphTargets.Count());
        any = true;
      }
    morphTargetCount_ = any ? smallest : 0;
  }
  return morphTargetCount_;
}

void TMeshObjectList::ComputeTangentSpace() {
  for (int32_t i = 0; i < Count(); ++i) GetItems(i)->ComputeTangentSpace();
}

void TMeshObjectList::ResetTangentSpace() {
  for (int32_t i = 0; i < Count(); ++i) GetItems(i)->ResetTangentSpace();
}

void TMeshObjectList::SetBinormalSetIndex(int32_t index) {
  for (int32_t i = 0; i < Count(); ++i) GetItems(i)->SetBinormalSetIndex(index);
}

void TMeshObjectList::SetTangentSetIndex(int32_t index) {
  for (int32_t i = 0; i < Count(); ++i) GetItems(i)->SetTangentSetIndex(index);
}

void TMeshObjectList::ComputeExtents(TVec3f& min, TVec3f& max) const {
  // Starting with the limits reversed lets the first object replace both. An empty list returns
  // them as they are, with min above max, so callers must expect that.
  min = {1e30f, 1e30f, 1e30f};
  max = {-1e30f, -1e30f, -1e30f};
  for (int32_t i = 0; i < Count(); ++i) {
    TVec3f lo, hi;
    GetItems(i)->ComputeExtents(lo, hi);
    for (int k = 0; k < 3; ++k) min[k] = std::min(min[k], lo[k]), max[k] = std::max(max[k], hi[k]);
  }
}

void TMeshObjectList::OffsetVertices(const TVec3f& delta) {
  for (int32_t i = 0; i < Count(); ++i) GetItems(i)->OffsetVertices(delta);
}

std::unique_ptr<TAffineVectorList> TMeshObjectList::CollectTriangles(TAffineVectorList* texCoords,
                                                                     TAffineVectorList* normals) const {
  auto result = std::make_unique<TAffineVectorList>();
  for (int32_t i = 0; i < Count(); ++i) {
    // Collected into temporary lists because an object may replace the content of the lists it is
    // given, which would lose the results of earlier objects.
    TAffineVectorList objTex, objNormals;
    auto tris = GetItems(i)->CollectTriangles(texCoords ? &objTex : nullptr, normals ? &objNormals : nullptr);
    if (!tris) continue;
    result->AppendList(tris.get());
    if (texCoords) texCoords->AppendList(&objTex);
    if (normals) normals->AppendList(&objNormals);
  }
  return result;
}

int32_t TMeshObjectList::CountTriangles() const {
  int32_t sum = 0;
  for (int32_t i = 0; i < Count(); ++i) sum += GetItems(i)->GetTriangleCount();
  return sum;
}

// Draws one frame of the first object's first face group straight from the morph target, without
// copying it into the object's lists. If the object, group or frame does not fit, it returns
// without drawing.
void TMeshObjectList::DrawMorphFrameDirect(TRenderContextInfo& ctx, int32_t frame) {
  if (Count() == 0) return;
  auto* m = dynamic_cast<TMorphableMeshObject*>(GetItems(0));
  if (!m || m->Mode != odmFaceGroups || m->FaceGroups.Count() == 0) return;
  if (frame < 0 || frame >= m->MorphTargets.Count()) return;
  auto* group = dynamic_cast<TFGVertexIndexList*>(m->FaceGroups.GetItems(0));
  if (!group) return;
  const TMeshMorphTarget* target = m->MorphTargets.GetItems(frame);
  const TIntegerList& indices = group->VertexIndexList;
  const int32_t count = indices.Count();
  // The target's positions must cover the group's indices.
  for (int32_t i : indices)
    if (i < 0 || i >= target->Vertices.Count()) return;
  const bool lock = GLCaps.EXT_compiled_vertex_array && glLockArraysEXT && glUnlockArraysEXT;
  glEnableClientState(GL_VERTEX_ARRAY);
  // Without materials no texture coordinates are needed, so the target's positions can be drawn
  // through the group's indices.
  if (ctx.IgnoreMaterials) {
    glVertexPointer(3, GL_FLOAT, 0, target->Vertices.List());
    if (lock) glLockArraysEXT(0, target->Vertices.Count());
    glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT, indices.List());
    if (lock) glUnlockArraysEXT();
  } else {
    if (!scratch_) scratch_ = std::make_unique<TAffineVectorList>();
    scratch_->SetItemCount(count);
    // Texture coordinates belong to corners and not to vertices, so positions are written out per
    // corner to match: indices 0, 1, 2, 2, 1, 3 turn four positions into six. The buffer is kept
    // for the next call.
    for (int32_t i = 0; i < count; ++i) (*scratch_)[i] = target->Vertices[indices[i]];
    glVertexPointer(3, GL_FLOAT, 0, scratch_->List());
    const TAffineVectorList* tex = nullptr;
    if (auto* itc = dynamic_cast<TFGIndexTexCoordList*>(group)) tex = &itc->CornerTexCoords;
    // The coordinates are used when they cover every corner drawn, so GL does not read past the
    // list.
    const bool texArray = tex && tex->Count() >= count;
    if (texArray) {
      MappedEnableClientState(GL_TEXTURE_COORD_ARRAY);
      MappedTexCoordPointer(2, GL_FLOAT, sizeof(TVec3f), tex->List());
    }
    // Locked after the pointers are set, and over the written-out corners, not the target's
    // vertices.
    if (lock) glLockArraysEXT(0, count);
    glDrawArrays(GL_TRIANGLES, 0, count);
    if (lock) glUnlockArraysEXT();
    if (texArray) MappedDisableClientState(GL_TEXTURE_COORD_ARRAY);
  }
  glDisableClientState(GL_VERTEX_ARRAY);
}

void TMeshObjectList::Validate() const {
  for (int32_t i = 0; i < Count(); ++i) {
    if (!GetItems(i)) throw EInvalidVectorFile("Mesh object " + std::to_string(i) + " is missing");
    GetItems(i)->Validate();
  }
}

void TMeshObjectList::Clear() {
  // Done first, while the face groups still exist.
  DropCachedMaterials();
  for (int32_t i = Count() - 1; i >= 0; --i) {
    TMeshObject* m = GetItems(i);
    if (!m) continue;
    // Keeps the destructor from removing the object from this list during the walk.
    m->Owner = nullptr;
    delete m;
  }
  // The pointers left in the list refer to deleted objects, so it is emptied at once.
  TPersistentObjectList::Clear();
  morphTargetCount_ = -1;
  scratch_.reset();
}

void TMeshObjectList::Assign(const TPersistent* source) {
  const auto* src = dynamic_cast<const TMeshObjectList*>(source);
  if (!src) {
    TPersistentObjectList::Assign(source);
    return;
  }
  // Clear would otherwise delete the source before it is copied.
  if (src == this) return;
  Clear();
  SkinningMode = src->SkinningMode;
  for (int32_t i = 0; i < src->Count(); ++i) {
    const TMeshObject* from = src->GetItems(i);
    if (!from) continue;
    // Creates an object of the source's own class, so a morphable object keeps its targets. The
    // smart pointer frees it if Assign throws, and release hands it to the list.
    std::unique_ptr<TPersistentObject> copy = from->CreateInstance();
    auto* m = static_cast<TMeshObject*>(copy.get());
    m->Assign(from);
    m->Owner = this;
    Add(copy.release());
  }
}

bool TMeshObjectList::AcceptsItem(const TPersistentObject* object) const {
  return dynamic_cast<const TMeshObject*>(object) != nullptr;
}

void TMeshObjectList::RestoreFromReader(TVirtualReader& reader) {
  Clear();
  try {
    TPersistentObjectList::RestoreFromReader(reader);
  } catch (...) {
    Clear();  // none of a half-read list stays
    throw;
  }
  // Owners are not stored, and destructors and BaseMesh depend on them.
  for (int32_t i = 0; i < Count(); ++i) GetItems(i)->Owner = this;
  morphTargetCount_ = -1;
  // Loaded indices are checked against the loaded lists here, so damaged data raises an error at
  // load time and not while drawing.
  Validate();
}

}  // namespace engine
