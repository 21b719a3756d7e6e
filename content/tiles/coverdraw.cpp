// Terrain cover drawing: cover-mesh instances in immediate mode, the
// per-level display lists of the scene-object path, and the manager's pass
// that applies the cover material around a triangle batch.
//
// Sections:
//   TXCoverMesh      level corners, instances, display lists
//   TXCoverManager   BeginCoverDraw, EndCoverDraw
#include <numbers>

#include "base/maths/vectorgeometry.h"
#include "content/tiles/cover.h"
#include "render/context/handles.h"
#include "render/context/opengl.h"
#include "render/context/state_cache.h"
#include "render/images/texcoord_mapping.h"
#include "render/materials/materiallibrary.h"

namespace engine {

// ---------------------------------------------------------------------------
// TXCoverMesh

const std::vector<TXCoverMesh::TCorner>* TXCoverMesh::LevelCorners(int32_t i) {
  // Level i is mesh object i, and its corners are built on first use and then kept. Null means
  // there is no such level; a level whose mesh can't be used gives an empty list instead, so
  // callers draw nothing for it.
  TMeshObjectList& objects = GetMeshObjects();
  if (i < 0 || i >= objects.Count()) return nullptr;
  if (corners_.size() < size_t(objects.Count())) corners_.resize(size_t(objects.Count()));
  TLevelCorners& level = corners_[size_t(i)];
  if (level.built) return &level.corners;
  // Set before the build, so the early returns below leave an empty list that counts as built and
  // is not tried again on each draw.
  level.built = true;
  // The triangles of face group 0, corner by corner, in the order the face
  // group draws them (plain lists as they stand, strips, fans, quads and
  // polygons as triangles), with each corner's texture coordinate, normal,
  // position and vertex index.
  const TMeshObject* m = objects.GetItems(i);
  const auto* group =
      m->FaceGroups.Count() > 0 ? dynamic_cast<const TFGVertexIndexList*>(m->FaceGroups.GetItems(0)) : nullptr;
  if (!group) return &level.corners;
  std::vector<int32_t> positions;
  group->AppendCornerPositions(positions);
  TAffineVectorList texCoords, normals;
  group->AppendTriangles(nullptr, &texCoords, &normals);
  // Both calls must give one entry per corner in the same order, because the loop below reads all
  // three lists with the same c.
  if (texCoords.Count() != int32_t(positions.size()) || normals.Count() != int32_t(positions.size()))
    return &level.corners;
  level.corners.reserve(positions.size());
  for (size_t c = 0; c < positions.size(); ++c) {
    // positions holds places in the index list, not vertex numbers: if positions[c] is 5 and
    // VertexIndexList[5] is 12, the corner takes vertex 12.
    const int32_t k = group->VertexIndexList[positions[c]];
    if (k < 0 || k >= m->Vertices.Count()) continue;  // loads are checked; this never drops a corner
    const TVec3f& t = texCoords[int32_t(c)];
    level.corners.push_back({t.x, t.y, normals[int32_t(c)], m->Vertices[k], k});
  }
  return &level.corners;
}

// Like the three variants below, this sends only vertices and no glBegin, so it belongs between
// BeginCoverDraw and EndCoverDraw.
void TXCoverMesh::DrawInstance(const TVector4f& position, const TVector4f& direction, const TVector4f& up) {
  DrawTransformed(position, direction, up, Scale().GetAsAffine(), false);
}

void TXCoverMesh::DrawInstanceFaded(const TVector4f& position, const TVector4f& direction, const TVector4f& up,
                                    float fadeDistanceSq) {
  // The fade works through size alone: the scale from FadedScale takes the place of Scale(), and
  // no colour or alpha is sent.
  DrawTransformed(position, direction, up, FadedScale(fadeDistanceSq), false);
}

void TXCoverMesh::DrawInstanceWaving(const TVector4f& position, const TVector4f& direction, const TVector4f& up) {
  DrawTransformed(position, direction, up, Scale().GetAsAffine(), true);
}

void TXCoverMesh::DrawInstanceFadedWaving(const TVector4f& position, const TVector4f& direction, const TVector4f& up,
                                          float fadeDistanceSq) {
  DrawTransformed(position, direction, up, FadedScale(fadeDistanceSq), true);
}

void TXCoverMesh::DrawTransformed(const TVector4f& position, const TVector4f& direction, const TVector4f& up,
                                  const TVec3f& scale, bool waving) {
  // BeginCoverDraw sets this flag when it has no material and so has not called glBegin. Returning
  // here also keeps the counters at zero for that pass.
  if (Library && Library->DrawingBlocked) return;
  const std::vector<TCorner>* corners = LevelCorners(LODIndex);
  if (!corners) return;
  // The counters advance before the vertices go out: the waving program
  // tells instances apart by the count before this one.
  int32_t before = 0;
  if (Library) {
    before = Library->InstanceCount;
    ++Library->InstanceCount;
    Library->TriangleCount += CurrentLODTriangleCount();
  }
  // Rows: right, up and direction scaled, then the position. Normals go
  // through the same 3 x 3 part, not renormalised.
  const TVec3f u = up.xyz(), d = direction.xyz();
  // With up (0,1,0) and direction (0,0,1) the cross product is (1,0,0). Nothing is normalised, so
  // up and direction must be perpendicular unit vectors if the mesh is to be sized by scale alone.
  const TVec3f r = Vec3fScale(Vec3fCross(u, d), scale.x);
  const TVec3f ys = Vec3fScale(u, scale.y), zs = Vec3fScale(d, scale.z);
  const TVec3f p = position.xyz();
  // Where the multitexture entry point is null, the instance is still drawn, just without the
  // waving values.
  const bool wave = waving && glMultiTexCoord4fARB;
  const float amp = WavingAmp, freq = WavingFreq;
  // One unit of Time is a full turn in radians: a Time of 0.25 gives a phase of about 1.57.
  const float phase = Library ? Library->Time * 2 * std::numbers::pi_v<float> : 0;
  for (const TCorner& c : *corners) {
    MappedTexCoord2f(c.u, c.v);
    // Sent ahead of glVertex3f, which takes the attributes current at that moment. Vertex 3 of an
    // instance with 10 drawn before it passes 13 as the last value.
    if (wave) glMultiTexCoord4fARB(GL_TEXTURE1_ARB, amp, freq, phase, float(c.vertexIndex + before));
    const TVec3f& n = c.normal;
    glNormal3f(n.x * r.x + n.y * ys.x + n.z * zs.x, n.x * r.y + n.y * ys.y + n.z * zs.y,
               n.x * r.z + n.y * ys.z + n.z * zs.z);
    const TVec3f& v = c.vertex;
    // With the axes above, scale 2 and position (10,0,5), vertex (1,2,3) lands at (12,4,11).
    glVertex3f(v.x * r.x + v.y * ys.x + v.z * zs.x + p.x, v.x * r.y + v.y * ys.y + v.z * zs.y + p.y,
               v.x * r.z + v.y * ys.z + v.z * zs.z + p.z);
  }
}

// Drops the handles, so ObtainDisplayList compiles each level again when it is next drawn. The
// corner lists of LevelCorners are kept.
void TXCoverMesh::ReleaseDisplayLists() { displayLists_.clear(); }

void TXCoverMesh::ReleaseGLResources() {
  ReleaseDisplayLists();
  TKRTBaseMesh::ReleaseGLResources();
}

// Gives the list for the current level, compiling it on first use. 0 means the level is out of
// range or no name could be had, and the caller then skips glCallList.
GLuint TXCoverMesh::ObtainDisplayList(TRenderContextInfo& ctx) {
  const int32_t count = GetMeshObjects().Count();
  if (LODIndex < 0 || LODIndex >= count) return 0;
  if (displayLists_.size() < size_t(count)) displayLists_.resize(size_t(count));
  std::unique_ptr<TKRTListHandle>& list = displayLists_[size_t(LODIndex)];
  if (!list) list = std::make_unique<TKRTListHandle>();
  if (list->Name() != 0) return list->Name();
  list->Allocate();
  const GLuint name = list->Name();
  if (name == 0) return 0;  // no current context
  glNewList(name, GL_COMPILE);
  try {
    // The commands are recorded rather than run, so a later change to the mesh shows only after
    // ReleaseDisplayLists.
    DrawGeometry(ctx);
  } catch (...) {
    // The list must be closed before the exception leaves, or later GL commands would go on being
    // recorded into it.
    glEndList();
    throw;
  }
  glEndList();
  return name;
}

void TXCoverMesh::DrawGeometry(TRenderContextInfo& ctx) {
  TMeshObjectList& objects = GetMeshObjects();
  if (LODIndex >= 0 && LODIndex < objects.Count()) objects.GetItems(LODIndex)->Draw(ctx);
}

void TXCoverMesh::RenderContent(TRenderContextInfo& ctx, bool renderSelf, bool renderChildren) {
  if (renderSelf) {
    // Kept in a variable so that the two InvertFrontFace calls stay paired and the winding is back
    // to its former state before the children are drawn.
    const bool invert = NormalsOrientation() == TMeshNormalsOrientation::mnoInvert && ctx.StateCache;
    if (invert) ctx.StateCache->InvertFrontFace();
    if (const GLuint list = ObtainDisplayList(ctx)) glCallList(list);
    if (invert) ctx.StateCache->InvertFrontFace();
    if (Library) {
      ++Library->InstanceCount;
      Library->TriangleCount += CurrentLODTriangleCount();
    }
  }
  if (renderChildren) RenderChildRange(0, GetChildCount() - 1, ctx);
}

// ---------------------------------------------------------------------------
// TXCoverManager

bool TXCoverManager::BeginCoverDraw(TRenderContextInfo& ctx) {
  // Needs coverMeshLibrary_ to be set. Call EndCoverDraw even after a false result, since it is
  // what lifts DrawingBlocked.
  TXCoverMeshLibrary& meshes = *coverMeshLibrary_;
  meshes.InstanceCount = 0;
  meshes.TriangleCount = 0;
  currentMaterial_ = GetMaterial(0);
  // No material (its load was logged): nothing is bound and the draw
  // operations draw nothing until the pass ends.
  meshes.DrawingBlocked = currentMaterial_ == nullptr;
  if (!currentMaterial_) return false;
  colorsSaved_ = false;
  if (TwoSideLightLerp) {
    TKRTMaterial& m = currentMaterial_->Material();
    TKRTColor* front[4] = {&m.FrontProperties().Ambient, &m.FrontProperties().Diffuse, &m.FrontProperties().Emission,
                           &m.FrontProperties().Specular};
    TKRTColor* back[4] = {&m.BackProperties().Ambient, &m.BackProperties().Diffuse, &m.BackProperties().Emission,
                          &m.BackProperties().Specular};
    // All eight colours are saved before any is changed: front in slots 0 to 3, back in 4 to 7.
    // EndCoverDraw relies on this layout.
    for (int i = 0; i < 4; ++i) {
      savedColors_[i] = front[i]->Color();
      savedColors_[4 + i] = back[i]->Color();
    }
    colorsSaved_ = true;
    for (int i = 0; i < 4; ++i) {
      const TVector4f f = savedColors_[i], b = savedColors_[4 + i];
      // Factor 0 gives the back colour and 1 the front colour; back 0.2 and front 0.8 with factor
      // 0.5 give 0.5. Both faces receive the same result.
      const TVector4f lerped = Vec4fAdd(b, Vec4fScale(Vec4fSub(f, b), BackLightLerpFactor));
      front[i]->SetColor(lerped);
      back[i]->SetColor(lerped);
    }
  }
  // Comes after the colour change so that the blended colours are the ones bound, and before
  // glBegin because GL state can't be changed inside a batch.
  currentMaterial_->BindForRender(ctx);
  glBegin(GL_TRIANGLES);
  return true;
}

void TXCoverManager::EndCoverDraw(TRenderContextInfo& ctx) {
  coverMeshLibrary_->DrawingBlocked = false;
  // Null when BeginCoverDraw found no material: no batch was opened, so there is none to close and
  // nothing to unbind.
  if (!currentMaterial_) return;
  glEnd();
  currentMaterial_->UnbindAfterRender(ctx);
  if (colorsSaved_) {
    TKRTMaterial& m = currentMaterial_->Material();
    // Same order as savedColors_, front four and then back four. The material goes back to its own
    // colours, so the next pass blends from those and not from blended ones.
    TKRTColor* colors[8] = {&m.FrontProperties().Ambient,  &m.FrontProperties().Diffuse, &m.FrontProperties().Emission,
                            &m.FrontProperties().Specular, &m.BackProperties().Ambient,  &m.BackProperties().Diffuse,
                            &m.BackProperties().Emission,  &m.BackProperties().Specular};
    for (int i = 0; i < 8; ++i) colors[i]->SetColor(savedColors_[i]);
    colorsSaved_ = false;
  }
  // Makes a repeated call return early instead of issuing a second glEnd.
  currentMaterial_ = nullptr;
}

}  // namespace engine
