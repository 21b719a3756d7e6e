// Sections:
//   Grid            size, accessors, fills, inside tests
//   Height brushes  the shared brushes over the patch's plain heights
//   Tile painting
//   Stream form
#include "terrain/grid/terraindatalite.h"
#include "base/files/bytes.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <string>
#include <type_traits>

#include "base/exception.h"
#include "terrain/grid/heightbrushes_internal.h"

namespace engine {

// ---------------------------------------------------------------------------
// Grid

TXTerrainDataLite::TXTerrainDataLite() : heights_(1, 0.0f) {}

TXTerrainDataLite::~TXTerrainDataLite() {
  if (OnClear) OnClear(this);
}

void TXTerrainDataLite::SetSize(int32_t rows, int32_t cols) {
  if (OnClear) OnClear(this);
  rows_ = std::clamp(rows, 0, MaxSize);
  cols_ = std::clamp(cols, 0, MaxSize);
  cells_.assign(size_t(rows_) * size_t(cols_), TXTerrainCell{});
  heights_.assign((size_t(rows_) + 1) * (size_t(cols_) + 1), 0.0f);
  FillTiles(0);
  FillHeights(0);
}

TXTerrainCell TXTerrainDataLite::GetTileCell(int32_t row, int32_t col) const {
  return IsCellInside(row, col) ? cells_[CellAt(row, col)] : TXTerrainCell{};
}

void TXTerrainDataLite::SetTileCell(int32_t row, int32_t col, const TXTerrainCell& cell) {
  if (!IsCellInside(row, col)) return;
  cells_[CellAt(row, col)] = cell;
  Report(row, col, ChangedTile);
}

float TXTerrainDataLite::GetVertexHeight(int32_t row, int32_t col) const {
  return IsIndexInside(row, col) ? heights_[VertexAt(row, col)] : 0.0f;
}

void TXTerrainDataLite::SetVertexHeight(int32_t row, int32_t col, float height) {
  if (!IsIndexInside(row, col)) return;
  heights_[VertexAt(row, col)] = height;
  Report(row, col, ChangedHeight);
}

void TXTerrainDataLite::FillTiles(uint8_t type) {
  heightbrush::ReseedFromClock();
  for (int32_t row = 0; row < rows_; ++row)
    for (int32_t col = 0; col < cols_; ++col) {
      TXTerrainCell& cell = cells_[CellAt(row, col)];
      cell.Types = {type, type, type, type};
      cell.Variant = heightbrush::RandomByte();
      Report(row, col, ChangedTile);
    }
}

void TXTerrainDataLite::FillHeights(float height) { std::fill(heights_.begin(), heights_.end(), height); }

bool TXTerrainDataLite::IsVertexInside(int32_t r, int32_t c) const {
  const int32_t halfRows = rows_ / 2, halfCols = cols_ / 2;
  return r >= -halfRows && r <= halfRows && c >= -halfCols && c <= halfCols;
}

bool TXTerrainDataLite::IsQuarterInside(int32_t qr, int32_t qc) const {
  return qr >= 0 && qr < 2 * rows_ && qc >= 0 && qc < 2 * cols_;
}

// ---------------------------------------------------------------------------
// Height brushes

namespace {

// The patch as the shared brushes see it: its own heights, 0 outside.
struct TLiteGrid {
  TXTerrainDataLite& patch;
  int32_t Rows() const { return patch.Rows(); }
  int32_t Cols() const { return patch.Cols(); }
  float GetVertexHeight(int32_t row, int32_t col) const { return patch.GetVertexHeight(row, col); }
  void SetVertexHeight(int32_t row, int32_t col, float h) { patch.SetVertexHeight(row, col, h); }
};

}  // namespace

void TXTerrainDataLite::ChangeHeights(int32_t r, int32_t c, bool round, uint8_t radius, float delta) {
  TLiteGrid grid{*this};
  heightbrush::ChangeHeights(grid, r, c, delta, radius, round);
}

void TXTerrainDataLite::RaiseHeights(int32_t r, int32_t c, bool round, uint8_t radius, float delta) {
  ChangeHeights(r, c, round, radius, delta);
}

void TXTerrainDataLite::LowerHeights(int32_t r, int32_t c, bool round, uint8_t radius, float delta) {
  ChangeHeights(r, c, round, radius, -delta);
}

void TXTerrainDataLite::PlateauHeights(int32_t r, int32_t c, bool round, uint8_t radius, bool apply) {
  TLiteGrid grid{*this};
  heightbrush::PlateauHeights(grid, r, c, apply, radius, round);
}

void TXTerrainDataLite::SmoothHeights(int32_t r, int32_t c, bool round, uint8_t radius) {
  TLiteGrid grid{*this};
  heightbrush::SmoothHeights(grid, r, c, radius, round,
                             [this](int32_t row, int32_t col) { return GetVertexHeight(row, col); });
}

void TXTerrainDataLite::RandomHeights(int32_t r, int32_t c, bool round, uint8_t radius, float delta) {
  TLiteGrid grid{*this};
  heightbrush::RandomHeights(grid, r, c, delta, radius, round,
                             [this](int32_t row, int32_t col) { return GetVertexHeight(row, col); });
}

// ---------------------------------------------------------------------------
// Tile painting

void TXTerrainDataLite::PaintQuarterBlock(int32_t qr, int32_t qc, uint8_t type) {
  if (!IsQuarterInside(qr, qc)) return;
  // The vertex nearest to an odd quarter lies after it, to an even one
  // before it.
  const int32_t r0 = (qr & 1) ? qr : qr - 1, c0 = (qc & 1) ? qc : qc - 1;
  for (int32_t r = r0; r <= r0 + 1; ++r)
    for (int32_t c = c0; c <= c0 + 1; ++c) {
      if (!IsQuarterInside(r, c)) continue;
      TXTerrainCell& cell = cells_[CellAt(r / 2, c / 2)];
      cell.Types[size_t(QuarterIndex(r, c))] = type;
      cell.Variant = heightbrush::RandomByte();
      Report(r / 2, c / 2, ChangedTile);
    }
}

void TXTerrainDataLite::PaintTiles(const TXTilePaintParams& params, uint8_t& size) {
  size = params.Size;
  if (params.Skip || params.TileType >= 128 || !IsQuarterInside(params.QuarterRow, params.QuarterCol)) return;
  const int32_t s = params.Size;
  for (int32_t i = -s; i <= s; ++i)
    for (int32_t j = -s; j <= s; ++j) {
      if (params.Round && i * i + j * j > s * s) continue;
      PaintQuarterBlock(params.QuarterRow + 2 * i, params.QuarterCol + 2 * j, params.TileType);
    }
}

// ---------------------------------------------------------------------------
// Stream form

namespace {

// A tile cell's bytes in memory are its stream bytes.
static_assert(std::is_standard_layout_v<TXTerrainCell> && std::is_trivially_copyable_v<TXTerrainCell> &&
              sizeof(TXTerrainCell) == TerrainCellBytes && offsetof(TXTerrainCell, Variant) == 4);

// Reads the header and checks it against the bounds and the bytes left.
void ReadHeader(TStream& stream, int32_t& rows, int32_t& cols) {
  uint8_t head[8];
  stream.ReadBuffer(head, 8);
  rows = int32_t(LoadLE32(head));
  cols = int32_t(LoadLE32(head + 4));
  constexpr int32_t kMax = TXTerrainDataLite::MaxSize;
  if (rows < 0 || rows > kMax || cols < 0 || cols > kMax)
    throw EReadError("Border patch: grid size " + std::to_string(rows) + " x " + std::to_string(cols) +
                     " is outside 0.." + std::to_string(kMax));
  const int64_t needed = TXTerrainDataLite::StreamBytes(rows, cols) - 8, left = stream.Remaining();
  if (left < needed)
    throw EReadError("Border patch: a " + std::to_string(rows) + " x " + std::to_string(cols) + " grid needs " +
                     std::to_string(needed) + " bytes, the stream has " + std::to_string(left));
}

}  // namespace

int64_t TXTerrainDataLite::StreamBytes(int32_t rows, int32_t cols) {
  return 8 + 4 * (int64_t(rows) + 1) * (int64_t(cols) + 1) + int64_t(TerrainCellBytes) * rows * cols;
}

void TXTerrainDataLite::SaveToStream(TStream& stream) const {
  uint8_t head[8];
  StoreLE32(head, uint32_t(rows_));
  StoreLE32(head + 4, uint32_t(cols_));
  stream.WriteBuffer(head, 8);
  // As on the load, the heights (little-endian floats) and the tile cells
  // go out straight from their arrays; a big-endian host turns the heights
  // round in a copy.
  if constexpr (std::endian::native == std::endian::little) {
    stream.WriteBuffer(heights_.data(), int64_t(heights_.size()) * 4);
  } else {
    std::vector<uint8_t> bytes(heights_.size() * 4);
    for (size_t i = 0; i < heights_.size(); ++i) StoreLE32(&bytes[i * 4], std::bit_cast<uint32_t>(heights_[i]));
    stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
  }
  stream.WriteBuffer(cells_.data(), int64_t(cells_.size()) * TerrainCellBytes);
}

void TXTerrainDataLite::LoadFromStream(TStream& stream) {
  int32_t rows = 0, cols = 0;
  ReadHeader(stream, rows, cols);
  const size_t vertices = (size_t(rows) + 1) * (size_t(cols) + 1), cells = size_t(rows) * size_t(cols);
  // The header's check found the bytes there: the grids are read straight
  // into the room they keep from one patch to the next, unfilled. The
  // heights are little-endian floats and a tile cell's bytes are its
  // stream bytes (on a big-endian host the heights are turned round after).
  if (OnClear) OnClear(this);
  rows_ = rows;
  cols_ = cols;
  heights_.resize(vertices);
  cells_.resize(cells);
  try {
    stream.ReadBuffer(heights_.data(), int64_t(vertices) * 4);
    stream.ReadBuffer(cells_.data(), int64_t(cells) * TerrainCellBytes);
  } catch (...) {
    // A device that fails after the check: an empty patch, not a torn one.
    rows_ = cols_ = 0;
    heights_.assign(1, 0.0f);
    cells_.clear();
    throw;
  }
  if constexpr (std::endian::native != std::endian::little) {
    for (float& h : heights_) {
      uint8_t in[4];
      std::memcpy(in, &h, 4);
      h = std::bit_cast<float>(LoadLE32(in));
    }
  }
}

void TXTerrainDataLite::SkipStream(TStream& stream) {
  int32_t rows = 0, cols = 0;
  ReadHeader(stream, rows, cols);
  stream.Seek(StreamBytes(rows, cols) - 8, TSeekOrigin::soCurrent);
}

}  // namespace engine
