// The terrain's painting and height brushes: each hands the edit to the
// terrain data, brings the touched cells' proxies up to date, checks the
// ramps and shape codes nearby, marks the mesh for rebuilding and makes the
// same edit on the border patches.
//
// Sections:
//   Height brushes    raise, lower, plateau, smooth, random
//   Painting          tiles, cliff levels, water, ramps; the brush pick
//   Quarters          level and ramp byte of a quarter
//
// Brush points may come from scripts: every range below is worked out in
// 64 bits and cut to the grid, so that far-off or non-number points touch
// nothing on the map.
#include <algorithm>
#include <cstdint>

#include "base/maths/scalar.h"
#include "terrain/borders/terrainborders.h"
#include "terrain/grid/terraindata.h"
#include "terrain/heightfield/heightfieldmesh.h"
#include "terrain/terrain.h"

namespace engine {

namespace {

// Calls fn(i) for i = centre - reach .. centre + reach within first..last.
template <class Fn>
void ForRange(int64_t centre, int64_t reach, int64_t first, int64_t last, Fn&& fn) {
  const int64_t from = std::max(centre - reach, first), to = std::min(centre + reach, last);
  for (int64_t i = from; i <= to; ++i) fn(int32_t(i));
}

int8_t ClampLevel(int64_t level) { return int8_t(std::clamp<int64_t>(level, -128, 127)); }

}  // namespace

// ---------------------------------------------------------------------------
// Height brushes

void TXTerrain::RefreshAfterHeightBrush(int32_t x, int32_t y, uint8_t radius) {
  TXTerrainData& data = *terrainData_;
  const int64_t halfRows = data.Rows() / 2, halfCols = data.Cols() / 2;
  // The cells beside every vertex of the square one wider than the brush:
  // vertex (u, v) from the centre marks cell (u + Rows div 2, Cols div 2 - v).
  ForRange(x, int64_t(radius) + 1, -halfRows, halfRows, [&](int32_t u) {
    ForRange(y, int64_t(radius) + 1, -halfCols, halfCols, [&](int32_t v) {
      const int32_t row = int32_t(u + halfRows), col = int32_t(halfCols - v);
      if (row >= data.Rows() || col >= data.Cols()) return;
      TXTerrainCliffCell cell = data.GetCliffCell(row, col);
      cell.Changed = 1;
      data.SetCliffCell(row, col, cell);
      RebuildCellProxies(row, col);
    });
  });
  heightField_->MarkStructureChanged();
}

void TXTerrain::RaiseTerrain(int32_t x, int32_t y, bool round, uint8_t radius, float delta) {
  if (!heightField_) return;
  terrainData_->RaiseHeights(x, y, delta, radius, round);
  RefreshAfterHeightBrush(x, y, radius);
  if (Borders) Borders->RaiseBorders(x, y, round, radius, delta);
}

void TXTerrain::LowerTerrain(int32_t x, int32_t y, bool round, uint8_t radius, float delta) {
  if (!heightField_) return;
  terrainData_->LowerHeights(x, y, delta, radius, round);
  RefreshAfterHeightBrush(x, y, radius);
  if (Borders) Borders->LowerBorders(x, y, round, radius, delta);
}

void TXTerrain::PlateauTerrain(int32_t x, int32_t y, bool round, uint8_t radius, bool reproduce) {
  if (!heightField_) return;
  terrainData_->PlateauHeights(x, y, reproduce, radius, round);
  RefreshAfterHeightBrush(x, y, radius);
  if (Borders) Borders->PlateauBorders(x, y, round, radius, reproduce);
}

void TXTerrain::SmoothTerrain(int32_t x, int32_t y, bool round, uint8_t radius) {
  if (!heightField_) return;
  terrainData_->SmoothHeights(x, y, radius, round);
  RefreshAfterHeightBrush(x, y, radius);
  if (Borders) Borders->SmoothBorders(x, y, round, radius);
}

void TXTerrain::RandomHeightTerrain(int32_t x, int32_t y, bool round, uint8_t radius, float delta) {
  if (!heightField_) return;
  terrainData_->RandomHeights(x, y, delta, radius, round);
  RefreshAfterHeightBrush(x, y, radius);
  if (Borders) Borders->RandomHeightBorders(x, y, round, radius, delta);
}

// ---------------------------------------------------------------------------
// Painting

void TXTerrain::RepairAround(int32_t cellX, int32_t cellZ, int32_t margin, int8_t cliffSet, bool banks) {
  TXTerrainData& data = *terrainData_;
  const int64_t quarterRows = 2 * int64_t(width_) - 1, quarterCols = 2 * int64_t(height_) - 1;
  const int64_t qx = 2 * int64_t(cellX), qz = 2 * int64_t(cellZ), reach = 2 * int64_t(margin);
  // Banks round the water first, then the ramps, then the shape codes.
  if (banks)
    ForRange(qx, reach, 0, quarterRows, [&](int32_t a) {
      ForRange(qz, reach, 0, quarterCols, [&](int32_t b) {
        int32_t rings;
        data.RaiseBanksAt(a, b, rings, cliffSet);
      });
    });
  ForRange(qx, reach, 0, quarterRows,
           [&](int32_t a) { ForRange(qz, reach, 0, quarterCols, [&](int32_t b) { ValidateRamp(a, b); }); });
  ForRange(cellX, margin, 0, int64_t(width_) - 1, [&](int32_t i) {
    ForRange(cellZ, margin, 0, int64_t(height_) - 1, [&](int32_t j) { UpdateCellCliffCode(i, j); });
  });
  heightField_->MarkStructureChanged();
}

void TXTerrain::PaintTerrain(TXTerrainBrushParams& brush, bool apply, float x, float y) {
  if (Borders) Borders->PaintBorders(brush, apply, x, y);
  if (!heightField_) return;
  TXTerrainData& data = *terrainData_;
  // The cell of the vertex nearest to the point, and the quarter under it;
  // a point too far off for 32 bits lands far outside the grid.
  const int32_t cellX = int32_t(std::clamp<int64_t>(int64_t(FloatRound(x)) + width_ / 2, INT32_MIN / 4, INT32_MAX / 4));
  const int32_t cellZ =
      int32_t(std::clamp<int64_t>(int64_t(FloatRound(-y)) + height_ / 2, INT32_MIN / 4, INT32_MAX / 4));
  const int32_t qx = FloatFloor(2 * x + float(width_)), qz = FloatFloor(-2 * y + float(height_));

  if (!apply) {
    if (data.IsQuarterInside(qx, qz))
      brush.Level = ClampLevel(int64_t(GetQuarterLevel(qx, qz)) + LevelDeltaOfIndex(brush.CliffApply));
    return;
  }
  TXTerrainEditRecord edit;
  edit.QuarterRow = qx;
  edit.QuarterCol = qz;
  edit.Size = brush.Size;
  edit.Round = brush.Round;
  if (brush.Ramp) {
    TXTerrainEditRecord ramp = edit;
    ramp.Size = 1;
    ramp.CliffSet = brush.CliffBrush;
    ramp.Kind = TerrainEditRamp;
    ramp.Value = 1;
    data.RampBrush(ramp);
    RepairAround(cellX, cellZ, 5, brush.CliffBrush, false);
    return;
  }
  if (brush.TileBrush >= 0) {
    TXTerrainEditRecord tiles = edit;
    tiles.Kind = TerrainEditPaint;
    tiles.Value = brush.TileBrush;
    data.PaintTiles(tiles);
    heightField_->MarkStructureChanged();
  }
  if (brush.CliffBrush < 0) return;
  edit.CliffSet = brush.CliffBrush;
  edit.CliffApply = brush.CliffApply;
  if (brush.WaterBrush < 0) {
    edit.Kind = TerrainEditCliff;
    edit.Value = brush.Level;
    data.CliffBrush(edit);
    RepairAround(cellX, cellZ, int32_t(brush.Size) + 10, brush.CliffBrush, true);
  } else {
    edit.Kind = TerrainEditWater;
    edit.Value = brush.WaterBrush;
    edit.Level = brush.Level;
    data.WaterBrush(edit);
    RepairAround(cellX, cellZ, int32_t(brush.Size) + 14, brush.CliffBrush, true);
  }
}

// ---------------------------------------------------------------------------
// Quarters

int8_t TXTerrain::GetQuarterLevel(int32_t qx, int32_t qz) const {
  return int8_t(terrainData_->GetQuarterLevel(qx, qz));
}

uint8_t TXTerrain::GetQuarterRamp(int32_t qx, int32_t qz) const {
  if (!terrainData_->IsQuarterInside(qx, qz)) return 0;
  return terrainData_->GetCliffCell(qx / 2, qz / 2).Ramps[size_t(QuarterIndex(qx, qz))];
}

}  // namespace engine
