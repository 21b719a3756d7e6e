// The edits of cliff levels, water, tiles and ramps on the terrain grid.
//
// Sections:
//   Quarter helpers   spans, water corners, level and water writes
//   Level repair      SetLevelAt and its rings
//   Brushes           tiles, cliffs, water, banks, ramps
//
// A cliff edit works on the radius-0 span of a quarter: the 2 x 2 quarters
// around the vertex nearest to it, one in each of up to four cells. Levels
// move one step at a time; after each step the rings of quarters around the
// centre (two quarters apart, so one vertex apart) are lifted or lowered with
// it until no cell nearby has quarters three or more levels apart.
#include <algorithm>
#include <cstdlib>

#include "terrain/grid/heightbrushes_internal.h"
#include "terrain/grid/terraindata.h"

namespace engine {

namespace {

int8_t ClampLevel(int32_t level) { return int8_t(std::clamp(level, -128, 127)); }

int32_t Sign(int32_t v) { return (v > 0) - (v < 0); }

// Whether position (r, c) lies in the disc of the edit's radius around its
// centre, measured between quarter centres.
bool InDisc(const TXTerrainEditRecord& edit, int32_t r, int32_t c) {
  const int64_t dr = QuarterCentre(r) - QuarterCentre(edit.QuarterRow);
  const int64_t dc = QuarterCentre(c) - QuarterCentre(edit.QuarterCol);
  return dr * dr + dc * dc <= 4 * int64_t(edit.Size) * edit.Size;
}

// Calls fn(r, c) for every position of the square of the edit's radius
// (the disc with Round), two quarters apart, rows outer. The callers have
// checked that the centre is inside, so no position overflows.
template <class Fn>
void ForEachBrushPosition(const TXTerrainEditRecord& edit, Fn&& fn) {
  for (int32_t dx = -edit.Size; dx <= edit.Size; ++dx)
    for (int32_t dz = -edit.Size; dz <= edit.Size; ++dz) {
      const int32_t r = edit.QuarterRow + 2 * dx, c = edit.QuarterCol + 2 * dz;
      if (edit.Round && !InDisc(edit, r, c)) continue;
      fn(r, c);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Quarter helpers

template <class Fn>
void TXTerrainData::ForEachSpanQuarter(int32_t r, int32_t c, Fn&& fn) const {
  int32_t firstRow, lastRow, firstCol, lastCol;
  QuarterSpan(r, 0, firstRow, lastRow);
  QuarterSpan(c, 0, firstCol, lastCol);
  for (int32_t qr = firstRow; qr <= lastRow; ++qr)
    for (int32_t qc = firstCol; qc <= lastCol; ++qc)
      if (IsQuarterInside(qr, qc)) fn(qr, qc);
}

// The cells around the vertices of a brush of the radius at centred (x, z).
void TXTerrainData::ClampWaterCornersAround(int32_t x, int32_t z, int32_t radius) {
  const int64_t reach = int64_t(radius) + 1;
  for (int64_t dx = -reach; dx <= reach; ++dx)
    for (int64_t dz = -reach; dz <= reach; ++dz) {
      const int64_t row = x + dx + rows_ / 2, col = cols_ / 2 - (z + dz);
      if (row >= 0 && row < rows_ && col >= 0 && col < cols_) ClampWaterCorners(int32_t(row), int32_t(col));
    }
}

// In a cell with water, the corners of quarters that stand above the water
// do not dip below height 0.
void TXTerrainData::ClampWaterCorners(int32_t row, int32_t col) {
  if (!IsCellInside(row, col) || !Cliff(row, col).HasWater()) return;
  for (int32_t i = 0; i < 2; ++i)
    for (int32_t j = 0; j < 2; ++j) {
      TXTerrainCliffCell& cell = Cliff(row, col);
      if (cell.Levels[size_t(i * 2 + j)] <= cell.WaterLevel) continue;
      const int32_t vRow = row + i, vCol = cols_ - col - j;
      if (GetVertexHeight(vRow, vCol) < 0) SetVertexHeight(vRow, vCol, 0);
      if (!cell.Changed) {
        cell.Changed = 1;
        FireCellChanged(row, col);
      }
    }
}

// Water that the ground has risen above is gone.
void TXTerrainData::DropFloodedWater(int32_t row, int32_t col) {
  TXTerrainCliffCell& cell = Cliff(row, col);
  if (cell.HasWater() && cell.WaterLevel < cell.MinLevel()) {
    cell.WaterType = -1;
    cell.Changed = 1;
  }
}

// One quarter's new level stamps the edit's cliff set and a new variant on
// its cell, which may drown its water.
void TXTerrainData::WriteQuarterLevel(int32_t r, int32_t c, int32_t level, int8_t set) {
  const int32_t row = r / 2, col = c / 2;
  TXTerrainCliffCell& cell = Cliff(row, col);
  cell.Levels[size_t(QuarterIndex(r, c))] = ClampLevel(level);
  cell.CliffSet = set;
  cell.Variant = heightbrush::RandomByte();
  cell.Changed = 1;
  DropFloodedWater(row, col);
  CliffCellWritten(row, col);
}

void TXTerrainData::AddQuarterLevels(int32_t r, int32_t c, int32_t delta, int8_t set) {
  ForEachSpanQuarter(r, c,
                     [&](int32_t qr, int32_t qc) { WriteQuarterLevel(qr, qc, GetQuarterLevel(qr, qc) + delta, set); });
}

void TXTerrainData::SetQuarterLevels(int32_t r, int32_t c, int32_t level, int8_t set) {
  ForEachSpanQuarter(r, c, [&](int32_t qr, int32_t qc) { WriteQuarterLevel(qr, qc, level, set); });
}

void TXTerrainData::SetWaterAt(int32_t r, int32_t c, int32_t level, int8_t type) {
  ForEachSpanQuarter(r, c, [&](int32_t qr, int32_t qc) {
    TXTerrainCliffCell& cell = Cliff(qr / 2, qc / 2);
    if (cell.HasWater()) return;
    cell.WaterType = type;
    cell.WaterLevel = ClampLevel(level);
    cell.Changed = 1;
    CliffCellWritten(qr / 2, qc / 2);
  });
}

bool TXTerrainData::CanChangeLevelAt(int32_t r, int32_t c, int32_t target, uint8_t cliffApply) const {
  if (LevelDeltaOfIndex(cliffApply) >= 0) return true;
  bool blocked = false;
  ForEachSpanQuarter(r, c, [&](int32_t qr, int32_t qc) {
    const TXTerrainCliffCell& cell = Cliff(qr / 2, qc / 2);
    if (cell.HasWater() && cell.WaterLevel >= target) blocked = true;
  });
  return !blocked;
}

// ---------------------------------------------------------------------------
// Level repair

// The quarter one step (two quarters) toward the centre on each axis differs
// from (r, c) by less than 3 levels.
bool TXTerrainData::IsStepSmall(int32_t r, int32_t c, int32_t centreRow, int32_t centreCol) const {
  const int32_t towardRow = r + 2 * Sign(centreRow - r), towardCol = c + 2 * Sign(centreCol - c);
  return std::abs(GetQuarterLevel(towardRow, towardCol) - GetQuarterLevel(r, c)) < 3;
}

bool TXTerrainData::IsRingSettled(int32_t r, int32_t c, int32_t m) const {
  const int32_t centreRow = r / 2, centreCol = c / 2;
  const int32_t firstRow = std::max(centreRow - (m + 1), 0), lastRow = std::min(centreRow + m + 1, rows_ - 1);
  const int32_t firstCol = std::max(centreCol - (m + 1), 0), lastCol = std::min(centreCol + m + 1, cols_ - 1);
  for (int32_t row = firstRow; row <= lastRow; ++row)
    for (int32_t col = firstCol; col <= lastCol; ++col)
      if (!Cliff(row, col).IsSpreadSmall()) return false;
  return true;
}

namespace {

// Ring m around a centre quarter: the quarters (r + 2i, c + 2j) with
// max(|i|, |j|) = m, clamped onto the grid (one quarter past an edge moves
// onto it; further out is skipped). fn(r, c) for each, i outer.
template <class Fn>
void ForEachRingQuarter(int32_t r, int32_t c, int32_t m, int32_t quarterRows, int32_t quarterCols, Fn&& fn) {
  auto clampOnto = [](int64_t q, int32_t count, int32_t& out) {
    if (q < -1 || q > count) return false;
    out = int32_t(std::clamp<int64_t>(q, 0, count - 1));
    return true;
  };
  for (int32_t i = -m; i <= m; ++i)
    for (int32_t j = -m; j <= m; ++j) {
      if (std::max(std::abs(i), std::abs(j)) != m) continue;
      int32_t qr, qc;
      if (clampOnto(int64_t(r) + 2 * i, quarterRows, qr) && clampOnto(int64_t(c) + 2 * j, quarterCols, qc)) fn(qr, qc);
    }
}

}  // namespace

bool TXTerrainData::IsRingOutside(int32_t r, int32_t c, int32_t m) const {
  bool any = false;
  ForEachRingQuarter(r, c, m, 2 * rows_, 2 * cols_, [&](int32_t, int32_t) { any = true; });
  return !any;
}

void TXTerrainData::RepairRing(const TXTerrainEditRecord& edit, uint8_t index, int32_t m) {
  const int32_t r = edit.QuarterRow, c = edit.QuarterCol;
  ForEachRingQuarter(r, c, m, 2 * rows_, 2 * cols_, [&](int32_t qr, int32_t qc) {
    if (!IsStepSmall(qr, qc, r, c)) AddQuarterLevels(qr, qc, LevelDeltaOfIndex(index), edit.CliffSet);
  });
}

bool TXTerrainData::SetLevelAt(const TXTerrainEditRecord& edit, int32_t& rings) {
  rings = 0;
  const int32_t r = edit.QuarterRow, c = edit.QuarterCol;
  if (edit.Kind != TerrainEditCliff || edit.CliffSet < 0 || !IsQuarterInside(r, c)) return false;
  const uint8_t index = LevelIndexOfDelta(Sign(edit.Value - GetQuarterLevel(r, c)));
  const int32_t delta = LevelDeltaOfIndex(index);
  while (GetQuarterLevel(r, c) != edit.Value) {
    SetQuarterLevels(r, c, GetQuarterLevel(r, c) + delta, edit.CliffSet);
    // Rings past the grid repair nothing: once one lies wholly outside, the
    // rest of the area cannot settle any further.
    for (int32_t m = 1; !IsRingSettled(r, c, m) && !IsRingOutside(r, c, m); ++m) {
      RepairRing(edit, index, m);
      rings = m;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// Brushes

void TXTerrainData::PaintTiles(const TXTerrainEditRecord& edit) {
  if (edit.Kind != TerrainEditPaint || edit.Value < 0 || !IsQuarterInside(edit.QuarterRow, edit.QuarterCol)) return;
  ForEachBrushPosition(edit, [&](int32_t r, int32_t c) {
    ForEachSpanQuarter(r, c, [&](int32_t qr, int32_t qc) {
      TXTerrainCell& cell = grid_.TileCells[CellAt(qr / 2, qc / 2)];
      cell.Types[size_t(QuarterIndex(qr, qc))] = uint8_t(edit.Value);
      cell.Variant = heightbrush::RandomByte();
      FireCellChanged(qr / 2, qc / 2);
    });
  });
}

void TXTerrainData::CliffBrush(const TXTerrainEditRecord& edit) {
  if (edit.Kind != TerrainEditCliff || edit.CliffSet < 0 || !IsQuarterInside(edit.QuarterRow, edit.QuarterCol)) return;
  ForEachBrushPosition(edit, [&](int32_t r, int32_t c) {
    if (!CanChangeLevelAt(r, c, edit.Value, edit.CliffApply)) return;
    TXTerrainEditRecord at = edit;
    at.QuarterRow = r;
    at.QuarterCol = c;
    int32_t rings;
    SetLevelAt(at, rings);
  });
}

void TXTerrainData::WaterBrush(const TXTerrainEditRecord& edit) {
  if (edit.Kind != TerrainEditWater || LevelDeltaOfIndex(edit.CliffApply) >= 0 || edit.CliffSet < 0 || edit.Value < 0 ||
      !IsQuarterInside(edit.QuarterRow, edit.QuarterCol))
    return;
  const int32_t waterLevel = edit.CliffApply == 0 ? edit.Level + 1 : edit.Level;
  ForEachBrushPosition(edit, [&](int32_t r, int32_t c) {
    TXTerrainEditRecord at = edit;
    at.QuarterRow = r;
    at.QuarterCol = c;
    at.Kind = TerrainEditCliff;
    at.Value = edit.Level;
    int32_t rings;
    SetLevelAt(at, rings);
    SetWaterAt(r, c, waterLevel, edit.Value);
  });
}

void TXTerrainData::RaiseBanksAt(int32_t r, int32_t c, int32_t& rings, int8_t set) {
  rings = 0;
  if (!IsQuarterInside(r, c)) return;
  bool anyWater = false;
  int32_t water = 0;
  ForEachSpanQuarter(r, c, [&](int32_t qr, int32_t qc) {
    const TXTerrainCliffCell& cell = Cliff(qr / 2, qc / 2);
    if (!cell.HasWater()) return;
    water = anyWater ? std::max(water, int32_t(cell.WaterLevel)) : cell.WaterLevel;
    anyWater = true;
  });
  if (!anyWater) return;
  // The water is closed in when every dry quarter stands above it and every
  // wet cell holds the same water.
  bool open = false;
  ForEachSpanQuarter(r, c, [&](int32_t qr, int32_t qc) {
    const TXTerrainCliffCell& cell = Cliff(qr / 2, qc / 2);
    if (cell.HasWater() ? cell.WaterLevel != water : GetQuarterLevel(qr, qc) <= water) open = true;
  });
  if (open) {
    TXTerrainEditRecord edit;
    edit.QuarterRow = r;
    edit.QuarterCol = c;
    edit.Size = 0;
    edit.CliffSet = set;
    edit.CliffApply = 3;
    edit.Kind = TerrainEditCliff;
    edit.Value = ClampLevel(water + 1);
    SetLevelAt(edit, rings);
  }
  ForEachSpanQuarter(r, c, [&](int32_t qr, int32_t qc) { ClampWaterCorners(qr / 2, qc / 2); });
}

void TXTerrainData::MarkRampSpan(int32_t firstRow, int32_t lastRow, int32_t firstCol, int32_t lastCol, int8_t set) {
  for (int32_t qr = firstRow; qr <= lastRow; ++qr)
    for (int32_t qc = firstCol; qc <= lastCol; ++qc) {
      if (!IsQuarterInside(qr, qc)) continue;
      TXTerrainCliffCell& cell = Cliff(qr / 2, qc / 2);
      uint8_t& ramp = cell.Ramps[size_t(QuarterIndex(qr, qc))];
      if (ramp == 0) cell.Changed = 1;
      ramp = 1;
      cell.CliffSet = set;
      CliffCellWritten(qr / 2, qc / 2);
    }
}

void TXTerrainData::RampBrush(const TXTerrainEditRecord& edit) {
  int32_t r = edit.QuarterRow, c = edit.QuarterCol;
  if (edit.Kind != TerrainEditRamp || !IsQuarterInside(r, c)) return;
  const TXTerrainCliffCell cell = Cliff(r / 2, c / 2);
  const int32_t low = cell.MinLevel();
  const int32_t level = GetQuarterLevel(r, c);
  if (level != low + 1) return;
  auto levelOf = [&](int32_t i, int32_t j) { return int32_t(cell.Levels[size_t(i * 2 + j)]); };
  const int32_t n = cell.CountLevels(1);
  if (n == 2) {
    const int32_t i = r & 1, j = c & 1;
    if (levelOf(1 - i, 1 - j) == level) return;  // a raised diagonal makes no ramp
    // The three spans run from the raised pair across the cell toward its
    // lower pair: along the columns when the pair shares a column.
    const bool sharesColumn = levelOf(1 - i, j) == level;
    const int32_t stepRow = sharesColumn ? 0 : 2 * ((1 - i) - i);
    const int32_t stepCol = sharesColumn ? 2 * ((1 - j) - j) : 0;
    for (int32_t k = 0; k <= 2; ++k) {
      int32_t firstRow, lastRow, firstCol, lastCol;
      QuarterSpan(r + k * stepRow, 0, firstRow, lastRow);
      QuarterSpan(c + k * stepCol, 0, firstCol, lastCol);
      MarkRampSpan(firstRow, lastRow, firstCol, lastCol, edit.CliffSet);
    }
    return;
  }
  if (n == 3) {
    // The raised quarter across from the one low quarter leads the ramp.
    for (int32_t i = 0; i < 2; ++i)
      for (int32_t j = 0; j < 2; ++j)
        if (levelOf(i, j) == low + 1 && levelOf(1 - i, 1 - j) == low) {
          r = (r & ~1) + i;
          c = (c & ~1) + j;
        }
  }
  // One raised quarter: its span widened by four quarters on the side of
  // the vertex, a 6 x 6 square.
  auto widened = [](int32_t q, int32_t& first, int32_t& last) {
    if (q & 1) {
      first = q - 4;
      last = q + 1;
    } else {
      first = q - 1;
      last = q + 4;
    }
  };
  int32_t firstRow, lastRow, firstCol, lastCol;
  widened(r, firstRow, lastRow);
  widened(c, firstCol, lastCol);
  MarkRampSpan(firstRow, lastRow, firstCol, lastCol, edit.CliffSet);
}

}  // namespace engine
