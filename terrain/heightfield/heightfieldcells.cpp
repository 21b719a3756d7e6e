// What the height field reads per cell: the ramp values of quarters, the
// sampled heights, the dominant tile type and the ground layers.
#include <algorithm>
#include <cmath>
#include <utility>

#include "base/ground/groundgeometry.h"
#include "base/maths/scalar.h"
#include "content/tiles/tiles.h"
#include "terrain/grid/cliffblocks.h"
#include "terrain/grid/terraindata.h"
#include "terrain/grid/terrainsets.h"
#include "terrain/heightfield/heightfieldmesh.h"

namespace engine {

int32_t TXHeightField::GetQuarterLevel(int32_t qRow, int32_t qCol) {
  if (!terrainData_ || quarterLevels_.empty() || !terrainData_->IsQuarterInside(qRow, qCol)) return 0;
  int8_t& cached = quarterLevels_[size_t(qRow) * size_t(2 * terrainData_->Cols()) + size_t(qCol)];
  if (cached >= 0) return cached;
  const int32_t level = terrainData_->GetQuarterLevel(qRow, qCol);
  const int32_t quarter = QuarterIndex(qRow, qCol);
  for (int32_t di = -1; di <= 1; ++di)
    for (int32_t dj = -1; dj <= 1; ++dj) {
      if (di == 0 && dj == 0) continue;
      const int32_t r = qRow + 2 * di, c = qCol + 2 * dj;
      // Outside the grid the empty cell has no ramp marks.
      if (!terrainData_->IsQuarterInside(r, c)) continue;
      if (terrainData_->GetQuarterLevel(r, c) != level + 1) continue;
      if (terrainData_->GetCliffCell(r / 2, c / 2).Ramps[size_t(quarter)] == 0) continue;
      cached = int8_t(std::min<int32_t>(terrainData_->GetCliffCell(qRow / 2, qCol / 2).Ramps[size_t(quarter)], 127));
      return cached;
    }
  cached = 0;
  return 0;
}

int8_t TXHeightField::DeriveFlatLevel(int32_t qRow, int32_t qCol) {
  int8_t& cached = flatLevels_[size_t(qRow) * size_t(flatCols_) + size_t(qCol)];
  cached = kFlatNone;
  for (const auto& [dr, dc] : {std::pair{-2, 0}, {0, -2}, {0, 0}, {0, 2}, {2, 0}})
    if (GetQuarterLevel(qRow + dr, qCol + dc) != 0) return cached;
  const int32_t level = terrainData_->GetQuarterLevel(qRow, qCol);
  if (level != kFlatUnknown && level != kFlatNone) cached = int8_t(level);
  return cached;
}

int8_t TXHeightField::DeriveFlatBlock(int32_t bRow, int32_t bCol) {
  int8_t& cached = flatBlocks_[size_t(bRow) * size_t(flatBlockCols_) + size_t(bCol)];
  const int32_t r0 = bRow << kFlatBlockShift, r1 = std::min(r0 + (1 << kFlatBlockShift), flatRows_);
  const int32_t c0 = bCol << kFlatBlockShift, c1 = std::min(c0 + (1 << kFlatBlockShift), flatCols_);
  if (terrainData_ && flatRows_ == 2 * terrainData_->Rows() && flatCols_ == 2 * terrainData_->Cols()) {
    // Most blocks lie far from any ramp: a quarter's ramp value needs a
    // ramp mark in its own cell, and a flat level reads the ramp values two
    // quarters away (the ring of cells around the block). Without a mark
    // there, every quarter's flat level is its cliff level, and the block
    // has one when the cells of the block all stand at it.
    const int32_t rows = flatRows_ / 2, cols = flatCols_ / 2;
    const int32_t cellR0 = r0 / 2, cellR1 = (r1 - 1) / 2, cellC0 = c0 / 2, cellC1 = (c1 - 1) / 2;
    bool marked = false;
    for (int32_t r = std::max(cellR0 - 1, 0), rEnd = std::min(cellR1 + 1, rows - 1); r <= rEnd && !marked; ++r)
      for (int32_t c = std::max(cellC0 - 1, 0), cEnd = std::min(cellC1 + 1, cols - 1); c <= cEnd; ++c) {
        if (terrainData_->CliffCellAt(r, c).HasRampMarks()) {
          marked = true;
          break;
        }
      }
    if (!marked) {
      const int8_t level = terrainData_->CliffCellAt(cellR0, cellC0).Levels[0];
      if (level == kFlatUnknown || level == kFlatNone) return cached = kFlatNone;
      for (int32_t r = cellR0; r <= cellR1; ++r)
        for (int32_t c = cellC0; c <= cellC1; ++c)
          for (int8_t quarter : terrainData_->CliffCellAt(r, c).Levels)
            if (quarter != level) return cached = kFlatNone;
      return cached = level;
    }
  }
  int8_t common = kFlatUnknown;
  for (int32_t r = r0; r < r1; ++r)
    for (int32_t c = c0; c < c1; ++c) {
      int8_t code = flatLevels_[size_t(r) * size_t(flatCols_) + size_t(c)];
      if (code == kFlatUnknown) code = DeriveFlatLevel(r, c);
      if (code == kFlatNone || (common != kFlatUnknown && code != common)) return cached = kFlatNone;
      common = code;
    }
  return cached = common == kFlatUnknown ? kFlatNone : common;
}

void TXHeightField::SampleTerrainHeight(float x, float y, float& z, TVector4f& color, TTexPoint& texPoint) {
  (void)color;
  (void)texPoint;
  if (!terrainData_) {
    z = 0;
    return;
  }
  const int32_t rows = terrainData_->Rows(), cols = terrainData_->Cols();
  const float fx = std::floor(x), fny = std::floor(-y);
  const int32_t vertexRow = rows / 2 + CellFloor(x), vertexCol = cols / 2 + CellFloor(y);
  const int32_t row = std::min(rows / 2 + CellFloor(x), rows - 1);
  const int32_t col = std::min(cols / 2 + CellFloor(-y), cols - 1);
  const int32_t qRow = 2 * row + (x - fx >= 0.5f ? 1 : 0);
  const int32_t qCol = 2 * col + ((-y) - fny >= 0.5f ? 1 : 0);
  static const TXTerrainCliffCell empty;
  const TXTerrainCliffCell& cell =
      row >= 0 && row < rows && col >= 0 && col < cols ? terrainData_->CliffCellAt(row, col) : empty;
  const float ground = terrainData_->GetVertexHeight(vertexRow, vertexCol);
  if (GetQuarterLevel(qRow, qCol) != 0)
    z = float(cell.MinLevel()) + ground + 0.5f;
  else
    z = float(cell.Levels[0]) + ground;
}

float TXHeightField::GetSurfaceHeight(float x, float y) {
  float z = 0;
  TVector4f color{1, 1, 1, 1};
  TTexPoint tex{x, y};
  SampleTerrainHeight(x, y, z, color, tex);
  return z;
}

void TXHeightField::GetSurfaceHeightRow(float y, int32_t x0, int32_t count, float* out) {
  // Whole x (exact as a float, far from the cell index limit): its floor
  // is itself and the point lies in the low half of its cell.
  constexpr int32_t kWhole = 1 << 23;
  if (!terrainData_ || x0 < -kWhole || x0 > kWhole - count) {
    for (int32_t k = 0; k < count; ++k) out[k] = GetSurfaceHeight(float(x0 + k), y);
    return;
  }
  const int32_t rows = terrainData_->Rows(), cols = terrainData_->Cols();
  const float fny = std::floor(-y);
  const int32_t vertexCol = cols / 2 + CellFloor(y);
  const int32_t col = std::min(cols / 2 + CellFloor(-y), cols - 1);
  const int32_t qCol = 2 * col + ((-y) - fny >= 0.5f ? 1 : 0);
  static const TXTerrainCliffCell empty;
  const bool colInside = col >= 0 && col < cols;
  for (int32_t k = 0; k < count; ++k) {
    const int32_t vertexRow = rows / 2 + x0 + k;
    const int32_t row = std::min(vertexRow, rows - 1);
    const TXTerrainCliffCell& cell = colInside && row >= 0 && row < rows ? terrainData_->CliffCellAt(row, col) : empty;
    const float ground = terrainData_->GetVertexHeight(vertexRow, vertexCol);
    if (GetQuarterLevel(2 * row, qCol) != 0)
      out[k] = float(cell.MinLevel()) + ground + 0.5f;
    else
      out[k] = float(cell.Levels[0]) + ground;
  }
}

TXTileBlock* TXHeightField::GetDominantTileBlock(float x, float z) {
  const int32_t type = GetDominantTileType(x, z);
  return type >= 0 ? terrainSet_->GetTileBlock(type) : nullptr;
}

int32_t TXHeightField::GetDominantTileType(float x, float z) {
  if (!terrainData_ || !terrainSet_) return -1;
  const int32_t rows = terrainData_->Rows(), cols = terrainData_->Cols();
  const int32_t fx = CellFloor(x), fz = CellFloor(z);
  if (std::abs(fx) >= rows / 2 || std::abs(fz) >= cols / 2) return -1;
  const int32_t row = rows / 2 + fx, col = cols / 2 + fz;
  if (terrainData_->GetWaterProxy(row, col)) return -1;
  int16_t* cached = dominantTypes_.empty() ? nullptr : &dominantTypes_[size_t(row) * size_t(cols) + size_t(col)];
  if (cached && *cached >= 0) return *cached;
  if (cached && *cached == -1) return -1;
  if (cached) *cached = -1;
  // The type covering most quarters; of equal counts the lower type.
  const TXTerrainCell cell = terrainData_->GetTileCell(row, col);
  std::array<uint8_t, 4> types = cell.Types;
  std::sort(types.begin(), types.end());
  int32_t best = types[0], bestCount = 0;
  for (size_t i = 0; i < types.size();) {
    size_t j = i;
    while (j < types.size() && types[j] == types[i]) ++j;
    if (int32_t(j - i) > bestCount) best = types[i], bestCount = int32_t(j - i);
    i = j;
  }
  if (cached) *cached = int16_t(best);
  return best;
}

void TXHeightField::GetCellLayers(TObject* sender, TXHeightFieldLayers& layers, int32_t& count, float x, float y) {
  (void)sender;
  count = 0;
  // 1. Nothing without data and set, outside the grid, or where a cliff
  // mesh covers the cell.
  if (!terrainData_ || !terrainSet_) return;
  const int32_t rows = terrainData_->Rows(), cols = terrainData_->Cols();
  const int32_t rx = CellRound(x), ry = CellRound(y);
  const int32_t row = rows / 2 + rx, col = cols - (cols / 2 + ry);
  if (row < 0 || row >= rows || col < 0 || col >= cols) return;
  if (const TXCliffProxy* proxy = terrainData_->GetCliffProxy(row, col); proxy && proxy->MasterObject()) return;
  // 2. The quarter types; next to a built cliff a quarter takes the
  // cliff's set (no set reads as type 255).
  const TXTerrainCell cell = terrainData_->GetTileCell(row, col);
  std::array<uint8_t, 4> t = cell.Types;
  const uint8_t v = cell.Variant;
  for (int32_t i = 0; i < 2; ++i)
    for (int32_t j = 0; j < 2; ++j) {
      int32_t type = t[size_t(2 * i + j)];
      terrainData_->GetCliffSetAround(2 * row + i, 2 * (col + j), type);
      t[size_t(2 * i + j)] = uint8_t(type);
    }
  // 3. The distinct types, ascending.
  std::array<uint8_t, 4> types{};
  int32_t distinct = 0;
  for (uint8_t type : t)
    if (std::find(types.begin(), types.begin() + distinct, type) == types.begin() + distinct)
      types[size_t(distinct++)] = type;
  for (int32_t i = 1; i < distinct; ++i)
    for (int32_t j = i; j > 0 && types[size_t(j - 1)] > types[size_t(j)]; --j)
      std::swap(types[size_t(j - 1)], types[size_t(j)]);
  // 4. A layer per type by its block's scheme.
  for (int32_t n = 0; n < distinct; ++n) {
    const uint8_t k = types[size_t(n)];
    uint8_t mask = uint8_t((t[0] == k ? 8 : 0) | (t[2] == k ? 4 : 0) | (t[1] == k ? 2 : 0) | (t[3] == k ? 1 : 0));
    const TXTileBlock* block = terrainSet_->GetTileBlock(k);
    if (!block) continue;
    TXHeightFieldLayer& layer = layers[size_t(count)];
    layer = {};
    layer.Material = block->LibMatIndex & 255;
    if (block->TileScheme == TXTileScheme::tsSingle) {
      // The tile image of the mask in a 4 x 4 atlas of 64-pixel tiles; the
      // lowest type covers the whole cell.
      if (n == 0) mask = 15;
      const int32_t a = CornerMaskTile(mask, v, int32_t(block->TileType));
      const float u = float(a / 4 * 64), w = float(a % 4 * 64);
      const float width = float(block->TileWidth()), height = float(block->TileHeight());
      layer.Set0 = {TTexPoint{u / width, 1 - w / height}, TTexPoint{(u + 64) / width, 1 - w / height},
                    TTexPoint{(u + 64) / width, 1 - (w + 64) / height}, TTexPoint{u / width, 1 - (w + 64) / height}};
    } else if (block->TileScheme == TXTileScheme::tsDouble) {
      // The image: the cell's place in an 8 x 8 texture of 64-pixel tiles;
      // corner k to slot 3 - k.
      const int32_t cu = ((rows / 2 + rx) % 8 + 8) % 8, cw = ((cols / 2 + ry) % 8 + 8) % 8;
      const float u = float(cu * 64), w = float(cw * 64);
      const float width = float(block->TileWidth()), height = float(block->TileHeight());
      const std::array<TTexPoint, 4> corners = {
          TTexPoint{u / width, w / height}, TTexPoint{(u + 64) / width, w / height},
          TTexPoint{(u + 64) / width, (w + 64) / height}, TTexPoint{u / width, (w + 64) / height}};
      for (size_t c = 0; c < 4; ++c) layer.Set0[3 - c] = corners[c];
      // The mask: an 8 x 4 atlas of 64-pixel tiles in 512 x 256 pixels, the
      // lowest type's mask empty (inset by the block's offsets); corner k
      // to slot (k + 2) mod 4.
      const uint8_t edgeMask = n == 0 || mask == 15 ? 0 : mask;
      const int32_t a = CornerEdgePair(edgeMask, v);
      const float mu = float(a / 4 * 64), mw = float(a % 4 * 64);
      const float dx = edgeMask == 0 ? block->XOffset : 0, dy = edgeMask == 0 ? block->YOffset : 0;
      const std::array<TTexPoint, 4> mask4 = {TTexPoint{mu / 512 + dx, 1 - (mw / 256 + dy)},
                                              TTexPoint{(mu + 64) / 512 - dx, 1 - (mw / 256 + dy)},
                                              TTexPoint{(mu + 64) / 512 - dx, 1 - ((mw + 64) / 256 - dy)},
                                              TTexPoint{mu / 512 + dx, 1 - ((mw + 64) / 256 - dy)}};
      for (size_t c = 0; c < 4; ++c) layer.Set1[(c + 2) % 4] = mask4[c];
    } else {
      continue;  // the other schemes are not drawn
    }
    ++count;
  }
}

}  // namespace engine
