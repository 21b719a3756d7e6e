/*
 * Draws a latitude-longitude sphere with immediate-mode OpenGL, tests rays against it and builds
 * its outline for shadow volumes. The slice, stack and angle setters bring their input into range
 * before storing it, so the drawing code can divide by the counts without checks of its own.
 * DrawGeometry works on a unit sphere in radians and leaves the radius to the matrix. The ray test
 * and the outline use the radius directly and treat the shape as a whole ball, whatever cuts are
 * set.
 */
#include "effects/shapes/sphere.h"

#include <algorithm>
#include <cmath>

#include "base/maths/geometry.h"
#include "base/maths/vectorgeometry.h"
#include "mesh/silhouette.h"
#include "render/context/opengl.h"
#include "render/context/state_cache.h"

namespace engine {

// ---------------------------------------------------------------------------
// TKRTQuadricObject

void TKRTQuadricObject::SetNormals(TNormalSmoothing value) {
  if (value == normals_) return;
  normals_ = value;
  MarkStructureChanged();
}

void TKRTQuadricObject::SetNormalDirection(TNormalDirection value) {
  if (value == normalDirection_) return;
  normalDirection_ = value;
  MarkStructureChanged();
}

void TKRTQuadricObject::Assign(const TPersistent* source) {
  if (const auto* other = dynamic_cast<const TKRTQuadricObject*>(source)) {
    normals_ = other->normals_;
    normalDirection_ = other->normalDirection_;
  }
  TKRTCustomSceneObject::Assign(source);
}

// ---------------------------------------------------------------------------
// TKRTSphere

TKRTSphere::TKRTSphere(TComponent* owner) : TKRTQuadricObject(owner) {}

namespace {

// Compares in the field's own type, after the conversion. Callers clamp first because the angles
// live in narrow fields: SetTop(200) arrives as 90 and fits int8_t, while an unclamped 200 would
// wrap to -56.
template <class T, class V>
bool StoreChanged(T& field, V value) {
  if (field == T(value)) return false;
  field = T(value);
  return true;
}

}  // namespace

void TKRTSphere::SetRadius(float value) {
  if (StoreChanged(radius_, value)) MarkStructureChanged();
}
void TKRTSphere::SetSlices(int32_t value) {
  if (StoreChanged(slices_, std::max(value, 1))) MarkStructureChanged();
}
void TKRTSphere::SetStacks(int32_t value) {
  if (StoreChanged(stacks_, std::max(value, 1))) MarkStructureChanged();
}
void TKRTSphere::SetTop(int32_t value) {
  if (StoreChanged(top_, std::clamp(value, -90, 90))) MarkStructureChanged();
}
void TKRTSphere::SetBottom(int32_t value) {
  if (StoreChanged(bottom_, std::clamp(value, -90, 90))) MarkStructureChanged();
}
void TKRTSphere::SetStart(int32_t value) {
  if (StoreChanged(start_, std::clamp(value, 0, 360))) MarkStructureChanged();
}
void TKRTSphere::SetStop(int32_t value) {
  if (StoreChanged(stop_, std::clamp(value, 0, 360))) MarkStructureChanged();
}
void TKRTSphere::SetTopCap(TCapType value) {
  if (StoreChanged(topCap_, value)) MarkStructureChanged();
}
void TKRTSphere::SetBottomCap(TCapType value) {
  if (StoreChanged(bottomCap_, value)) MarkStructureChanged();
}

void TKRTSphere::Assign(const TPersistent* source) {
  if (const auto* other = dynamic_cast<const TKRTSphere*>(source)) {
    radius_ = other->radius_;
    slices_ = other->slices_;
    stacks_ = other->stacks_;
    bottom_ = other->bottom_;
    top_ = other->top_;
    start_ = other->start_;
    stop_ = other->stop_;
  }
  TKRTQuadricObject::Assign(source);
}

// The box of the full ball, even when the sphere is cut; fabs keeps the extents positive for a
// negative radius.
void TKRTSphere::GetHalfExtentsUnscaled(TVector4f& out) const {
  const float r = std::fabs(radius_);
  out = {r, r, r, 0};
}

bool TKRTSphere::IntersectRay(const TVector4f& rayStart, const TVector4f& rayVector, TVector4f* point,
                              TVector4f* normal) {
  TVector4f localStart, localVector;
  AbsoluteToLocal(rayStart, localStart);
  AbsoluteToLocal(rayVector, localVector);
  // A scaled object changes the vector's length on the way to local space, so it is made unit
  // length again; w = 0 marks a direction, which translation must not move.
  localVector = Vec4fFromVec3f(Vec3fNormalize(localVector.xyz()), 0);
  TVector4f near, far;
  if (RaySphereIntersect(localStart, localVector, {0, 0, 0, 1}, radius_, near, far) <= 0) return false;
  if (point) LocalToAbsolute(near, *point);
  if (normal) LocalToAbsolute(localVector, *normal);
  return true;
}

std::unique_ptr<TKRTSilhouette> TKRTSphere::BuildSilhouette(const TKRTSilhouetteParameters& params) const {
  const int32_t n = std::max(slices_, stacks_);
  const TVec3f& seen = params.SeenFrom;
  // s and t span the plane perpendicular to the view direction. Crossing with X fails when the
  // viewer sits on the X axis: seen = (5, 0, 0) gives a zero vector, so Y is used and s becomes
  // (0, 0, 5) before it is normalised.
  TVec3f s = Vec3fCross(seen, {1, 0, 0});
  if (Vec3fLength(s) < 0.001f) s = Vec3fCross(seen, {0, 1, 0});
  TVec3f t = Vec3fCross(seen, s);
  s = Vec3fNormalize(s);
  t = Vec3fNormalize(t);
  auto silhouette = std::make_unique<TKRTSilhouette>();
  for (int32_t i = 0; i < n; ++i) {
    const float angle = float(i) * 2 * float(M_PI) / float(n);
    const TVec3f v = Vec3fAdd(Vec3fScale(s, std::cos(angle) * radius_), Vec3fScale(t, std::sin(angle) * radius_));
    silhouette->Vertices.AppendPoint(v);
    silhouette->Indices.AppendPair(i, (i + 1) % n);
    if (params.CappingRequired) silhouette->CapIndices.AppendTriple(n, i, (i + 1) % n);
  }
  // Must follow the loop, so that the apex lands at index n, which the cap triples already name.
  if (params.CappingRequired) silhouette->Vertices.AppendPoint({0, 0, 0});
  return silhouette;
}

namespace {

// A point of the unit sphere at latitude v and longitude a (radians).
TVec3f SpherePoint(float v, float a) {
  // Longitude 0 points along +Z and 90 degrees along +X; latitude 90 is +Y.
  const float cv = std::cos(v);
  return {cv * std::sin(a), std::sin(v), cv * std::cos(a)};
}

void Normal(const TVec3f& n, bool inside) {
  if (inside)
    glNormal3f(-n.x, -n.y, -n.z);
  else
    glNormal3f(n.x, n.y, n.z);
}

// The fan that closes the sphere at latitude lat: toward the centre
// (ctCenter) or across the plane of the cut (ctFlat). pole is (0, 1, 0) for
// the top and (0, -1, 0) for the bottom; the rim runs from first by step.
void DrawCap(TCapType cap, float lat, const TVec3f& pole, float first, float step, int32_t slices, bool inside) {
  glBegin(GL_TRIANGLE_FAN);
  glTexCoord2f(0.5f, 0.5f);
  Normal(pole, inside);
  if (cap == TCapType::ctCenter)
    glVertex3f(0, 0, 0);
  else
    glVertex3f(0, std::sin(lat), 0);
  // One more rim point than slices, because the last slice needs its far edge; on a full circle it
  // repeats the first.
  for (int32_t j = 0; j <= slices; ++j) {
    const float a = first + float(j) * step;
    const TVec3f p = SpherePoint(lat, a);
    if (cap == TCapType::ctCenter) {
      // The pole direction with its part along p taken out: the slope of
      // the cone at the rim.
      Normal(Vec3fSub(pole, Vec3fScale(p, Vec3fDot(pole, p))), inside);
    }
    glTexCoord2f(std::sin(a) / 2 + 0.5f, std::cos(a) / 2 + 0.5f);
    glVertex3f(p.x, p.y, p.z);
  }
  glEnd();
}

}  // namespace

void TKRTSphere::DrawGeometry(TRenderContextInfo& ctx) {
  const float degToRad = float(M_PI) / 180;
  const float top = float(top_) * degToRad, bottom = float(bottom_) * degToRad;
  const float start = float(start_) * degToRad, stop = float(stop_) * degToRad;
  const float dA = (stop - start) / float(slices_);
  const float dV = (top - bottom) / float(stacks_);
  const bool inside = NormalDirection() == TNormalDirection::ndInside;

  glPushAttrib(GL_POLYGON_BIT);
  // Inside normals go with reversed winding, so that culling keeps the faces seen from within. The
  // inversion is undone through the cache at the end as well, since glPopAttrib alone would
  // restore OpenGL but not what the cache remembers.
  if (inside && ctx.StateCache) ctx.StateCache->InvertFrontFace();
  glPushMatrix();
  glScalef(radius_, radius_, radius_);

  // The integer degrees are tested, not the rounded radians. At 90 the rim has shrunk to the pole
  // and there is nothing to close.
  if (top_ < 90 && topCap_ != TCapType::ctNone) DrawCap(topCap_, top, {0, 1, 0}, start, dA, slices_, inside);

  // With the default 16 stacks over 180 degrees a band is 11.25 degrees high, so the first runs
  // from 90 down to 78.75. The angles are computed from i rather than summed, which keeps rounding
  // from building up.
  for (int32_t i = 0; i < stacks_; ++i) {
    const float u = top - float(i) * dV, w = u - dV;
    const float t1 = 1 - float(i) / float(stacks_), t2 = 1 - float(i + 1) / float(stacks_);
    glBegin(GL_TRIANGLE_STRIP);
    for (int32_t j = 0; j <= slices_; ++j) {
      const float a = start + float(j) * dA, s = float(j) / float(slices_);
      const TVec3f upper = SpherePoint(u, a), lower = SpherePoint(w, a);
      glTexCoord2f(s, t1);
      Normal(upper, inside);
      glVertex3f(upper.x, upper.y, upper.z);
      glTexCoord2f(s, t2);
      Normal(lower, inside);
      glVertex3f(lower.x, lower.y, lower.z);
    }
    glEnd();
  }

  // The bottom rim runs from Stop back to Start, so that its fan faces
  // down.
  if (bottom_ > -90 && bottomCap_ != TCapType::ctNone)
    DrawCap(bottomCap_, bottom, {0, -1, 0}, stop, -dA, slices_, inside);

  if (inside && ctx.StateCache) ctx.StateCache->InvertFrontFace();
  glPopMatrix();
  glPopAttrib();
}

}  // namespace engine
