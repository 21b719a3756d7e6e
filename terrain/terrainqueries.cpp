// The terrain's height and normal queries (map coordinates (X, Y = -Z)
// unless a name says world), the height range of an area and the ray test.
//
// Sections:
//   Cells and ramps   the triangle under a point, the ramp test
//   Heights           inside the map, on the borders, at a vertex
//   Normals and triangles
//   Height range
//   Ray test
#include <algorithm>
#include <cmath>
#include <limits>

#include "base/maths/geometry.h"
#include "base/maths/scalar.h"
#include "terrain/borders/terrainborders.h"
#include "terrain/grid/terraindata.h"
#include "terrain/heightfield/heightfieldmesh.h"
#include "terrain/terrain.h"
#include "terrain/water/water.h"

namespace engine {

namespace {

// The height at (x, z) of the plane through three points (x, height, z).
inline float PlaneHeight(const TVec3f& p1, const TVec3f& p2, const TVec3f& p3, float x, float z) {
  const double ux = double(p2.x) - p1.x, uy = double(p2.y) - p1.y, uz = double(p2.z) - p1.z;
  const double vx = double(p3.x) - p1.x, vy = double(p3.y) - p1.y, vz = double(p3.z) - p1.z;
  const double a = uy * vz - uz * vy, b = uz * vx - ux * vz, c = ux * vy - uy * vx;
  const double d = -(a * p1.x + b * p1.y + c * p1.z);
  return float(-(a * x + c * z + d) / b);
}

// Three corners of the cell (fx, fz)..(fx + 1, fz + 1), split along its
// diagonal from (fx, fz) to (fx + 1, fz + 1), as GetHeightAt takes them:
// p1 the far corner, p2 the near one, p3 the corner on the point's side
// (height(dx, dz) gives the corner heights, dx and dz 0 or 1).
template <class Height>
void SplitCell(float fx, float fz, float x, float z, Height&& height, TVec3f& p1, TVec3f& p2, TVec3f& p3) {
  p1 = {fx + 1, height(1, 1), fz + 1};
  p2 = {fx, height(0, 0), fz};
  // A point on the diagonal takes the second triangle.
  if (x - fx > z - fz)
    p3 = {fx + 1, height(1, 0), fz};
  else
    p3 = {fx, height(0, 1), fz + 1};
}

// Beyond this distance from the centre no patch lies, and a float no
// longer tells a cell's corners apart: such points, and non-numbers, get
// the answers of flat ground at height 0.
constexpr float kFar = float(1 << 23);
bool IsFar(float v) { return !(std::fabs(v) < kFar); }

}  // namespace

// ---------------------------------------------------------------------------
// Cells and ramps

void TXTerrain::CellTriangle(float x, float z, TVec3f& p1, TVec3f& p2, TVec3f& p3) const {
  const float fx = std::floor(x), fz = std::floor(z);
  // Far points keep clamped indices (their vertices read as 0).
  const int32_t r = CellFloor(x) + width_ / 2, c = height_ / 2 - 1 - CellFloor(z);
  const TXTerrainData& data = *terrainData_;
  // Vertex (r, c) lies at X = r - hw, Z = hh - c: one more X is r + 1, one
  // more Z is c - 1.
  SplitCell(
      fx, fz, x, z, [&](int dx, int dz) { return data.GetVertexHeight(r + dx, c + 1 - dz); }, p1, p2, p3);
}

int32_t TXTerrain::RampAt(int32_t qx, int32_t qz) const {
  if (!heightField_) return 0;
  // The ramp values are the height field's cache, kept beside its sectors.
  heightField_->CreateSectors();
  return heightField_->GetQuarterLevel(qx, qz);
}

bool TXTerrain::NearRamp(float x, float z, bool diagonals) const {
  const int32_t qx = CellFloor(2 * x + float(width_)), qz = CellFloor(2 * z + float(height_));
  for (int32_t dx = -2; dx <= 2; dx += 2)
    for (int32_t dz = -2; dz <= 2; dz += 2) {
      if (!diagonals && dx != 0 && dz != 0) continue;
      if (RampAt(qx + dx, qz + dz) != 0) return true;
    }
  return false;
}

// ---------------------------------------------------------------------------
// Heights

float TXTerrain::HeightInside(float x, float z) const {
  // The level comes from quarter (2i + qi, 2j + qj), the ramp test looks
  // around quarter (qx, qz); they differ only on a quarter's edge. Where
  // they agree the height field's flat-level cache answers both at once.
  const float tx = float(width_ / 2) + x, tz = float(height_ / 2) + z;
  const int32_t i = FloatTrunc(tx), j = FloatTrunc(tz);
  const int32_t qi = tx - float(i) > 0.5f ? 1 : 0, qj = tz - float(j) > 0.5f ? 1 : 0;
  TVec3f p1, p2, p3;
  if (heightField_ && heightField_->TerrainData() == terrainData_.get()) {
    const int32_t qx = CellFloor(2 * x + float(width_)), qz = CellFloor(2 * z + float(height_));
    int32_t level;
    if (qx == 2 * i + qi && qz == 2 * j + qj && heightField_->FlatQuarterLevel(qx, qz, level)) {
      CellTriangle(x, z, p1, p2, p3);
      return PlaneHeight(p1, p2, p3, x, z) + float(level);
    }
  }
  CellTriangle(x, z, p1, p2, p3);
  if (NearRamp(x, z, false)) {
    // The height field's own surface answers near ramps.
    for (TVec3f* p : {&p1, &p2, &p3}) p->y = heightField_->GetSurfaceHeight(p->x, -p->z);
    return PlaneHeight(p1, p2, p3, x, z);
  }
  float height = PlaneHeight(p1, p2, p3, x, z);
  height += float(terrainData_->GetCliffCell(i, j).Levels[size_t(qi * 2 + qj)]);
  return height;
}

// Written so that a non-number lies outside.
float TXTerrain::GetHeightAt(float x, float y) const {
  const float z = -y;
  const float hw = float(width_ / 2), hh = float(height_ / 2);
  if (!(x >= -hw && x <= hw && z >= -hh && z <= hh)) return GetBorderHeightAt(x, z);
  return HeightInside(x, z);
}

float TXTerrain::GetGroundHeight(float x, float y) const {
  const float z = -y;
  const float hw = float(width_) * 0.5f, hh = float(height_) * 0.5f;
  if (!(x >= -hw && x <= hw && z >= -hh && z <= hh)) return GetBorderHeightAt(x, z);
  return HeightInside(x, z);
}

bool TXTerrain::GetWaterSurface(float x, float z, float& surface) const {
  const TXTerrainData& data = *terrainData_;
  if (!std::isfinite(x) || !std::isfinite(z)) return false;
  const int32_t row = CellFloor(x) + width_ / 2, col = CellFloor(z) + height_ / 2;
  if (row < 0 || row >= data.Rows() || col < 0 || col >= data.Cols()) return false;
  const TXTerrainCliffCell cell = data.GetCliffCell(row, col);
  if (!cell.HasWater()) return false;
  const TXWaterProxy* proxy = data.GetWaterProxy(row, col);
  const float level = proxy ? proxy->Position().Y() : float(cell.WaterLevel);
  surface = level + (WaterManager ? WaterManager->GetCurrentWaterOffset() : 0.5f);
  return true;
}

const TXTerrainDataLite* TXTerrain::BorderPatchAt(float x, float z, int32_t& colBase, int32_t& rowBase) const {
  if (!Borders) return nullptr;
  const int32_t hw = width_ / 2, hh = height_ / 2;
  const int32_t side = x < float(-hw) ? 0 : x > float(hw) ? 2 : 1;  // L, M, R
  const int32_t band = z < float(-hh) ? 0 : z > float(hh) ? 2 : 1;  // T, M, B
  static constexpr int32_t kPatch[3][3] = {{bpLT, bpMT, bpRT}, {bpLM, -1, bpRM}, {bpLB, bpMB, bpRB}};
  const int32_t p = kPatch[band][side];
  if (p < 0) return nullptr;
  const TXTerrainDataLite& patch = Borders->Patch(p);
  // Patch column pi = floor(X) + colBase, row pj = floor(Z) + rowBase.
  colBase = side == 0 ? hw + patch.Cols() : side == 1 ? hw : -hw;
  rowBase = band == 0 ? hh + patch.Rows() : band == 1 ? hh : -hh;
  return &patch;
}

float TXTerrain::GetBorderHeightAt(float x, float z) const {
  if (IsFar(x) || IsFar(z)) return 0;
  TVec3f p1, p2, p3;
  GetBorderTriangleAt({x, 0, z}, p1, p2, p3);
  return PlaneHeight(p1, p2, p3, x, z);
}

float TXTerrain::GetVertexSurfaceHeight(float x, float y) const {
  const int32_t r = CellRound(x) + width_ / 2, c = CellRound(y) + height_ / 2;
  const TXTerrainCliffCell cell = terrainData_->GetCliffCell(r, height_ - c);
  const float v = terrainData_->GetVertexHeight(r, c);
  if (RampAt(2 * r, 2 * (height_ - c)) != 0) return v + float(cell.MinLevel()) + 0.5f;
  return v + float(cell.Levels[0]);
}

// ---------------------------------------------------------------------------
// Normals and triangles

void TXTerrain::GetNormalAt(TVec3f& normal, float x, float y) const {
  if (IsFar(x) || IsFar(y)) {
    normal = {0, 1, 0};
    return;
  }
  TVec3f p1, p2, p3;
  CellTriangle(x, -y, p1, p2, p3);
  normal = Vec3fCross(Vec3fSub(p3, p1), Vec3fSub(p3, p2));
  if (normal.y < 0) normal = {-normal.x, -normal.y, -normal.z};
}

void TXTerrain::GetTriangleAt(const TVec3f& p, TVec3f& t1, TVec3f& t2, TVec3f& t3) const {
  const float hw = float(width_) * 0.5f, hh = float(height_) * 0.5f;
  if (!(p.x >= -hw && p.x <= hw && p.z >= -hh && p.z <= hh)) return GetBorderTriangleAt(p, t1, t2, t3);
  TVec3f far, nearCorner, side;
  CellTriangle(p.x, p.z, far, nearCorner, side);
  // Both halves wound alike: t1 the corner on the point's side.
  t1 = side;
  if (side.x > nearCorner.x)
    t2 = far, t3 = nearCorner;
  else
    t2 = nearCorner, t3 = far;
  if (NearRamp(p.x, p.z, true))
    for (TVec3f* t : {&t1, &t2, &t3}) t->y = heightField_->GetSurfaceHeight(t->x, -t->z);
}

void TXTerrain::GetBorderTriangleAt(const TVec3f& p, TVec3f& t1, TVec3f& t2, TVec3f& t3) const {
  const float fx = std::floor(p.x), fz = std::floor(p.z);
  int32_t colBase = 0, rowBase = 0;
  const TXTerrainDataLite* patch = BorderPatchAt(p.x, p.z, colBase, rowBase);
  // The patch's vertices, columns along X and rows along Z; 0 without one.
  const int32_t pi = CellFloor(p.x) + colBase, pj = CellFloor(p.z) + rowBase;
  auto height = [&](int dx, int dz) { return patch ? patch->GetVertexHeight(pj + dz, pi + dx) : 0.0f; };
  TVec3f far, nearCorner, side;
  SplitCell(fx, fz, p.x, p.z, height, far, nearCorner, side);
  t1 = side;
  if (side.x > nearCorner.x)
    t2 = far, t3 = nearCorner;
  else
    t2 = nearCorner, t3 = far;
}

// ---------------------------------------------------------------------------
// Height range

void TXTerrain::GetHeightRange(float& minHeight, float& maxHeight, const TQuadCorners& corners) const {
  minHeight = 3.4e38f;
  maxHeight = -3.4e38f;
  constexpr double kBlock = TXTerrainData::BlockSize, kLimit = 1e9;
  double x0 = kLimit, z0 = kLimit, x1 = -kLimit, z1 = -kLimit;
  for (const TVec3f& corner : corners) {
    if (!std::isfinite(corner.x) || !std::isfinite(corner.z)) return;
    x0 = std::min(x0, std::floor(corner.x / kBlock));
    z0 = std::min(z0, std::floor(corner.z / kBlock));
    x1 = std::max(x1, std::ceil(corner.x / kBlock));
    z1 = std::max(z1, std::ceil(corner.z / kBlock));
  }
  auto clampBlock = [&](double v) { return int64_t(std::clamp(v, -kLimit, kLimit)); };
  // Block (i + hw div B, hh div B - k) for i = x0..x1, k = z0..z1; only the
  // data's blocks are visited, the others (all 0) count once.
  const int64_t hwB = (width_ / 2) / TXTerrainData::BlockSize, hhB = (height_ / 2) / TXTerrainData::BlockSize;
  const int64_t rowFirst = clampBlock(x0) + hwB, rowLast = clampBlock(x1) + hwB;
  const int64_t colFirst = hhB - clampBlock(z1), colLast = hhB - clampBlock(z0);
  const int64_t rowEnd = terrainData_->Rows() / TXTerrainData::BlockSize;
  const int64_t colEnd = terrainData_->Cols() / TXTerrainData::BlockSize;
  const int64_t r0 = std::max<int64_t>(rowFirst, 0), r1 = std::min(rowLast, rowEnd);
  const int64_t c0 = std::max<int64_t>(colFirst, 0), c1 = std::min(colLast, colEnd);
  if (r0 != rowFirst || r1 != rowLast || c0 != colFirst || c1 != colLast) {
    minHeight = std::min(minHeight, 0.0f);
    maxHeight = std::max(maxHeight, 0.0f);
  }
  for (int64_t r = r0; r <= r1; ++r)
    for (int64_t c = c0; c <= c1; ++c) {
      minHeight = std::min(minHeight, terrainData_->GetBlockMinHeight(int32_t(r), int32_t(c)));
      maxHeight = std::max(maxHeight, terrainData_->GetBlockMaxHeight(int32_t(r), int32_t(c)));
    }
}

void TXTerrain::GroundHeightRange(const TQuadCorners& quad, float& minHeight, float& maxHeight) {
  GetHeightRange(minHeight, maxHeight, quad);
}

// ---------------------------------------------------------------------------
// Ray test

float TXTerrain::BordersWidth() const { return Borders ? Borders->Width() : 0; }

bool TXTerrain::Intersect(const TVec3f& start, const TVec3f& vector, TVec3f* point) const {
  auto finite = [](const TVec3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); };
  // A ray without a direction meets nothing.
  if (!finite(start) || !finite(vector) || !(Vec3fLength(vector) >= 1e-5f)) return false;

  // The map with its borders, centred like the map, its corners lifted to
  // the ground.
  const int32_t ring = CellRound(2 * BordersWidth());
  const int32_t ew = ring + width_, eh = ring + height_, hx = ew / 2, hy = eh / 2;
  const float ax = float(hx) - 1e-5f, ay = float(hy) - 1e-5f;
  TVec3f corners[4] = {{-ax, 0, -ay}, {ax, 0, -ay}, {ax, 0, ay}, {-ax, 0, ay}};
  for (TVec3f& c : corners) c.y = GetHeightAt(c.x, c.z);
  auto inside = [&](const TVec3f& s) {
    const int64_t i = int64_t(FloatRound(s.x)) + hx, k = int64_t(FloatRound(-s.z)) + hy;
    return i >= 0 && i <= ew && k >= 0 && k <= eh;
  };
  auto pointsAway = [&](const TVec3f& s) {
    for (const TVec3f& c : corners)
      if (Vec3fDot(vector, Vec3fSub(c, s)) > 0) return false;
    return true;
  };
  // Side -1: the start lies at or below the ground.
  const float side = GetHeightAt(start.x, start.z) >= start.y ? -1.0f : 1.0f;
  auto across = [&](const TVec3f& s) { return (GetHeightAt(s.x, s.z) - s.y) * side >= 0; };

  const TVec3f step = Vec3fScale(vector, 2), back = Vec3fScale(vector, 0.1f);
  // The march ends once the ray points away from every corner; the bound
  // only stops rays of a tiny vector from far away.
  constexpr int32_t kMaxSteps = 1 << 22;
  TVec3f s = start, last = start;
  for (int32_t k = 0; k < kMaxSteps; ++k) {
    // Each sample is tested before the corners are: a ray straight down
    // onto flat ground points away from every corner as soon as it is
    // below them, which is where it crosses.
    if (across(s)) {
      if (!point) return true;
      // Back in tenths of the vector, no further than the last sample.
      TVec3f t = s;
      for (int32_t n = k == 0 ? 0 : 20; n > 0 && across(t) && inside(t); --n) t = Vec3fSub(t, back);
      if (inside(t)) {
        *point = t;
        return true;
      }
    }
    if (pointsAway(s)) break;
    last = s;
    s = Vec3fAdd(s, step);
  }
  if (!point) return false;
  // The point of the area's outline nearest to the last step.
  float best = -1;
  for (int32_t e = 0; e < 4; ++e) {
    TVec3f onEdge, onStep;
    ClosestPointsOfSegments(corners[e], corners[(e + 1) % 4], last, s, onEdge, onStep);
    const float d = Vec3fLength(Vec3fSub(onEdge, onStep));
    if (best < 0 || d < best) {
      best = d;
      *point = onEdge;
    }
  }
  return false;
}

bool TXTerrain::IntersectRay(const TVector4f& rayStart, const TVector4f& rayVector, TVector4f* point, TVector4f*) {
  // Intersect writes only finite points; a point it leaves alone (a ray
  // without direction or with non-finite parts) stays the caller's.
  constexpr float kUnset = std::numeric_limits<float>::quiet_NaN();
  TVec3f hit{kUnset, kUnset, kUnset};
  const bool result =
      Intersect({rayStart.x, rayStart.y, rayStart.z}, {rayVector.x, rayVector.y, rayVector.z}, point ? &hit : nullptr);
  if (point && !std::isnan(hit.x)) *point = {hit.x, hit.y, hit.z, 1};
  return result;
}

bool TXTerrain::RayCastIntersect(const TVec3f& start, const TVec3f& direction, TVec3f& point) const {
  return Intersect(start, direction, &point);
}

}  // namespace engine
