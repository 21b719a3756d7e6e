// A light terrain patch: a Rows x Cols grid of tile cells and the
// (Rows+1) x (Cols+1) vertex heights around them, with the height brushes
// and the tile painting that the border brushes repeat on it. No rendering,
// no cliff cells; the eight border patches around the map are made of it,
// and the map generator writes border tiles and heights through it.
//
// Coordinates:
//   - vertex indices (row 0..Rows, col 0..Cols) for heights, cell indices
//     (0..Rows-1, 0..Cols-1) for cells;
//   - centred vertex coordinates (r, c) for the height brushes: vertex
//     (r + Rows div 2, c + Cols div 2), inside when |r| <= Rows div 2 and
//     |c| <= Cols div 2 (with an odd count the last row or column is not
//     reachable this way);
//   - quarter coordinates (qr, qc) for tile painting, inside when
//     0 <= qr < 2 Rows and 0 <= qc < 2 Cols (terrain/grid/terraincell.h).
// Reads outside give the empty cell or height 0; writes outside do nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "base/classes/classes.h"
#include "terrain/grid/terraincell.h"

namespace engine {

// A tile paint request of the border brush.
struct TXTilePaintParams {
  int32_t QuarterRow = 0;  // brush centre, quarter coordinates
  int32_t QuarterCol = 0;
  uint8_t Size = 0;  // radius in quarter blocks (two quarters each)
  bool Round = false;
  bool Skip = false;
  uint8_t TileType = 0;  // 128 and above paint nothing
};

class TXTerrainDataLite : public TObject {
 public:
  ENGINE_CLASS(TXTerrainDataLite)
  // Bound on Rows and Cols, for sizes asked for and sizes read from streams.
  static constexpr int32_t MaxSize = 4096;
  // What OnCellChange reports.
  static constexpr uint8_t ChangedHeight = 0;  // row, col: vertex indices
  static constexpr uint8_t ChangedTile = 1;    // row, col: cell indices

  // A 0 x 0 patch: one vertex at height 0.
  TXTerrainDataLite();
  // Fires OnClear.
  ~TXTerrainDataLite() override;
  TXTerrainDataLite(const TXTerrainDataLite&) = delete;
  TXTerrainDataLite& operator=(const TXTerrainDataLite&) = delete;

  // Fired before the grids are resized, reloaded or released.
  std::function<void(TObject* sender)> OnClear;
  // Fired after one vertex height (kind ChangedHeight) or one tile cell
  // (kind ChangedTile) changed.
  std::function<void(TObject* sender, int32_t row, int32_t col, uint8_t kind)> OnCellChange;

  int32_t Rows() const { return rows_; }
  int32_t Cols() const { return cols_; }

  // Fires OnClear, sizes the grids (each side clamped to 0..MaxSize), then
  // FillTiles(0) and FillHeights(0).
  void SetSize(int32_t rows, int32_t cols);

  TXTerrainCell GetTileCell(int32_t row, int32_t col) const;
  // Copies all five bytes, then reports the cell.
  void SetTileCell(int32_t row, int32_t col, const TXTerrainCell& cell);
  float GetVertexHeight(int32_t row, int32_t col) const;
  // Stores, then reports the vertex.
  void SetVertexHeight(int32_t row, int32_t col, float height);

  // Every quarter := type, each cell a new random variant (a cosmetic
  // generator seeded from the clock), reported cell by cell, rows outer.
  void FillTiles(uint8_t type);
  // Every vertex := height; nothing reported.
  void FillHeights(float height);

  bool IsVertexInside(int32_t r, int32_t c) const;
  bool IsQuarterInside(int32_t qr, int32_t qc) const;

  // --- Height brushes (centred vertex coordinates). Each visits the square
  // of the radius around (r, c), rows outer, skipping vertices outside; the
  // disc is where dr^2 + dc^2 <= radius^2.

  // Radius 0: the centre vertex gains delta. Otherwise each vertex gains
  // delta x (1 - (dr^2 + dc^2) / (2 radius^2)). round true edits the whole
  // square, round false the disc only.
  void ChangeHeights(int32_t r, int32_t c, bool round, uint8_t radius, float delta);
  void RaiseHeights(int32_t r, int32_t c, bool round, uint8_t radius, float delta);
  void LowerHeights(int32_t r, int32_t c, bool round, uint8_t radius, float delta);
  // apply false: the centre vertex's height, when it is in the grid,
  // becomes the plateau level that every terrain grid shares. apply true:
  // the square (the disc with round) := the plateau level.
  void PlateauHeights(int32_t r, int32_t c, bool round, uint8_t radius, bool apply);
  // One pass over the square (the disc with round), in walking order: each
  // vertex moves halfway to the mean of its four neighbours (0 outside).
  void SmoothHeights(int32_t r, int32_t c, bool round, uint8_t radius);
  // Each vertex of the square (the disc with round) := delta x (random -
  // 0.5), then 2 (trunc(delta / 4) + 1) smoothing passes (none when that is
  // below 1).
  void RandomHeights(int32_t r, int32_t c, bool round, uint8_t radius, float delta);

  // size := params.Size. Nothing more with Skip, a TileType of 128 or more,
  // or a centre outside. Otherwise, for every (i, j) of -Size..Size (the
  // disc i^2 + j^2 <= Size^2 with Round), the quarter block at
  // (QuarterRow + 2i, QuarterCol + 2j), when that quarter is inside: the
  // four quarters around the vertex nearest to it take TileType, and each
  // of them that is inside gets a new random variant in its cell.
  void PaintTiles(const TXTilePaintParams& params, uint8_t& size);

  // Little-endian: int32 Rows, int32 Cols, the heights row by row, then the
  // 5-byte tile cells row by row.
  void SaveToStream(TStream& stream) const;
  // Checks the sizes against MaxSize and the bytes left before anything is
  // allocated, then fires OnClear and reads the grids in place (no change
  // reports). A bad header raises EReadError and leaves the patch as it
  // was; a read that fails after the check leaves an empty patch.
  void LoadFromStream(TStream& stream);
  // Bytes of the stream form of a rows x cols patch.
  static int64_t StreamBytes(int32_t rows, int32_t cols);
  // Reads a patch header and moves past the patch; EReadError as
  // LoadFromStream would raise it. For checking a stream before loading.
  static void SkipStream(TStream& stream);

 private:
  bool IsCellInside(int32_t row, int32_t col) const { return row >= 0 && row < rows_ && col >= 0 && col < cols_; }
  bool IsIndexInside(int32_t row, int32_t col) const { return row >= 0 && row <= rows_ && col >= 0 && col <= cols_; }
  size_t CellAt(int32_t row, int32_t col) const { return size_t(row) * size_t(cols_) + size_t(col); }
  size_t VertexAt(int32_t row, int32_t col) const { return size_t(row) * size_t(cols_ + 1) + size_t(col); }
  void Report(int32_t row, int32_t col, uint8_t kind) {
    if (OnCellChange) OnCellChange(this, row, col, kind);
  }
  // The quarters around the vertex nearest to quarter (qr, qc).
  void PaintQuarterBlock(int32_t qr, int32_t qc, uint8_t type);

  int32_t rows_ = 0;
  int32_t cols_ = 0;
  // The grids grow unfilled: a load reads them over whole (eight border
  // patches of up to 1024 x 1024 cells each, filled cell by cell and then
  // read over, were a twentieth of a large map's load).
  template <class T>
  struct TUnfilled : std::allocator<T> {
    template <class U>
    struct rebind {
      using other = TUnfilled<U>;
    };
    TUnfilled() = default;
    template <class U>
    TUnfilled(const TUnfilled<U>&) noexcept {}  // NOLINT(google-explicit-constructor): rebinding
    template <class U>
    void construct(U*) noexcept {}
    template <class U, class... Args>
    void construct(U* at, Args&&... args) {
      std::construct_at(at, std::forward<Args>(args)...);
    }
  };
  std::vector<TXTerrainCell, TUnfilled<TXTerrainCell>> cells_;  // Rows x Cols, row-major
  std::vector<float, TUnfilled<float>> heights_;                // (Rows+1) x (Cols+1), row-major
};

}  // namespace engine
