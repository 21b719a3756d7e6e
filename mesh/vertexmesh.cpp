/*
 * Stores vertices in a growable array and draws them from client memory as one run of primitives.
 * TVertexList keeps the used count apart from the allocated size and reports its changes through
 * NotifyChange. TKRTMesh routes those reports to MarkStructureChanged, which also voids the cached
 * half extents, so they are measured again at the next query. Edits made through operator[] do not
 * pass this way. DrawGeometry picks the array layout from the vertex mode and the GL primitive
 * from the mesh mode.
 */
#include "mesh/vertexmesh.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "render/context/opengl.h"
#include "render/context/rendercontext.h"
#include "render/context/state_cache.h"

namespace engine {

// ---------------------------------------------------------------------------
// TVertexList

void TVertexList::AddVertex(const TVec3f& position, const TVec3f& normal, const TVector4f& color,
                            const TTexPoint& texPoint) {
  // Vector size stands for capacity, so growth is a resize: the 257th vertex of a list grown from
  // empty takes it from 256 to 512 records. Resizing may move the records, which makes pointers
  // from FirstVertex and its siblings stale.
  if (count_ == Capacity()) data_.resize(data_.size() + GrowthStep);
  data_[size_t(count_++)] = {texPoint, color, normal, position};
  NotifyChange(this);
}

void TVertexList::Clear() {
  data_.clear();
  // clear alone would keep the allocation; this asks the vector to give it back.
  data_.shrink_to_fit();
  count_ = 0;
  NotifyChange(this);
}

void TVertexList::ClearKeepingCapacity() {
  count_ = 0;
  NotifyChange(this);
}

void TVertexList::ComputeExtents(TVec3f& min, TVec3f& max) const {
  // An empty list leaves these inverted bounds in place, min above max, which callers can test
  // for.
  constexpr float inf = std::numeric_limits<float>::infinity();
  min = {inf, inf, inf};
  max = {-inf, -inf, -inf};
  for (int32_t i = 0; i < count_; ++i)
    for (int k = 0; k < 3; ++k) {
      min[k] = std::min(min[k], data_[size_t(i)].Coord[k]);
      max[k] = std::max(max[k], data_[size_t(i)].Coord[k]);
    }
}

void TVertexList::Assign(const TPersistent* source) {
  if (auto* other = dynamic_cast<const TVertexList*>(source)) {
    // Takes the used records only, so capacity becomes equal to count and the next AddVertex grows
    // the list, for example from 3 to 259.
    data_.assign(other->data_.begin(), other->data_.begin() + other->count_);
    count_ = other->count_;
    NotifyChange(this);
    return;
  }
  TKRTUpdateAbleObject::Assign(source);
}

// ---------------------------------------------------------------------------
// Enumeration names

namespace {

constexpr std::array<const char*, 6> kMeshModeNames = {"mmTriangleStrip", "mmTriangleFan", "mmTriangles",
                                                       "mmQuadStrip",     "mmQuads",       "mmPolygon"};
// Indexed by TMeshMode, as is the name table above; a new mode needs an entry at the same position
// in both.
constexpr std::array<GLenum, 6> kMeshModePrimitives = {GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN, GL_TRIANGLES,
                                                       GL_QUAD_STRIP,     GL_QUADS,        GL_POLYGON};
constexpr std::array<const char*, 6> kVertexModeNames = {"vmV", "vmVN", "vmVNC", "vmVNCT", "vmVNT", "vmVT"};

template <class E, size_t N>
std::optional<E> FromName(const std::array<const char*, N>& names, const std::string& name) {
  // The position of an exact, case-sensitive match is the enum value; an unknown name gives
  // nullopt.
  for (size_t i = 0; i < N; ++i)
    if (name == names[i]) return E(i);
  return std::nullopt;
}

}  // namespace

std::string MeshModeName(TMeshMode mode) { return kMeshModeNames[size_t(mode)]; }
std::optional<TMeshMode> MeshModeFromName(const std::string& name) { return FromName<TMeshMode>(kMeshModeNames, name); }
std::string VertexModeName(TVertexMode mode) { return kVertexModeNames[size_t(mode)]; }
std::optional<TVertexMode> VertexModeFromName(const std::string& name) {
  return FromName<TVertexMode>(kVertexModeNames, name);
}

// ---------------------------------------------------------------------------
// TKRTMesh

TKRTMesh::TKRTMesh(TComponent* owner) : TKRTBaseSceneObject(owner), vertexList_(this) {
  for (const TVec3f& p : {TVec3f{1, 0, 0}, TVec3f{0, 1, 0}, TVec3f{0, 0, 1}})
    vertexList_.AddVertex(p, {0, 0, 1}, {0, 0, 0, 0}, {0, 0});
  // Attached after the starting records are in, so the callback does not run for them.
  vertexList_.OnNotifyChange = [this](TObject*) { MarkStructureChanged(); };
}

void TKRTMesh::SetMode(TMeshMode value) {
  if (value == mode_) return;
  mode_ = value;
  MarkStructureChanged();
}

void TKRTMesh::SetVertexMode(TVertexMode value) {
  if (value == vertexMode_) return;
  vertexMode_ = value;
  MarkStructureChanged();
}

void TKRTMesh::Assign(const TPersistent* source) {
  if (auto* other = dynamic_cast<const TKRTMesh*>(source)) {
    vertexList_.Assign(&other->vertexList_);
    mode_ = other->mode_;
    vertexMode_ = other->vertexMode_;
    MarkStructureChanged();
    return;
  }
  TKRTBaseSceneObject::Assign(source);
}

void TKRTMesh::GetHalfExtentsUnscaled(TVector4f& out) const {
  // Measured from the object's origin, not from the centre of the box: x positions from -3 to 2
  // give a half extent of 3.
  if (halfExtents_.x < 0) {
    TVec3f min, max;
    vertexList_.ComputeExtents(min, max);
    for (int k = 0; k < 3; ++k) halfExtents_[k] = std::max(std::fabs(min[k]), std::fabs(max[k]));
    halfExtents_.w = 0;
  }
  out = halfExtents_;
}

void TKRTMesh::MarkStructureChanged() {
  // Half extents are built from absolute values, so a negative x can serve as the stale mark.
  halfExtents_.x = -1;
  TKRTBaseSceneObject::MarkStructureChanged();
}

void TKRTMesh::DrawGeometry(TRenderContextInfo& ctx) {
  TKRTBaseSceneObject::DrawGeometry(ctx);
  const int32_t count = vertexList_.Count();
  if (count == 0) return;
  constexpr GLsizei stride = sizeof(TVertexData);
  // Saves polygon state only. Client array switches are not part of it and are turned off by hand
  // at the end.
  glPushAttrib(GL_POLYGON_BIT);
  // Every format is handed with the record stride: the records hold all
  // four attributes whatever the mode uses.
  switch (vertexMode_) {
    case TVertexMode::vmV:
      glInterleavedArrays(GL_V3F, stride, vertexList_.FirstEntry());
      break;
    case TVertexMode::vmVN:
      glInterleavedArrays(GL_N3F_V3F, stride, vertexList_.FirstNormal());
      break;
    case TVertexMode::vmVNC:
      glInterleavedArrays(GL_C4F_N3F_V3F, stride, vertexList_.FirstColor());
      break;
    case TVertexMode::vmVNCT:
    // Shares the full layout, so colours are sent here too; the difference is that colour material
    // is not switched on below for vmVNT.
    case TVertexMode::vmVNT:
      glInterleavedArrays(GL_T2F_C4F_N3F_V3F, stride, vertexList_.FirstVertex());
      break;
    case TVertexMode::vmVT:
      // Texture coordinate and position are not adjacent in a record: no
      // interleaved format describes them, so two pointers over the records.
      glInterleavedArrays(GL_V3F, stride, vertexList_.FirstEntry());
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      glTexCoordPointer(2, GL_FLOAT, stride, vertexList_.FirstVertex());
      break;
  }
  const bool colored = vertexMode_ == TVertexMode::vmVNC || vertexMode_ == TVertexMode::vmVNCT;
  TKRTStateCache* cache = ctx.StateCache;
  bool hadColorMaterial = false;
  if (colored && cache) {
    // Remembered so that a caller who already had colour material on gets it back after the draw.
    hadColorMaterial = cache->StateEnabled(TKRTGLState::ColorMaterial);
    cache->EnableState(TKRTGLState::ColorMaterial);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
  }
  glDrawArrays(kMeshModePrimitives[size_t(mode_)], 0, count);
  if (colored && cache) {
    cache->SetStateEnabled(TKRTGLState::ColorMaterial, hadColorMaterial);
    // With colour material on, the vertex colours overwrite GL's ambient and diffuse material
    // values, so colours the cache set earlier no longer describe the GL state.
    cache->ResetMaterialColors();
  }
  // glInterleavedArrays enabled the client arrays it describes; leave none
  // on for the next drawer.
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glPopAttrib();
}

}  // namespace engine
