// How an animated mesh actor turns its animation state into GL drawing.
//
// Sections:
//   scaled frames and blend weights
//   the current frame (DrawGeometry)
//   compiled frames (ObtainDisplayList, ReleaseGLResources)
//   render entries (RenderActor, RenderWithMaterialRules)
//   TLF placement
//
// Stored frames: animation frame f shows stored frame f div S (S =
// ScaleFrames), kept inside the range being played. While a blend range is
// set, the previous animation's pose is mixed in by a weight that falls
// from 1 at the start of the blend range to 0 at its end.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/maths/rotations.h"
#include "base/maths/vectorgeometry.h"
#include "mesh/meshobjects.h"
#include "mesh/skeleton.h"
#include "mesh/skinning.h"
#include "objects/actors/animations.h"
#include "objects/actors/baseactor.h"
#include "render/context/handles.h"
#include "render/context/opengl.h"
#include "render/context/state_cache.h"
#include "render/images/texcoord_mapping.h"
#include "render/materials/materiallibrary.h"
#include "render/renderstats.h"

namespace engine {

namespace {

// The previous animation's share at blend position `position` of the blend
// range lo..hi; an empty range is over (weight 0).
float BlendShare(float position, int32_t lo, int32_t hi) {
  if (hi == lo) return 0;
  return std::clamp((float(hi) - position) / float(hi - lo), 0.0f, 1.0f);
}

// The first stored frame of an animation range with S frames per stored
// frame, and the last.
int32_t FirstStored(int32_t start, int32_t s) { return int32_t((int64_t(start) + s - 1) / s); }
int32_t LastStored(int32_t end, int32_t s) { return int32_t((int64_t(end) - s + 1) / s); }

// The rotation of a TLF frame: the quaternion's matrix, or the angles
// turned about X, then Y, then Z (each only when not 0).
TMat4f RotationOf(const TSkeletonFrame& frame, int32_t index) {
  TMat4f m = IdentityMat4f;
  if (frame.RotationKind == rkQuaternion) {
    if (index >= 0 && index < frame.Quaternions.Count()) m = QuatToMat4f(frame.Quaternions[index]);
    return m;
  }
  if (index < 0 || index >= frame.Rotations.Count()) return m;
  const TVec3f& r = frame.Rotations[index];
  if (r.x != 0) m = Mat4fMakeRotationX(std::sin(r.x), std::cos(r.x));
  if (r.y != 0) m = Mat4fMultiply(m, Mat4fMakeRotationY(std::sin(r.y), std::cos(r.y)));
  if (r.z != 0) m = Mat4fMultiply(m, Mat4fMakeRotationZ(std::sin(r.z), std::cos(r.z)));
  return m;
}

TVec3f PositionOf(const TSkeletonFrame& frame, int32_t index) {
  return index >= 0 && index < frame.Positions.Count() ? frame.Positions[index] : TVec3f{};
}

// Vertex colours drawn as the ambient and diffuse material colours; the
// cached colour-material state and material colours are restored after.
template <class Draw>
void WithColorMaterial(TRenderContextInfo& ctx, Draw draw) {
  TKRTStateCache* cache = ctx.StateCache;
  const bool wasOn = cache ? cache->StateEnabled(TKRTGLState::ColorMaterial) : glIsEnabled(GL_COLOR_MATERIAL);
  if (cache)
    cache->EnableState(TKRTGLState::ColorMaterial);
  else
    glEnable(GL_COLOR_MATERIAL);
  glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
  draw();
  if (cache) {
    cache->SetStateEnabled(TKRTGLState::ColorMaterial, wasOn);
    cache->ResetMaterialColors();
  } else if (!wasOn) {
    glDisable(GL_COLOR_MATERIAL);
  }
}

// The pose of a morphed actor that shows stored frames as they are or
// linearly between two, set on its list; False for the skinned kinds.
bool PoseMorphTargets(const TXBaseActor& actor, TMeshObjectList& list, const TRenderContextInfo& ctx) {
  switch (actor.FrameInterpolation) {
    case TActorFrameInterpolation::afpNone:
      list.MorphToTarget(actor.ScaledFrame(actor.CurrentFrame()));
      return true;
    case TActorFrameInterpolation::afpLinear: {
      const int32_t c = actor.ScaledFrame(actor.CurrentFrame()), d = actor.ScaledFrame(actor.NextFrame());
      // Shadows and picking show the current frame alone.
      if (d == c || ctx.IgnoreMaterials)
        list.MorphToTarget(c);
      else
        list.BlendTargets(c, d, actor.CurrentFrameDelta);
      return true;
    }
    default:
      return false;
  }
}

// Sets a flag of the render context for a scope, and restores it.
struct ScopedFlag {
  bool& flag;
  bool saved;
  ScopedFlag(bool& f, bool value) : flag(f), saved(f) { flag = value; }
  ~ScopedFlag() { flag = saved; }
};

// Vertices a batch holds before it draws them: 16,384 of 32 bytes.
constexpr int32_t kBatchFlushAbove = 16384;

// The matrix that turns normals as GL turns them under model-view matrix m
// (row vectors): the inverse transpose of its 3 x 3 part; m's own for a
// pure rotation.
TMat4f NormalMatrixOf(const TMat4f& m) {
  TMat4f inverse = m;
  inverse[3] = {0, 0, 0, 1};
  inverse[0][3] = inverse[1][3] = inverse[2][3] = 0;
  Mat4fInvertInPlace(inverse);
  Mat4fTransposeInPlace(inverse);
  return inverse;
}

// A mesh object whose face groups the batch can take, with what each corner
// carries: normals and texture coordinates as the vertex-by-vertex draw
// sends them.
struct TBatchKinds {
  bool normals = false, tex = false;
};

bool BatchKindsOf(const TMeshObject& m, const TRenderContextInfo& ctx, TBatchKinds& kinds, bool& any) {
  if (m.Mode != odmFaceGroups || m.TangentSpaceBuilt) return false;
  const int32_t vcount = m.Vertices.Count();
  for (int32_t g = 0; g < m.FaceGroups.Count(); ++g) {
    const TFaceGroup* group = m.FaceGroups.GetItems(g);
    if (group->MaterialCache && ctx.MaterialLibrary) return false;
    TBatchKinds here;
    if (auto* corners = dynamic_cast<const TFGIndexTexCoordList*>(group)) {
      if (corners->Mode != fgTriangles && corners->Mode != fgFlatTriangles) return false;
      if (m.Colors.Count() == vcount && vcount > 0) return false;
      if (corners->CornerTexCoords.Count() < corners->VertexIndexList.Count()) return false;
      here = {m.Normals.Count() == vcount, true};
    } else if (auto* separate = dynamic_cast<const TFGVertexNormalTexIndexList*>(group)) {
      if (separate->Mode != fgTriangles && separate->Mode != fgFlatTriangles) return false;
      here = {m.Normals.Count() > 0, m.TexCoords.Count() > 0};
    } else {
      return false;
    }
    if (group->GetTriangleCount() == 0) continue;
    if (any && (here.normals != kinds.normals || here.tex != kinds.tex)) return false;
    kinds = here;
    any = true;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Actor batches

TXActorBatch* TXBaseActor::OpenBatch = nullptr;
bool TXBaseActor::BatchPoolDraws = true;

// What a batch holds: its vertices (placed) and the corners indexing them.
struct TXActorBatch::TStore {
  struct TVertex {
    TVec3f position, normal;
    float u, v;
  };
  std::vector<TVertex> vertices;
  std::vector<uint32_t> indices;
  bool withNormals = false, withTex = false;
  TVec3f lastNormal{}, lastTex{};
  // One mesh object's vertices and normals placed, and per vertex the
  // corner whose texture coordinate it takes (-1: none yet).
  TAffineVectorList placed, turned;
  std::vector<int32_t> texCorner;
  // One face group's triangle corners as positions in its index lists (a
  // group of polygons or a strip has fewer entries than corners).
  std::vector<int32_t> cornerAt;
};

TXActorBatch::TXActorBatch() : store_(std::make_unique<TStore>()) {}
TXActorBatch::~TXActorBatch() = default;

bool TXActorBatch::Append(TMeshObjectList& list, TRenderContextInfo& ctx) {
  TStore& st = *store_;
  TBatchKinds kinds;
  bool any = false;
  for (int32_t i = 0; i < list.Count(); ++i) {
    const TMeshObject* m = list.GetItems(i);
    if (m->Visible && !BatchKindsOf(*m, ctx, kinds, any)) return false;
  }
  if (!any) return true;
  if (!st.indices.empty() && (kinds.normals != st.withNormals || kinds.tex != st.withTex)) Flush();
  st.withNormals = kinds.normals, st.withTex = kinds.tex;
  const size_t startVertices = st.vertices.size(), startIndices = st.indices.size();
  const auto undo = [&] {
    st.vertices.resize(startVertices);
    st.indices.resize(startIndices);
    return false;
  };
  const TMat4f normalMatrix = st.withNormals ? NormalMatrixOf(Matrix) : TMat4f{};
  for (int32_t i = 0; i < list.Count(); ++i) {
    const TMeshObject& m = *list.GetItems(i);
    if (!m.Visible) continue;
    const int32_t vcount = m.Vertices.Count();
    st.placed.SetItemCount(vcount);
    for (int32_t v = 0; v < vcount; ++v) st.placed[v] = Vec3fTransformPoint(m.Vertices[v], Matrix);
    const int32_t ncount = st.withNormals ? m.Normals.Count() : 0;
    st.turned.SetItemCount(ncount);
    for (int32_t v = 0; v < ncount; ++v) st.turned[v] = Vec3fTransformDirection(m.Normals[v], normalMatrix);
    for (int32_t g = 0; g < m.FaceGroups.Count(); ++g) {
      auto* group = static_cast<const TFGVertexIndexList*>(m.FaceGroups.GetItems(g));
      const auto* corners = dynamic_cast<const TFGIndexTexCoordList*>(group);
      const auto* separate = corners ? nullptr : static_cast<const TFGVertexNormalTexIndexList*>(group);
      st.cornerAt.clear();
      group->AppendCornerPositions(st.cornerAt);
      const int32_t n = int32_t(st.cornerAt.size());
      if (n == 0) continue;
      const int32_t entries = group->VertexIndexList.Count();
      if (separate && ((separate->NormalIndexList.Count() > 0 && separate->NormalIndexList.Count() < entries) ||
                       (separate->TexCoordIndexList.Count() > 0 && separate->TexCoordIndexList.Count() < entries)))
        return undo();
      if (corners && corners->CornerTexCoords.Count() < entries) return undo();
      for (int32_t k = 0; k < n; ++k) {
        const int32_t at = st.cornerAt[size_t(k)];
        if (at < 0 || at >= entries) return undo();
        const int32_t vi = group->VertexIndexList[at];
        if (vi < 0 || vi >= vcount) return undo();
      }
      // Corner texture coordinates that agree at each vertex make the
      // vertices shared by their corners (as most models have them).
      bool shared = corners != nullptr;
      if (shared) {
        st.texCorner.assign(size_t(vcount), -1);
        for (int32_t k = 0; k < n && shared; ++k) {
          const int32_t at = st.cornerAt[size_t(k)];
          int32_t& first = st.texCorner[size_t(group->VertexIndexList[at])];
          if (first < 0) {
            first = at;
            continue;
          }
          const TVec3f& a = corners->CornerTexCoords[first];
          const TVec3f& b = corners->CornerTexCoords[at];
          shared = std::memcmp(&a.x, &b.x, sizeof(float)) == 0 && std::memcmp(&a.y, &b.y, sizeof(float)) == 0;
        }
      }
      if (shared && st.withNormals && ncount != vcount) return undo();
      if (shared) {
        const uint32_t base = uint32_t(st.vertices.size());
        for (int32_t v = 0; v < vcount; ++v) {
          TStore::TVertex& out = st.vertices.emplace_back();
          out.position = st.placed[v];
          if (st.withNormals) out.normal = st.turned[v];
          const int32_t k = st.texCorner[size_t(v)];
          const TVec3f tex = k >= 0 ? corners->CornerTexCoords[k] : TVec3f{};
          out.u = tex.x, out.v = tex.y;
        }
        for (int32_t k = 0; k < n; ++k)
          st.indices.push_back(base + uint32_t(group->VertexIndexList[st.cornerAt[size_t(k)]]));
      } else {
        for (int32_t k = 0; k < n; ++k) {
          const int32_t at = st.cornerAt[size_t(k)];
          const int32_t vi = group->VertexIndexList[at];
          int32_t ni = vi, ti = vi;
          if (separate) {
            if (separate->NormalIndexList.Count() > 0) ni = separate->NormalIndexList[at];
            if (separate->TexCoordIndexList.Count() > 0) ti = separate->TexCoordIndexList[at];
          }
          if ((st.withNormals && (ni < 0 || ni >= ncount)) ||
              (st.withTex && !corners && (ti < 0 || ti >= m.TexCoords.Count())))
            return undo();
          st.indices.push_back(uint32_t(st.vertices.size()));
          TStore::TVertex& out = st.vertices.emplace_back();
          out.position = st.placed[vi];
          if (st.withNormals) out.normal = st.turned[ni];
          const TVec3f tex = !st.withTex ? TVec3f{} : corners ? corners->CornerTexCoords[at] : m.TexCoords[ti];
          out.u = tex.x, out.v = tex.y;
        }
      }
      // The corner drawn last leaves its normal and texture coordinate.
      const int32_t last = st.cornerAt[size_t(n - 1)], vi = group->VertexIndexList[last];
      int32_t ni = vi, ti = vi;
      if (separate) {
        if (separate->NormalIndexList.Count() > 0) ni = separate->NormalIndexList[last];
        if (separate->TexCoordIndexList.Count() > 0) ti = separate->TexCoordIndexList[last];
      }
      if (st.withNormals) st.lastNormal = m.Normals[ni];
      if (st.withTex) st.lastTex = corners ? corners->CornerTexCoords[last] : m.TexCoords[ti];
    }
  }
  // Drawn in pieces that GL's upload of the arrays takes without making a
  // buffer of their size each time.
  if (st.vertices.size() >= size_t(kBatchFlushAbove)) Flush();
  return true;
}

void TXActorBatch::Flush() {
  TStore& st = *store_;
  if (st.indices.empty()) {
    st.vertices.clear();
    return;
  }
  const TStore::TVertex* first = st.vertices.data();
  constexpr GLsizei stride = sizeof(TStore::TVertex);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, stride, &first->position.x);
  if (st.withNormals) {
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, stride, &first->normal.x);
  }
  if (st.withTex) {
    MappedEnableClientState(GL_TEXTURE_COORD_ARRAY);
    MappedTexCoordPointer(2, GL_FLOAT, stride, &first->u);
  }
  glDrawElements(GL_TRIANGLES, GLsizei(st.indices.size()), GL_UNSIGNED_INT, st.indices.data());
  if (st.withTex) MappedDisableClientState(GL_TEXTURE_COORD_ARRAY);
  if (st.withNormals) glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  if (st.withNormals) glNormal3fv(&st.lastNormal.x);
  if (st.withTex) MappedTexCoord2fv(&st.lastTex.x);
  TRenderStatistics& statistics = RenderStatistics();
  ++statistics.DrawCalls;
  statistics.Triangles += int64_t(st.indices.size() / 3);
  st.vertices.clear();
  st.indices.clear();
}

// ---------------------------------------------------------------------------
// Scaled frames and blend weights

int32_t TXBaseActor::Scaled(int32_t f, int32_t start, int32_t end) const {
  const int32_t s = std::max(ScaleFrames, 1);
  if (s == 1) return f;
  const int32_t q = f / s, lo = FirstStored(start, s), hi = LastStored(end, s);
  if (q > hi) return hi;
  if (q < lo) return lo;
  return q;
}

int32_t TXBaseActor::ScaledFrame(int32_t f) const { return Scaled(f, startFrame_, endFrame_); }

int32_t TXBaseActor::ScaledBlendFrame(int32_t f) const { return Scaled(f, StartFrameBlend, EndFrameBlend); }

float TXBaseActor::BlendWeight() const {
  const int32_t s = std::max(ScaleFrames, 1);
  if (s == 1) return BlendShare(float(CurrentFrameBlend) + CurrentFrameDelta, StartFrameBlend, EndFrameBlend);
  return BlendShare(float(ScaledBlendFrame(CurrentFrameBlend)) + CurrentFrameDelta, FirstStored(StartFrameBlend, s),
                    LastStored(EndFrameBlend, s));
}

// ---------------------------------------------------------------------------
// The current frame

void TXBaseActor::DrawGeometry(TRenderContextInfo& ctx) {
  TMeshObjectList& list = GetMeshObjects();
  if (Reference != TActorAnimationReference::aarMorph) {
    list.DrawMeshObjects(ctx);
    return;
  }
  if (PoseMorphTargets(*this, list, ctx)) {
    list.DrawMeshObjects(ctx);
    return;
  }
  const bool blending = CurrentFrameBlend >= 0;
  switch (FrameInterpolation) {
    case TActorFrameInterpolation::afpSkin: {
      TSkinnedMeshObject* skin = FirstSkinned(list);
      if (!skin) break;
      const int32_t c = ScaledFrame(currentFrame_);
      if (blending)
        skin->DrawBlended(ScaledBlendFrame(CurrentFrameBlend), c, BlendWeight(), ctx);
      else
        skin->DrawFrame(c, ctx);
      return;
    }
    case TActorFrameInterpolation::afpLSkin: {
      TSkinnedMeshObject* skin = FirstSkinned(list);
      if (!skin) break;
      const int32_t m = ScaledFrame(currentFrame_), o = ScaledFrame(NextFrame());
      if (blending) {
        const int32_t k = ScaledBlendFrame(CurrentFrameBlend), l = ScaledBlendFrame(NextBlendFrame());
        if (o == m)
          skin->DrawBlended(k, m, BlendWeight(), ctx);
        else
          skin->DrawBlended2(k, l, m, o, CurrentFrameDelta, BlendWeight(), ctx);
      } else if (o == m || ctx.IgnoreMaterials) {
        skin->DrawFrame(m, ctx);
      } else {
        skin->DrawFrames(m, o, CurrentFrameDelta, ctx);
      }
      return;
    }
    default:
      break;
  }
  // Skinned interpolation without a skinned mesh object: as it is.
  list.DrawMeshObjects(ctx);
}

void TXBaseActor::DrawFrameArrays(TRenderContextInfo& ctx) {
  const int32_t frame = Reference == TActorAnimationReference::aarMorph ? ScaledFrame(currentFrame_) : 0;
  GetMeshObjects().DrawMorphFrameDirect(ctx, frame);
}

void TXBaseActor::DrawFrame(TRenderContextInfo& ctx) {
  if (GetMeshObjects().SkinningMode == 1) {
    DrawFrameArrays(ctx);
    return;
  }
  // List 0 (none could be made) draws nothing.
  if (const GLuint list = ObtainDisplayList(ctx)) glCallList(list);
}

// ---------------------------------------------------------------------------
// Compiled frames

TKRTListHandle* TXBaseActor::HandleAt(int32_t index) {
  TObject* item = handleList_->Get(index);
  if (!item) {
    auto* handle = new TKRTListHandle();  // owned through the handle list
    handleList_->Put(index, handle);
    return handle;
  }
  return static_cast<TKRTListHandle*>(item);
}

void TXBaseActor::CompileFrameList(TKRTListHandle& handle, int32_t frame, bool plainMorph, TRenderContextInfo& ctx) {
  glNewList(handle.Name(), GL_COMPILE);
  try {
    if (plainMorph) {
      GetMeshObjects().MorphToTarget(frame);
      TKRTBaseMesh::DrawGeometry(ctx);
    } else {
      DrawGeometry(ctx);
    }
  } catch (...) {
    glEndList();
    throw;
  }
  glEndList();
}

void TXBaseActor::DropCompiledFrameData(int32_t frame) {
  TMeshObjectList& list = GetMeshObjects();
  // Pooled and GPU-skinned levels still read the frames' arrays.
  if (list.SkinningMode != 0) return;
  for (int32_t i = 0; i < list.Count(); ++i) {
    auto* m = dynamic_cast<TMorphableMeshObject*>(list.GetItems(i));
    if (!m || frame < 0 || frame >= m->MorphTargets.Count()) continue;
    TMeshMorphTarget* target = m->MorphTargets.GetItems(frame);
    target->UpdateExtentsCache();
    target->Vertices.RemoveAllItems();
    target->Normals.RemoveAllItems();
  }
}

void TXBaseActor::CompileAnimationFrames(TRenderContextInfo& ctx, int32_t frames) {
  const int32_t s = std::max(ScaleFrames, 1);
  for (int i = 0; i < animations_->Count(); ++i) {
    const TXAnimation& a = *animations_->Items(i);
    const int32_t lo = FirstStored(a.StartFrame, s), hi = LastStored(a.EndFrame, s);
    // Only animation frames that have a stored frame: 0 up to frames x S - 1.
    const int64_t first = std::max<int64_t>(a.StartFrame, 0);
    const int64_t last = std::min<int64_t>(a.EndFrame, int64_t(frames) * s - 1);
    for (int64_t j = first; j <= last; ++j) {
      int32_t c = int32_t(j / s);
      if (s > 1) c = c > hi ? hi : c < lo ? lo : c;
      if (c < 0 || c >= frames) continue;
      TKRTListHandle* handle = HandleAt(c);
      if (handle->Name() != 0) continue;
      handle->Allocate();
      if (handle->Name() == 0) continue;
      CompileFrameList(*handle, c, true, ctx);
      DropCompiledFrameData(c);
    }
  }
}

GLuint TXBaseActor::ObtainDisplayList(TRenderContextInfo& ctx) {
  if (!CompilesFramesOnRequest()) return TKRTBaseMesh::ObtainDisplayList(ctx);
  TPersistentObjectList& handles = *handleList_;
  if (Reference == TActorAnimationReference::aarTransform) {
    // One list: the actor's mesh, placed per frame by the TLF matrix.
    if (handles.Count() < 1) handles.SetCount(1);
    TKRTListHandle* handle = HandleAt(0);
    if (handle->Name() == 0) {
      handle->Allocate();
      if (handle->Name() == 0) return 0;
      CompileFrameList(*handle, 0, false, ctx);
    }
    return handle->Name();
  }
  const int32_t frames = GetMeshObjects().TargetFrameCount();
  if (handles.Count() < frames) handles.SetCount(frames);
  const int32_t index = ScaledFrame(currentFrame_);
  if (index < 0 || index >= frames) return 0;
  TKRTListHandle* handle = HandleAt(index);
  if (handle->Name() == 0) {
    if (FrameInterpolation == TActorFrameInterpolation::afpNone && Reference == TActorAnimationReference::aarMorph &&
        animations_ && animations_->Count() > 0)
      CompileAnimationFrames(ctx, frames);
    if (handle->Name() == 0) {
      handle->Allocate();
      if (handle->Name() == 0) return 0;
      CompileFrameList(*handle, index, false, ctx);
      DropCompiledFrameData(index);
    }
  }
  return handle->Name();
}

void TXBaseActor::ReleaseGLResources() {
  if (handleList_)
    for (int32_t i = 0; i < handleList_->Count(); ++i) {
      delete handleList_->Get(i);
      handleList_->Put(i, nullptr);
    }
  TKRTBaseMesh::ReleaseGLResources();
}

// ---------------------------------------------------------------------------
// Render entries

bool TXBaseActor::AppendGeometryToBatch(TRenderContextInfo& ctx) {
  TMeshObjectList& list = GetMeshObjects();
  if (list.SkinningMode != 0) return false;
  // A skinned mesh object draws itself; without one the list draws as it is.
  if (Reference == TActorAnimationReference::aarMorph && !PoseMorphTargets(*this, list, ctx) && FirstSkinned(list))
    return false;
  return OpenBatch->Append(list, ctx);
}

void TXBaseActor::RenderActor(TRenderContextInfo& ctx) {
  const bool tlf = Reference == TActorAnimationReference::aarTransform;
  const bool compiled = HasOption(aoRenderOptimize) && FrameInterpolation == TActorFrameInterpolation::afpNone;
  // Vertex-coloured actors set material colours per actor: never batched.
  if (OpenBatch && !tlf && !compiled && !GotColors && AppendGeometryToBatch(ctx)) {
    TXActorFrameStatistics& statistics = ActorFrameStatistics();
    ++statistics.DrawnActors;
    statistics.DrawnTriangles += GetMeshObjects().CountTriangles();
    return;
  }
  if (!OpenBatch) {
    DrawActor(ctx);
    return;
  }
  // Drawn at once where the batch would have placed it.
  TXActorBatch* batch = OpenBatch;
  OpenBatch = nullptr;
  glPushMatrix();
  glMultMatrixf(batch->Matrix.data());
  DrawActor(ctx);
  glPopMatrix();
  OpenBatch = batch;
}

void TXBaseActor::DrawActor(TRenderContextInfo& ctx) {
  const bool tlf = Reference == TActorAnimationReference::aarTransform;
  // Compiled frames are shown only for uninterpolated, optimised actors.
  const bool compiled = HasOption(aoRenderOptimize) && FrameInterpolation == TActorFrameInterpolation::afpNone;
  if (tlf) {
    glPushMatrix();
    if (!ctx.IgnoreMaterials && FrameInterpolation != TActorFrameInterpolation::afpNone &&
        AnimationMode != TActorAnimationMode::aamNone)
      ApplyTLFInterpolated();
    else
      ApplyTLFFrame();
    if (!ctx.IgnoreMaterials && GotColors)
      WithColorMaterial(ctx, [&] { DrawFrame(ctx); });
    else
      DrawFrame(ctx);
    glPopMatrix();
  } else if (compiled) {
    if (!ctx.IgnoreMaterials && GotColors)
      WithColorMaterial(ctx, [&] { DrawFrame(ctx); });
    else
      DrawFrame(ctx);
  } else {
    DrawGeometry(ctx);
  }
  TXActorFrameStatistics& statistics = ActorFrameStatistics();
  ++statistics.DrawnActors;
  statistics.DrawnTriangles += GetMeshObjects().CountTriangles();
}

void TXBaseActor::RenderWithMaterialRules(TRenderContextInfo& ctx) {
  TKRTLibMaterial* libMaterial = ctx.CurrentLibMaterial;
  if (!libMaterial) return;
  if (!ctx.IgnoreMaterials) {
    if (GotColors) libMaterial->Material().ApplyFaceProperties(ctx);
    RenderActor(ctx);
    return;
  }
  // Shadows and picking.
  if (Tag == 100) return;
  const TBlendingMode blending = libMaterial->Material().BlendingMode();
  if (blending != bmAlphaTest50 && blending != bmAlphaTest100) {
    RenderActor(ctx);
    return;
  }
  if (!((Tag == 200 || Tag == 300) && GetMeshObjects().SkinningMode == 2)) {
    // The texture's alpha test cuts the shadow out: draw with texture
    // coordinates.
    ScopedFlag colour(ctx.IgnoreMaterials, false);
    RenderActor(ctx);
    return;
  }
  // GPU-skinned units and buildings: their shadows ignore the texture.
  TKRTStateCache* cache = ctx.StateCache;
  const bool textured = cache && cache->StateEnabled(TKRTGLState::Texture2D);
  if (cache) cache->DisableState(TKRTGLState::Texture2D);
  RenderActor(ctx);
  if (textured) cache->EnableState(TKRTGLState::Texture2D);
}

// ---------------------------------------------------------------------------
// TLF placement

TMat4f TXBaseActor::GetTransformationFrameMatrix(int32_t index) const {
  const std::vector<TMat4f>& matrices = transformationFrameList_->GetLocalMatrices();
  return index >= 0 && index < int32_t(matrices.size()) ? matrices[size_t(index)] : IdentityMat4f;
}

TVector4f TXBaseActor::GetTransformationFramePosition(int32_t index) const {
  const TVec3f p = PositionOf(*transformationFrameList_, index);
  return {p.x, p.y, p.z, 0};
}

TMat4f TXBaseActor::GetTransformationFrameRotation(int32_t index) const {
  return RotationOf(*transformationFrameList_, index);
}

int32_t TXBaseActor::GetIdentityTLFFrame() {
  if (identityFrame_ >= 0) return identityFrame_;
  TSkeletonFrame& frames = *transformationFrameList_;
  const int32_t count = frames.TransformCount();
  if (count == 0) return identityFrame_;
  // The position goes at the new transform's index, even when earlier
  // transforms had none (positions beyond the transforms belong to none).
  frames.Positions.SetItemCount(count);
  frames.Positions.AppendXYZ(0, 0, 0);
  if (frames.RotationKind == rkQuaternion)
    frames.Quaternions.AppendXYZW(0, 0, 0, 1);
  else
    frames.Rotations.AppendXYZ(0, 0, 0);
  frames.DropMatrixCache();
  identityFrame_ = count;
  return identityFrame_;
}

TMat4f TXBaseActor::InterpolateTLF(int32_t a, int32_t b, float t) const {
  const TSkeletonFrame& frames = *transformationFrameList_;
  TMat4f m;
  if (frames.RotationKind == rkQuaternion) {
    auto quaternion = [&](int32_t i) {
      TQuatf q = i >= 0 && i < frames.Quaternions.Count() ? frames.Quaternions[i] : IdentityQuatf;
      QuatNormalizeInPlace(q);
      return q;
    };
    m = QuatToMat4f(QuatSlerp(quaternion(a), quaternion(b), t));
  } else {
    auto angles = [&](int32_t i) { return i >= 0 && i < frames.Rotations.Count() ? frames.Rotations[i] : TVec3f{}; };
    const TVec3f r = Vec3fAngleLerp(angles(a), angles(b), t);
    m = IdentityMat4f;
    if (r.x != 0) m = Mat4fMakeRotationX(std::sin(r.x), std::cos(r.x));
    if (r.y != 0) m = Mat4fMultiply(m, Mat4fMakeRotationY(std::sin(r.y), std::cos(r.y)));
    if (r.z != 0) m = Mat4fMultiply(m, Mat4fMakeRotationZ(std::sin(r.z), std::cos(r.z)));
  }
  const TVec3f p = Vec3fLerp(PositionOf(frames, a), PositionOf(frames, b), t);
  m[3] = {p.x, p.y, p.z, 1};
  return m;
}

TMat4f TXBaseActor::TLFFrameMatrix() const {
  const int32_t s = std::max(ScaleFrames, 1);
  const TMat4f current = GetTransformationFrameMatrix(currentFrame_ / s);
  if (CurrentFrameBlend < 0) return current;
  const int32_t k = CurrentFrameBlend / s;
  const float w =
      BlendShare(float(k) + CurrentFrameDelta, FirstStored(StartFrameBlend, s), LastStored(EndFrameBlend, s));
  return Mat4fLerp(current, GetTransformationFrameMatrix(k), w);
}

TMat4f TXBaseActor::TLFInterpolatedMatrix() const {
  const int32_t s = std::max(ScaleFrames, 1);
  const TMat4f current = InterpolateTLF(currentFrame_ / s, NextFrame() / s, CurrentFrameDelta);
  if (CurrentFrameBlend < 0) return current;
  const int32_t k = CurrentFrameBlend / s;
  const float w =
      BlendShare(float(k) + CurrentFrameDelta, FirstStored(StartFrameBlend, s), LastStored(EndFrameBlend, s));
  return Mat4fLerp(current, InterpolateTLF(k, NextBlendFrame() / s, CurrentFrameDelta), w);
}

void TXBaseActor::ApplyTLFFrame() {
  if (CurrentFrameBlend >= 0) ++ActorFrameStatistics().TLFBlends;
  const TMat4f m = TLFFrameMatrix();
  glMultMatrixf(m.data());
}

void TXBaseActor::ApplyTLFInterpolated() {
  const TMat4f m = TLFInterpolatedMatrix();
  glMultMatrixf(m.data());
}

}  // namespace engine
