// Sections: matrices | light box fitting | trapezoid warp
#include <algorithm>
#include <cmath>

#include "base/maths/geometry.h"
#include "base/maths/vectorgeometry.h"
#include "terrain/shadows/lightfit_internal.h"
#include "terrain/space/viewfrustum.h"

namespace engine {

// ---------------------------------------------------------------------------
// Matrices

TMat4f OrthoMatrix(double l, double r, double b, double t, double n, double f) {
  TMat4f m{};
  m[0].x = float(2 / (r - l));
  m[1].y = float(2 / (t - b));
  m[2].z = float(-2 / (f - n));
  m[3] = {float(-(r + l) / (r - l)), float(-(t + b) / (t - b)), float(-(f + n) / (f - n)), 1};
  return m;
}

TMat4f FrustumMatrix(double l, double r, double b, double t, double n, double f) {
  TMat4f m{};
  m[0].x = float(2 * n / (r - l));
  m[1].y = float(2 * n / (t - b));
  m[2] = {float((r + l) / (r - l)), float((t + b) / (t - b)), float(-(f + n) / (f - n)), -1};
  m[3].z = float(-2 * f * n / (f - n));
  return m;
}

TMat4f LookAtMatrix(const TVec3f& eye, const TVec3f& target, const TVec3f& up) {
  const TVec3f f = Vec3fNormalize(Vec3fSub(target, eye));
  const TVec3f s = Vec3fNormalize(Vec3fCross(f, up));
  const TVec3f u = Vec3fCross(s, f);
  TMat4f m{};
  for (int i = 0; i < 3; ++i) m[i] = {s[i], u[i], -f[i], 0};
  m[3] = {-Vec3fDot(s, eye), -Vec3fDot(u, eye), Vec3fDot(f, eye), 1};
  return m;
}

namespace {

float GroundLength(const TVec3f& v) { return std::sqrt(v.x * v.x + v.z * v.z); }
TVec3f Ground(float x, float z) { return {x, 0, z}; }

// The quad's corners that are not at the origin get y := height.
void LiftQuad(TQuadCorners& q, float height) {
  for (TVec3f& c : q)
    if (Vec3fLength(c) > 1e-5f) c.y = height;
}

// Canonical corner order that keeps each corner's height.
void CanonicalOrder(TQuadCorners& q) {
  TQuadCorners kept = q;
  QuadSortCorners(q[0], q[1], q[2], q[3]);
  for (TVec3f& c : q)
    for (const TVec3f& k : kept)
      if (k.x == c.x && k.z == c.z) c.y = k.y;
}

// q in the light's clip space (perspective divide done), its clip y moved
// to the quad's z; the all-zero quad when q's first corner is at the origin.
TQuadCorners ToLightClip(const TQuadCorners& q, const TMat4f& viewProjection) {
  TQuadCorners out{};
  if (Vec3fLength(q[0]) <= 1e-5f) return out;
  for (size_t i = 0; i < 4; ++i) {
    TVector4f c = Vec4fTransform({q[i].x, q[i].y, q[i].z, 1}, viewProjection);
    if (c.w != 0) c = {c.x / c.w, c.y / c.w, c.z / c.w, 1};
    out[i] = {c.x, c.z, c.y};
  }
  return out;
}

float EdgeCosine(const TQuadCorners& q, int e1, const TQuadCorners& r, int e2) {
  const TVec3f a = Vec3fSub(q[size_t((e1 + 1) % 4)], q[size_t(e1)]);
  const TVec3f b = Vec3fSub(r[size_t((e2 + 1) % 4)], r[size_t(e2)]);
  return std::fabs(Vec3fAngleCosine(Ground(a.x, a.z), Ground(b.x, b.z)));
}

// The footprint F: q0 in the light's clip space, enclosed with q2 and with
// q1 and q3 when their heights lie between those of q0 and q2.
TQuadCorners LightFootprint(const TQuadCorners (&q)[4], const float (&heights)[4], const TMat4f& viewProjection) {
  TQuadCorners t[4]{};
  if (EdgeCosine(q[1], 0, q[3], 0) > 0.9999f && EdgeCosine(q[3], 0, q[3], 2) > 0.99999f)
    for (size_t i = 0; i < 4; ++i) t[i] = ToLightClip(q[i], viewProjection);
  QuadSortCorners(t[0][0], t[0][1], t[0][2], t[0][3]);
  for (size_t i : {2, 1, 3}) {
    QuadMatchOrientation(t[i], t[0]);
    QuadAlignCorners(t[i], t[0]);
  }
  TQuadCorners f = t[0], merged;
  if (!QuadIsEmpty(t[2])) {
    EncloseQuads(f, t[2], merged);
    f = merged;
  }
  const float lo = std::min(heights[0], heights[2]), hi = std::max(heights[0], heights[2]);
  for (size_t i : {1, 3})
    if (heights[i] > lo && heights[i] < hi) {
      EncloseQuads(f, t[i], merged);
      f = merged;
    }
  return f;
}

}  // namespace

// ---------------------------------------------------------------------------
// Light box fitting

void FitLightFrustum(TXViewFrustum& frustum, const TXLightFitInput& in, TXLightFit& out) {
  frustum.SetMatrices(in.CameraProjection, in.CameraModelView);
  const std::array<TVec3f, 8> s = frustum.ShortenedCorners();

  // Ground footprints of the shortened frustum at four heights.
  const float top = in.SpaceMinHeight + (in.SpaceMaxHeight - in.SpaceMinHeight) * in.SpaceHeightScale + in.AddHeight;
  const float heights[4] = {in.SpaceMinHeight, frustum.MiddleFarCornerHeight() - 0.1f, top,
                            (in.CameraDirectionY >= 0 ? s[1].y : s[0].y) - 1e-5f};
  TQuadCorners q[4];
  for (size_t i = 0; i < 4; ++i) {
    frustum.ZOffset = heights[i];
    frustum.ShadowedGroundQuad(q[i]);
    LiftQuad(q[i], heights[i]);
  }
  CanonicalOrder(q[0]);
  for (size_t i : {2, 1, 3}) {
    QuadMatchOrientation(q[i], q[0]);
    QuadAlignCorners(q[i], q[0]);
  }

  // The light's plane through the origin, and both rings projected on it.
  const TVec3f dir = Vec3fNormalize(Vec3fSub(in.LightPosition, in.LightTarget));
  TVec3f p[8];
  for (size_t i = 0; i < 8; ++i) p[i] = Vec3fSub(s[i], Vec3fScale(dir, Vec3fDot(s[i], dir)));
  // The box is aligned with an edge of the near ring; a light along an
  // edge's direction shortens it to nothing, and then the next edge with a
  // length serves.
  float bestArea = GroundDistanceStart;
  TVec3f axisA{0, 1, 0}, axisB{1, 0, 0};
  float minA = 0, maxA = 0, minB = 0, maxB = 0;
  int tried = 0;
  for (size_t e = 0; e < 4 && tried < 2; ++e) {
    const TVec3f edge = Vec3fSub(p[(e + 1) % 4], p[e]);
    if (Vec3fLength(edge) <= 1e-6f) continue;
    ++tried;
    const TVec3f a = Vec3fNormalize(edge), b = Vec3fNormalize(Vec3fCross(a, dir));
    float a0 = GroundDistanceStart, a1 = -GroundDistanceStart, b0 = a0, b1 = a1;
    for (const TVec3f& v : p) {
      a0 = std::min(a0, Vec3fDot(v, a)), a1 = std::max(a1, Vec3fDot(v, a));
      b0 = std::min(b0, Vec3fDot(v, b)), b1 = std::max(b1, Vec3fDot(v, b));
    }
    const float area = (a1 - a0) * (b1 - b0);
    if (area < bestArea) {
      bestArea = area;
      axisA = a, axisB = b, minA = a0, maxA = a1, minB = b0, maxB = b1;
    }
  }
  out.Up = axisA;
  out.HalfHeight = std::max((maxA - minA) / 2, 1e-3f);
  out.HalfWidth = std::max((maxB - minB) / 2, 1e-3f);
  TVec3f target = Vec3fAdd(Vec3fScale(axisA, (minA + maxA) / 2), Vec3fScale(axisB, (minB + maxB) / 2));
  target = Vec3fAdd(target, Vec3fScale(dir, Vec3fDot(s[0], dir)));
  const TVec3f eye = Vec3fAdd(target, Vec3fScale(dir, in.LightDepth / 2));
  out.ModelView = LookAtMatrix(eye, target, out.Up);
  auto box = [&] {
    return OrthoMatrix(-out.HalfWidth, out.HalfWidth, -out.HalfHeight, out.HalfHeight, 0, in.LightDepth);
  };
  out.Projection = box();

  // The box shrinks (or grows) to the footprint in the light's clip space.
  TQuadCorners f = LightFootprint(q, heights, Mat4fMultiply(out.ModelView, out.Projection));
  float maxX = 0, maxZ = 0;
  for (const TVec3f& c : f) maxX = std::max(maxX, std::fabs(c.x)), maxZ = std::max(maxZ, std::fabs(c.z));
  if (maxX > 1e-5f && maxZ > 1e-5f) {
    out.HalfWidth *= maxX;
    out.HalfHeight *= maxZ;
    out.Projection = box();
    f = LightFootprint(q, heights, Mat4fMultiply(out.ModelView, out.Projection));
  }

  // The trapezoid around the footprint: its far edge widened when the
  // trapezoid is too pointed, then warped onto the whole texture.
  QuadSortCorners(f[0], f[1], f[2], f[3]);
  out.Footprint = f;
  out.Warped = false;
  const float first = GroundLength(Vec3fSub(f[1], f[0])), third = GroundLength(Vec3fSub(f[3], f[2]));
  const float height = DistanceToLine(Ground(f[0].x, f[0].z), Ground(f[3].x, f[3].z), Vec3fSub(f[2], f[3]));
  if (third > 0 && height > 0 && height / (first / third) < in.CriticalAltitude) {
    const TVec3f middle = Vec3fScale(Vec3fAdd(f[2], f[3]), 0.5f);
    const TVec3f half = Vec3fScale(Vec3fNormalize(Vec3fSub(f[3], f[2])), first * in.CriticalAltitude / height / 2);
    f[2] = Vec3fSub(middle, half);
    f[3] = Vec3fAdd(middle, half);
  }
  TMat4f warp = IdentityMat4f;
  if (GroundLength(f[0]) > 1e-5f && first >= third - 1e-5f) out.Warped = TrapezoidWarp(f, warp);
  out.Projection = Mat4fMultiply(box(), warp);
}

// ---------------------------------------------------------------------------
// Trapezoid warp

namespace {

// 3 x 3 matrices on homogeneous 2-D points as column vectors.
struct H3 {
  double m[3][3];
};

H3 Mul(const H3& a, const H3& b) {
  H3 r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) r.m[i][j] += a.m[i][k] * b.m[k][j];
  return r;
}

bool Invert(const H3& a, H3& r) {
  const auto& m = a.m;
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  if (!(std::fabs(det) > 1e-12)) return false;
  r.m[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
  r.m[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
  r.m[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
  r.m[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
  r.m[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
  r.m[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
  r.m[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
  r.m[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
  r.m[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
  return true;
}

// The map of the unit square (0,0), (1,0), (1,1), (0,1) onto the four
// points.
bool SquareToQuad(const double (&x)[4], const double (&y)[4], H3& h) {
  const double dx1 = x[1] - x[2], dx2 = x[3] - x[2], dy1 = y[1] - y[2], dy2 = y[3] - y[2];
  const double sx = x[0] - x[1] + x[2] - x[3], sy = y[0] - y[1] + y[2] - y[3];
  double g = 0, k = 0;
  if (std::fabs(sx) > 1e-12 || std::fabs(sy) > 1e-12) {
    const double den = dx1 * dy2 - dx2 * dy1;
    if (!(std::fabs(den) > 1e-12)) return false;
    g = (sx * dy2 - dx2 * sy) / den;
    k = (dx1 * sy - sx * dy1) / den;
  }
  h = {{{x[1] - x[0] + g * x[1], x[3] - x[0] + k * x[3], x[0]},
        {y[1] - y[0] + g * y[1], y[3] - y[0] + k * y[3], y[0]},
        {g, k, 1}}};
  return true;
}

}  // namespace

bool TrapezoidWarp(const TQuadCorners& t, TMat4f& warp) {
  warp = IdentityMat4f;
  const double x[4] = {t[0].x, t[1].x, t[2].x, t[3].x}, y[4] = {t[0].z, t[1].z, t[2].z, t[3].z};
  H3 toQuad, fromQuad;
  if (!SquareToQuad(x, y, toQuad) || !Invert(toQuad, fromQuad)) return false;
  // From the unit square to [-1, 1] on both axes.
  const H3 widen = {{{2, 0, -1}, {0, 2, -1}, {0, 0, 1}}};
  H3 h = Mul(widen, fromQuad);
  // w over the trapezoid: positive and at least 1, so that depth stays in
  // its range after the divide.
  double wMin = 1e300, wMax = -1e300;
  for (int i = 0; i < 4; ++i) {
    const double w = h.m[2][0] * x[i] + h.m[2][1] * y[i] + h.m[2][2];
    wMin = std::min(wMin, w), wMax = std::max(wMax, w);
  }
  if (wMax < 0) {
    for (auto& row : h.m)
      for (double& v : row) v = -v;
    std::swap(wMin, wMax);
    wMin = -wMin;
  }
  if (!(wMin > 1e-9)) return false;
  for (auto& row : h.m)
    for (double& v : row) v /= wMin;
  // Row-vector layout: x' = x m00 + y m10 + w m30, and so on.
  warp = TMat4f{};
  const int outCol[3] = {0, 1, 3};
  for (int r = 0; r < 3; ++r) {
    const int c = outCol[r];
    warp[0][c] = float(h.m[r][0]);
    warp[1][c] = float(h.m[r][1]);
    warp[3][c] = float(h.m[r][2]);
  }
  warp[2].z = 1;
  return true;
}

}  // namespace engine
