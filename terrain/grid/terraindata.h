// The per-map store of what the ground is made of: a Rows x Cols grid of tile
// cells and cliff cells, the (Rows+1) x (Cols+1) vertex heights around them,
// a cache of the lowest and highest ground per 8 x 8 block, the slots of the
// per-cell cliff and water proxies, and the edits that reshape it all.
//
// Sections:
//   Edit inputs       TXTerrainEditRecord, TXTerrainBrushParams, spans
//   TXTerrainData     grid and accessors, height blocks, ramps, stream form
//                     (terraindata.cpp); the edits (terrainedits.cpp)
//
// Coordinates. Cells (row, col); vertices (row 0..Rows, col 0..Cols); the
// quarters of terrain/grid/terraincell.h. Vertex and cell columns run in opposite
// directions: quarter (i, j) of cell (row, col) touches vertex
// (row + i, Cols - col - j). The ground height at a vertex is its height plus
// Levels[0] of cell (row, Cols - col), the cell whose quarter 0 touches it.
// Vertex brushes take centred vertex coordinates (x, z) and address vertex
// (x + Rows div 2, z + Cols div 2).
//
// Every accessor is bounds-checked: reads outside give the empty cell, an
// empty record or 0; writes outside do nothing. Every change of a cell or a
// vertex is reported through OnCellChanged (cell or vertex coordinates), from
// which the height field rebuilds the sectors around it.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "base/classes/classes.h"
#include "terrain/grid/terraincell.h"
#include "terrain/space/childkeepers.h"

namespace engine {

class TXCliffProxy;
class TXWaterProxy;

// ---------------------------------------------------------------------------
// Edit inputs

// What an edit record asks for.
inline constexpr uint8_t TerrainEditPaint = 0;
inline constexpr uint8_t TerrainEditCliff = 1;
inline constexpr uint8_t TerrainEditWater = 2;
inline constexpr uint8_t TerrainEditRamp = 3;

// The argument of the paint, cliff, water and ramp edits. It comes from
// editor and script brushes: every field is checked before an edit writes.
struct TXTerrainEditRecord {
  int32_t QuarterRow = 0;  // brush centre, quarter coordinates
  int32_t QuarterCol = 0;
  uint8_t Size = 0;        // brush radius in vertex steps
  bool Round = false;      // only positions within the disc of the radius
  int8_t CliffSet = 0;     // cliff set stamped on edited cells
  uint8_t CliffApply = 2;  // level-change index 0..4 (delta -2..+2)
  uint8_t Kind = TerrainEditPaint;
  int8_t Value = 0;  // tile type (paint), target level (cliff), water type (water)
  int8_t Level = 0;  // target ground level (water)
};

// The editor's and the script's 8-byte paint brush; a negative brush is off.
struct TXTerrainBrushParams {
  int8_t TileBrush = -1;
  int8_t CliffBrush = -1;
  int8_t WaterBrush = -1;
  bool Ramp = false;
  uint8_t CliffApply = 2;
  int8_t Level = 0;
  uint8_t Size = 0;
  bool Round = false;
};
void InitTerrainBrushParams(TXTerrainBrushParams& params);

// Level-change index 0..4 <-> level delta -2..+2.
constexpr int32_t LevelDeltaOfIndex(uint8_t index) { return int32_t(index) - 2; }
constexpr uint8_t LevelIndexOfDelta(int32_t delta) { return uint8_t(delta + 2); }

// Half-width of the quarter span of a vertex edit of radius r: 2 (r div 2) + 1.
constexpr int32_t BrushSpan(int32_t radius) { return 2 * (radius / 2) + 1; }
// The quarters a vertex edit of the radius covers along one axis around
// quarter q: q-w+1 .. q+w for odd q, q-w .. q+w-1 for even q. Radius 0 gives
// the two quarters on either side of the vertex nearest to q.
void QuarterSpan(int32_t q, int32_t radius, int32_t& first, int32_t& last);
// The position of quarter q in distance tests: q-1 for even q, q+1 for odd.
constexpr int32_t QuarterCentre(int32_t q) { return (q & 1) ? q + 1 : q - 1; }

struct TXTerrainCellIndex {
  int32_t Row = 0;
  int32_t Col = 0;
  bool operator==(const TXTerrainCellIndex&) const = default;
};

// ---------------------------------------------------------------------------
// TXTerrainData

class TXTerrainData : public TObject, public IXCellProxyKeeper {
 public:
  ENGINE_CLASS(TXTerrainData)
  // Edge of a height block in cells.
  static constexpr int32_t BlockSize = 8;
  // Bound on Rows and Cols, for sizes asked for and sizes read from files.
  static constexpr int32_t MaxSize = 4096;

  using TCellEvent = std::function<void(TObject* sender, int32_t row, int32_t col)>;

  // An empty 0 x 0 grid (its one vertex at height 0).
  TXTerrainData();
  // Fires OnBeforeReset; the proxies still held forget their slots.
  ~TXTerrainData() override;
  TXTerrainData(const TXTerrainData&) = delete;
  TXTerrainData& operator=(const TXTerrainData&) = delete;

  // Fired before the grid is resized, reloaded or destroyed.
  std::function<void(TObject* sender)> OnBeforeReset;
  // Fired after a cell (cell coordinates) or a vertex (vertex coordinates)
  // changed.
  TCellEvent OnCellChanged;
  // Fired after the cells (row, first..last) changed together
  // (ClearCellsChanged); without it each is reported through OnCellChanged.
  std::function<void(TObject* sender, int32_t row, int32_t first, int32_t last)> OnCellRunChanged;
  // True while OnCellChanged reports a vertex: its row and col are then
  // vertex coordinates, whose column runs opposite to the cells'.
  bool ReportingVertex() const { return reportingVertex_; }

  int32_t Rows() const { return rows_; }
  int32_t Cols() const { return cols_; }

  // --- Grid and accessors -------------------------------------------------

  // Fires OnBeforeReset, then sizes the grid (each side clamped to
  // 0..MaxSize) and fills it: FillTiles(0), ResetCliffCells(0),
  // FillHeights(0), ClearProxies.
  void SetSize(int32_t rows, int32_t cols);

  TXTerrainCell GetTileCell(int32_t row, int32_t col) const;
  void SetTileCell(int32_t row, int32_t col, const TXTerrainCell& cell);
  TXTerrainCliffCell GetCliffCell(int32_t row, int32_t col) const;
  void SetCliffCell(int32_t row, int32_t col, const TXTerrainCliffCell& cell);
  // Unchecked: the cliff cell where it lies, for passes over the grid.
  const TXTerrainCliffCell& CliffCellAt(int32_t row, int32_t col) const { return Cliff(row, col); }
  // The cell's Changed := 0, written and reported as SetCliffCell does.
  void ClearCellChanged(int32_t row, int32_t col);
  // ClearCellChanged for the cells (row, first..last), which must lie in
  // the grid, reported as one run through OnCellRunChanged when it is set:
  // passes over whole grids clear the mark of a row at a time.
  void ClearCellsChanged(int32_t row, int32_t first, int32_t last);
  // Inline: the terrain's height queries read three of them per call.
  float GetVertexHeight(int32_t row, int32_t col) const {
    return IsVertexInside(row, col) ? grid_.Heights[VertexAt(row, col)] : 0.0f;
  }
  void SetVertexHeight(int32_t row, int32_t col, float height);

  bool IsInsideCentred(int32_t x, int32_t z) const;
  bool IsQuarterInside(int32_t r, int32_t c) const;
  // Cliff level of quarter (r, c); 0 outside.
  int32_t GetQuarterLevel(int32_t r, int32_t c) const;

  // Lowest / highest ground height of height block (bRow, bCol), over its
  // vertex rows bRow x 8 .. bRow x 8 + 8 and columns likewise that lie in
  // the grid; 0 outside 0..Rows div 8, 0..Cols div 8.
  float GetBlockMinHeight(int32_t bRow, int32_t bCol) const;
  float GetBlockMaxHeight(int32_t bRow, int32_t bCol) const;
  // Lowest / highest ground height of the whole grid, from the blocks;
  // cached until the next change.
  float GetMinHeight() const;
  float GetMaxHeight() const;

  // The proxy slots. The proxies belong to the terrain's parent object (the
  // space partition); a slot links its proxy back to itself, so that a
  // proxy freed by anyone empties its slot (terrain/space/childkeepers.h).
  // Setting a slot unlinks the proxy it held.
  TXCliffProxy* GetCliffProxy(int32_t row, int32_t col) const;
  void SetCliffProxy(int32_t row, int32_t col, TXCliffProxy* proxy);
  TXWaterProxy* GetWaterProxy(int32_t row, int32_t col) const;
  void SetWaterProxy(int32_t row, int32_t col, TXWaterProxy* proxy);
  // Unchecked: the cell holds a cliff or a water proxy.
  bool HasCellProxies(int32_t row, int32_t col) const {
    const size_t cell = CellAt(row, col);
    return cliffProxies_[cell] || waterProxies_[cell];
  }
  // Empties both proxy slot arrays, unlinking the proxies (which stay where
  // they are).
  void ClearProxies();
  // IXCellProxyKeeper: the slot that holds the proxy is emptied.
  void CellProxyGone(const TKRTBaseSceneObject* proxy, int32_t row, int32_t col) override;

  // Every quarter := type, each cell a new random variant.
  void FillTiles(uint8_t type);
  // Every cliff cell: Levels and CliffSet := v, Variant 0, no water
  // (WaterType and WaterLevel -1), Changed 0; the ramp marks are kept.
  void ResetCliffCells(int8_t v);
  // Every vertex := h.
  void FillHeights(float h);
  // Every cliff cell's Changed := 1, unreported: the byte only asks for
  // the cell's proxies to be rebuilt.
  void MarkAllChanged();

  // The lowest MinLevel of the cells that the radius-0 span of quarter
  // (r, c) touches; 127 when none is inside.
  int32_t GetQuarterMinLevel(int32_t r, int32_t c) const;
  // The cell's CliffSet when it has one, else that of the first cell of its
  // 3 x 3 neighbourhood (rows outer) that has one; -1 when none or outside.
  int32_t GetCliffSetIndex(int32_t row, int32_t col) const;
  // The two cells of a two-cell ramp through cell (row, col): the partner
  // is (row, col+1) when the ramp marks run along a quarter row, else
  // (row+1, col). False when the cell has fewer than two marks, the
  // reference mark's diagonal opposite is marked, the partner is outside,
  // or the cells' marks disagree (the cell with fewer marks must repeat
  // the other's bytes; equal counts pass).
  bool FindRampPartner(int32_t row, int32_t col, TXTerrainCellIndex& first, TXTerrainCellIndex& second) const;
  // The cliff set of the first cell, in the radius-0 span of quarter (r, c)
  // (rows outer), whose cliff proxy shows a block: GetCliffSetIndex of that
  // cell. set is left as it was when (r, c) is outside or no such cell is
  // found.
  void GetCliffSetAround(int32_t r, int32_t c, int32_t& set) const;

  // Stream form, little-endian: int32 Rows, int32 Cols, the heights row by
  // row, then per cell its 5-byte tile cell and 13-byte cliff cell. Saving
  // clears every Changed byte first. Loading reads the whole grid aside and
  // only then fires OnBeforeReset and takes it over, with empty proxy
  // slots, every Changed byte 1 and every height block stale; a bad size or
  // a short stream raises EReadError and leaves the grid as it was.
  void SaveToStream(TStream& stream);
  void LoadFromStream(TStream& stream);
  // Bytes of the stream form of a rows x cols grid.
  static int64_t StreamBytes(int32_t rows, int32_t cols);
  // Reads a grid header and moves past the grid; EReadError where
  // LoadFromStream would refuse it. For checking a stream before loading.
  static void SkipStream(TStream& stream);

  // --- Vertex brushes (centred vertex coordinates) -------------------------
  // Each visits the vertices of the square of the radius around (x, z) that
  // are inside (IsInsideCentred), rows outer; the disc is where
  // dx^2 + dz^2 <= radius^2. Each ends by clamping the water corners of the
  // cells of the square of radius + 1.

  // Radius 0: the centre vertex gains amount. Otherwise each vertex gains
  // amount x (1 - (dx^2 + dz^2) / (2 radius^2)): all of it at the centre,
  // half at the radius along an axis, none at the square's corners.
  // wholeSquare false: the disc only.
  void ChangeHeights(int32_t x, int32_t z, float amount, uint8_t radius, bool wholeSquare);
  void RaiseHeights(int32_t x, int32_t z, float amount, uint8_t radius, bool wholeSquare);
  void LowerHeights(int32_t x, int32_t z, float amount, uint8_t radius, bool wholeSquare);
  // apply false: picks the centre vertex's height (when the vertex exists)
  // as the plateau level that every terrain grid shares, and ends there.
  // apply true: sets the square (the disc with round) to that level.
  void PlateauHeights(int32_t x, int32_t z, bool apply, uint8_t radius, bool round);
  // One pass: each vertex in turn moves halfway to the mean of its four
  // neighbours' smoothing samples (ground heights, half a level up at a
  // ramp's foot).
  void SmoothHeights(int32_t x, int32_t z, uint8_t radius, bool round);
  // Each vertex := amount x (random - 0.5), then 2 (trunc(amount / 4) + 1)
  // smoothing passes (none when that is below 1).
  void RandomHeights(int32_t x, int32_t z, float amount, uint8_t radius, bool round);

  // --- Cliff, water, tile and ramp edits (terrainedits.cpp) ----------------
  // Each checks its record first (kind, cliff set, value, centre inside)
  // and changes nothing when a check fails.

  // Kind 1, CliffSet >= 0: steps the radius-0 span of the centre one level
  // at a time to Value; after each step repairs ring after ring of quarters
  // around it (two quarters apart) until no cell around has a level spread
  // of 3 or more, or the rings have left the grid. rings: the last ring
  // repaired (0 for none). False when the record fails its checks.
  bool SetLevelAt(const TXTerrainEditRecord& edit, int32_t& rings);
  // Kind 0, Value >= 0: paints tile type Value on the radius-0 span of every
  // position of the square of radius Size (disc with Round).
  void PaintTiles(const TXTerrainEditRecord& edit);
  // Kind 1, CliffSet >= 0: SetLevelAt at every position of the square (disc
  // with Round), except where lowering would cut into water standing at or
  // above Value.
  void CliffBrush(const TXTerrainEditRecord& edit);
  // Kind 2, a lowering CliffApply (0 or 1), CliffSet >= 0, Value >= 0: at
  // every position lowers the ground to Level and puts water type Value on
  // it, at level Level + 1 (CliffApply 0) or Level (CliffApply 1).
  void WaterBrush(const TXTerrainEditRecord& edit);
  // Around the vertex of quarter (r, c): when the highest water W of the
  // span's cells is not closed in by ground above it, raises the span to
  // W + 1 with cliff set `set`; then clamps the span cells' water corners.
  // rings as for SetLevelAt.
  void RaiseBanksAt(int32_t r, int32_t c, int32_t& rings, int8_t set);
  // Kind 3: marks ramp quarters where the centre quarter stands one level
  // above its cell's lowest: one raised quarter (or three) give a widened
  // 6 x 6 square; a raised pair gives three spans running down the slope;
  // a raised diagonal pair gives nothing.
  void RampBrush(const TXTerrainEditRecord& edit);

 private:
  struct THeightBlock {
    float Min = 0;
    float Max = 0;
    bool Valid = false;
  };
  // The arrays that the size governs; loaded aside and swapped in whole.
  struct TGrid {
    int32_t Rows = 0;
    int32_t Cols = 0;
    std::vector<float> Heights;                  // (Rows+1) x (Cols+1), row-major
    std::vector<TXTerrainCell> TileCells;        // Rows x Cols, row-major
    std::vector<TXTerrainCliffCell> CliffCells;  // Rows x Cols, row-major
    void Resize(int32_t rows, int32_t cols);
  };

  void TakeGrid(TGrid&& grid);
  // What follows a new grid: fresh height blocks, empty proxy slots.
  void GridTaken();
  bool IsCellInside(int32_t row, int32_t col) const { return row >= 0 && row < rows_ && col >= 0 && col < cols_; }
  bool IsVertexInside(int32_t row, int32_t col) const { return row >= 0 && row <= rows_ && col >= 0 && col <= cols_; }
  size_t CellAt(int32_t row, int32_t col) const { return size_t(row) * size_t(cols_) + size_t(col); }
  size_t VertexAt(int32_t row, int32_t col) const { return size_t(row) * size_t(cols_ + 1) + size_t(col); }
  TXTerrainCliffCell& Cliff(int32_t row, int32_t col) { return grid_.CliffCells[CellAt(row, col)]; }
  const TXTerrainCliffCell& Cliff(int32_t row, int32_t col) const { return grid_.CliffCells[CellAt(row, col)]; }
  void FireCellChanged(int32_t row, int32_t col) {
    if (OnCellChanged) OnCellChanged(this, row, col);
  }
  // Height plus Levels[0] of the cell whose quarter 0 touches the vertex.
  float GroundHeight(int32_t row, int32_t col) const;
  // The smoothing sample: the ground height, half a level more at the foot
  // of a ramp.
  float SmoothingSample(int32_t row, int32_t col) const;
  // Marks stale every block whose 9 x 9 vertex span holds the vertex (up to
  // four on block edges) and the grid extremes.
  void MarkVertexStale(int32_t row, int32_t col);
  // MarkVertexStale for the vertices (row, first..last).
  void MarkVertexRunStale(int32_t row, int32_t first, int32_t last);
  void MarkAllBlocksStale();
  const THeightBlock& Block(int32_t bRow, int32_t bCol) const;
  // A cliff cell was written: its vertex's blocks go stale, the change is
  // reported.
  void CliffCellWritten(int32_t row, int32_t col);

  // Edit helpers (terrainedits.cpp), quarter coordinates.
  template <class Fn>
  void ForEachSpanQuarter(int32_t r, int32_t c, Fn&& fn) const;
  void ClampWaterCornersAround(int32_t x, int32_t z, int32_t radius);
  void ClampWaterCorners(int32_t row, int32_t col);
  void DropFloodedWater(int32_t row, int32_t col);
  void WriteQuarterLevel(int32_t r, int32_t c, int32_t level, int8_t set);
  void AddQuarterLevels(int32_t r, int32_t c, int32_t delta, int8_t set);
  void SetQuarterLevels(int32_t r, int32_t c, int32_t level, int8_t set);
  void SetWaterAt(int32_t r, int32_t c, int32_t level, int8_t type);
  bool CanChangeLevelAt(int32_t r, int32_t c, int32_t target, uint8_t cliffApply) const;
  bool IsStepSmall(int32_t r, int32_t c, int32_t centreRow, int32_t centreCol) const;
  bool IsRingSettled(int32_t r, int32_t c, int32_t m) const;
  bool IsRingOutside(int32_t r, int32_t c, int32_t m) const;
  void RepairRing(const TXTerrainEditRecord& edit, uint8_t index, int32_t m);
  void MarkRampSpan(int32_t firstRow, int32_t lastRow, int32_t firstCol, int32_t lastCol, int8_t set);

  int32_t rows_ = 0;  // mirrors grid_.Rows
  int32_t cols_ = 0;  // mirrors grid_.Cols
  TGrid grid_;
  // The grid before the last load, kept for the next load to read into, so
  // that loading maps of one size takes no new memory.
  TGrid spare_;
  mutable std::vector<THeightBlock> blocks_;  // (Rows div 8 + 1) x (Cols div 8 + 1); a cache
  int32_t blockCols_ = 1;
  mutable float minHeight_ = 0;
  mutable float maxHeight_ = 0;
  mutable bool minMaxValid_ = false;
  std::vector<TXCliffProxy*> cliffProxies_;  // Rows x Cols, not owned
  std::vector<TXWaterProxy*> waterProxies_;  // Rows x Cols, not owned
  bool reportingVertex_ = false;
};

// The ground height the debug overlays lay their quads and lines on at the
// world point (x, z) of a terrain width x height cells big: the plane of
// the cell's triangle under the point through its three vertex heights,
// plus the cliff level of the cell quarter under it. Outside the grid the
// missing vertices count 0 and the quarter the empty record's level.
float OverlayGroundHeight(const TXTerrainData& data, int32_t width, int32_t height, float x, float z);

}  // namespace engine
