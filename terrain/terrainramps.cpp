// Ramp validation: a ramp is a run of flagged quarters that lets units walk
// between two cliff levels. After cliff, water and ramp strokes the ramps
// near the brush are checked again, and the flags of a vertex block that no
// longer bridges a level are cleared, so that its cells show cliffs again.
//
// Quarter coordinates (qx along X, qz along Z); L is a quarter's level, F
// its ramp byte, both 0 outside the grid. Offsets of 2 quarters reach the
// same place in the neighbouring cell. The vertex block of a quarter is
// the 2 x 2 quarters around the grid vertex nearest to it.
#include <cstdint>

#include "terrain/grid/terraindata.h"
#include "terrain/terrain.h"
#include "terrain/terrainramps_internal.h"

namespace engine {

namespace {

int32_t Sign(int32_t v) { return (v > 0) - (v < 0); }

struct Quarters {
  const TXTerrain& t;
  int32_t L(int32_t qx, int32_t qz) const { return t.GetQuarterLevel(qx, qz); }
  bool F(int32_t qx, int32_t qz) const { return t.GetQuarterRamp(qx, qz) != 0; }
};

// The quarter at level lq is the corner of a ramp: the same place in the
// next two cells away from its vertex (and diagonally) is flagged and one
// level lower (or higher) throughout, and the ring on the vertex's side
// does not rise above it (or fall below it), one level lower (higher) where
// it lies diagonally.
bool IsCornerRamp(const Quarters& q, int32_t qx, int32_t qz, int32_t lq) {
  const int32_t sideX = (qx & 1) ? 1 : -1, sideZ = (qz & 1) ? 1 : -1;
  const int32_t nearX0 = sideX > 0 ? -2 : 0, nearZ0 = sideZ > 0 ? -2 : 0;
  bool lower = true, upper = true;
  for (int32_t i = nearX0; i <= nearX0 + 2; ++i)
    for (int32_t j = nearZ0; j <= nearZ0 + 2; ++j) {
      if (i == 0 && j == 0) continue;
      const int32_t l = q.L(qx + 2 * i, qz + 2 * j);
      const bool f = q.F(qx + 2 * i, qz + 2 * j);
      lower = lower && l == lq - 1 && f;
      upper = upper && l == lq + 1 && f;
    }
  const int32_t wideX0 = sideX > 0 ? -2 : -1, wideZ0 = sideZ > 0 ? -2 : -1;
  for (int32_t i = wideX0; i <= wideX0 + 3; ++i)
    for (int32_t j = wideZ0; j <= wideZ0 + 3; ++j) {
      const bool nearI = nearX0 <= i && i <= nearX0 + 2, nearJ = nearZ0 <= j && j <= nearZ0 + 2;
      if (nearI && nearJ) continue;
      if ((Sign(i) == sideX) == (Sign(j) == sideZ)) continue;  // exactly one offset on the vertex's side
      const int32_t l = q.L(qx + 2 * i, qz + 2 * j);
      if (i != 0 && j != 0) {
        lower = lower && l == lq - 1;
        upper = upper && l == lq + 1;
      } else {
        lower = lower && l <= lq;
        upper = upper && l >= lq;
      }
    }
  return lower || upper;
}

// The quarter belongs to a raised pair of its cell (or to the low pair
// under two raised quarters) and the ramp runs from it across the cell and
// two cells on: along that walk the ground lies at the cell's lowest level
// with the middle flagged, beside the quarter it stands one level higher.
bool IsStraightRamp(const Quarters& q, const TXTerrainCliffCell& cell, int32_t qx, int32_t qz, int32_t lq) {
  const int32_t m = cell.MinLevel();
  if (cell.CountLevels(1) != 2 && cell.CountLevels(0) != 2) return false;
  const int32_t c = qx & 1, d = qz & 1;
  auto levelIn = [&](int32_t a, int32_t b) { return int32_t(cell.Levels[size_t(a * 2 + b)]); };
  if (levelIn(1 - c, 1 - d) == lq) return false;  // a raised diagonal
  const bool pairAlongX = levelIn(1 - c, d) == lq;
  const int32_t acrossC = pairAlongX ? c : 1 - c, acrossD = pairAlongX ? 1 - d : d;
  const int32_t walkX = Sign(acrossC - c), walkZ = Sign(acrossD - d);
  const int32_t crossX = walkX == 0 ? 1 : 0, crossZ = walkX == 0 ? 0 : 1;
  for (int32_t j = 0; j <= 2; ++j)
    for (int32_t i = -1; i <= 1; ++i) {
      const int32_t a = qx + 2 * j * walkX + 2 * i * crossX, b = qz + 2 * j * walkZ + 2 * i * crossZ;
      const int32_t l = q.L(a, b);
      const bool f = q.F(a, b);
      if (j > 0 ? l != m || (i == 0 && !f) : l != m + 1 || (i == 0 && !f)) return false;
    }
  return true;
}

}  // namespace

int32_t RampQuarterRule(const TXTerrain& terrain, int32_t qx, int32_t qz) {
  const TXTerrainData& data = *terrain.TerrainData();
  const Quarters q{terrain};
  if (!data.IsQuarterInside(qx, qz) || !q.F(qx, qz)) return 0;
  const int32_t lq = q.L(qx, qz);
  if (IsCornerRamp(q, qx, qz, lq)) return 1;
  const TXTerrainCliffCell cell = data.GetCliffCell(qx / 2, qz / 2);
  if (IsStraightRamp(q, cell, qx, qz, lq)) return 2;
  if (cell.CountLevels(1) == 3) return 3;
  return 0;
}

bool TXTerrain::IsRampQuarter(int32_t qx, int32_t qz) const { return RampQuarterRule(*this, qx, qz) != 0; }

bool TXTerrain::HasRampNear(int32_t qx, int32_t qz) const {
  if (!terrainData_->IsQuarterInside(qx, qz) || GetQuarterRamp(qx, qz) == 0) return true;
  // Toward the quarter's cell centre: the adjacent quarters, then the ring
  // three quarters away.
  const int32_t sx = (qx & 1) ? -1 : 1, sz = (qz & 1) ? -1 : 1;
  for (int32_t i = 0; i <= 1; ++i)
    for (int32_t j = 0; j <= 1; ++j)
      if ((i == 1 || j == 1) && IsRampQuarter(qx + i * sx, qz + j * sz)) return true;
  for (int32_t i = 0; i <= 3; ++i)
    for (int32_t j = 0; j <= 3; ++j)
      if ((i == 3 || j == 3) && IsRampQuarter(qx + i * sx, qz + j * sz)) return true;
  return false;
}

void TXTerrain::ValidateRamp(int32_t qx, int32_t qz) {
  TXTerrainData& data = *terrainData_;
  if (!data.IsQuarterInside(qx, qz) || GetQuarterRamp(qx, qz) == 0) return;
  const int32_t lq = GetQuarterLevel(qx, qz), base = data.GetQuarterMinLevel(qx, qz);
  int32_t x0, x1, z0, z1;
  QuarterSpan(qx, 0, x0, x1);
  QuarterSpan(qz, 0, z0, z1);
  auto anyInBlock = [&](auto&& test) {
    for (int32_t a = x0; a <= x1; ++a)
      for (int32_t b = z0; b <= z1; ++b)
        if (test(a, b)) return true;
    return false;
  };
  bool valid = false;
  if (lq - base == 1)
    valid = anyInBlock([&](int32_t a, int32_t b) { return IsRampQuarter(a, b); });
  else if (lq == base)
    valid = anyInBlock([&](int32_t a, int32_t b) { return HasRampNear(a, b); });
  if (valid) return;
  for (int32_t a = x0; a <= x1; ++a)
    for (int32_t b = z0; b <= z1; ++b) {
      if (!data.IsQuarterInside(a, b)) continue;
      TXTerrainCliffCell cell = data.GetCliffCell(a / 2, b / 2);
      cell.Ramps[size_t(QuarterIndex(a, b))] = 0;
      cell.Changed = 1;
      data.SetCliffCell(a / 2, b / 2, cell);
    }
}

}  // namespace engine
