// Sections:
//   Cells             helpers and byte forms of the tile and cliff cells
//   Edit inputs       brush defaults, quarter spans
//   Grid              size, accessors, fills, proxy slots
//   Height blocks     per-block extremes and the grid's
//   Levels and ramps  quarter minimum, cliff set lookup, ramp partner
//   Stream form
//   Vertex brushes
#include "terrain/grid/terraindata.h"
#include "base/files/bytes.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>

#include "base/exception.h"
#include "base/maths/geometry.h"
#include "terrain/grid/cliffblocks.h"
#include "terrain/grid/heightbrushes_internal.h"
#include "terrain/water/water.h"

namespace engine {

// ---------------------------------------------------------------------------
// Cells

int32_t TXTerrainCliffCell::MinLevel() const { return *std::min_element(Levels.begin(), Levels.end()); }

int32_t TXTerrainCliffCell::MaxLevel() const { return *std::max_element(Levels.begin(), Levels.end()); }

// Shifts the levels so that the lowest becomes 0 and the differences stay: {3, 4, 3, 5} turns into
// {0, 1, 0, 2}. The results go back into int8_t, so the spread must not exceed 127.
void TXTerrainCliffCell::NormaliseLevels() {
  const int32_t low = MinLevel();
  if (low == 0) return;
  for (int8_t& level : Levels) level = int8_t(level - low);
}

// k counts up from the cell's lowest level, so CountLevels(0) is at least 1. For levels {2, 3, 2,
// 4}, k = 0 gives 2, k = 1 gives 1 and k = 3 gives 0.
int32_t TXTerrainCliffCell::CountLevels(int32_t k) const {
  const int32_t level = MinLevel() + k;
  return int32_t(std::count_if(Levels.begin(), Levels.end(), [&](int8_t l) { return l == level; }));
}

int32_t TXTerrainCliffCell::CountRamps(uint8_t v) const { return int32_t(std::count(Ramps.begin(), Ramps.end(), v)); }

void WriteTerrainCell(const TXTerrainCell& cell, uint8_t* out) {
  for (int i = 0; i < 4; ++i) out[i] = cell.Types[size_t(i)];
  out[4] = cell.Variant;
}

TXTerrainCell ReadTerrainCell(const uint8_t* in) {
  TXTerrainCell cell;
  for (int i = 0; i < 4; ++i) cell.Types[size_t(i)] = in[i];
  cell.Variant = in[4];
  return cell;
}

// Signed fields go out as their two's complement byte, so a WaterType of -1 is written as 255;
// ReadTerrainCliffCell casts it back to -1.
void WriteTerrainCliffCell(const TXTerrainCliffCell& cell, uint8_t* out) {
  for (int i = 0; i < 4; ++i) {
    out[i] = uint8_t(cell.Levels[size_t(i)]);
    out[4 + i] = cell.Ramps[size_t(i)];
  }
  out[8] = uint8_t(cell.CliffSet);
  out[9] = cell.Variant;
  out[10] = uint8_t(cell.WaterType);
  out[11] = uint8_t(cell.WaterLevel);
  out[12] = cell.Changed;
}

TXTerrainCliffCell ReadTerrainCliffCell(const uint8_t* in) {
  TXTerrainCliffCell cell;
  for (int i = 0; i < 4; ++i) {
    cell.Levels[size_t(i)] = int8_t(in[i]);
    cell.Ramps[size_t(i)] = in[4 + i];
  }
  cell.CliffSet = int8_t(in[8]);
  cell.Variant = in[9];
  cell.WaterType = int8_t(in[10]);
  cell.WaterLevel = int8_t(in[11]);
  cell.Changed = in[12];
  return cell;
}

// ---------------------------------------------------------------------------
// Edit inputs

void InitTerrainBrushParams(TXTerrainBrushParams& params) { params = TXTerrainBrushParams{}; }

void QuarterSpan(int32_t q, int32_t radius, int32_t& first, int32_t& last) {
  const int32_t w = BrushSpan(radius);
  // The span has 2w quarters and is centred on the cell corner nearest to q, which lies after an
  // odd quarter and before an even one. With w = 1, q = 5 gives 5..6 and q = 4 gives 3..4; both
  // pairs straddle a cell edge. The ends are not clipped, so callers test each quarter with
  // IsQuarterInside.
  if (q & 1) {
    first = q - w + 1;
    last = q + w;
  } else {
    first = q - w;
    last = q + w - 1;
  }
}

// ---------------------------------------------------------------------------
// Grid

void TXTerrainData::TGrid::Resize(int32_t rows, int32_t cols) {
  Rows = rows;
  Cols = cols;
  const size_t cells = size_t(rows) * size_t(cols);
  // Vertices stand on the cell corners, one more than the cells each way: a 2 x 3 grid has 6 cells
  // and 12 vertices, and a 0 x 0 grid still has one.
  Heights.assign((size_t(rows) + 1) * (size_t(cols) + 1), 0.0f);
  TileCells.assign(cells, TXTerrainCell{});
  CliffCells.assign(cells, TXTerrainCliffCell{});
}

// Starts as a 0 x 0 grid, taken in the ordinary way, so that blocks, proxy slots and sizes agree
// from the start.
TXTerrainData::TXTerrainData() {
  TGrid grid;
  grid.Resize(0, 0);
  TakeGrid(std::move(grid));
}

TXTerrainData::~TXTerrainData() {
  // The handler runs first, while the grid and the proxy links are still in place. The proxies are
  // unlinked afterwards so that none keeps a Keeper pointer to this object.
  if (OnBeforeReset) OnBeforeReset(this);
  ClearProxies();
}

void TXTerrainData::TakeGrid(TGrid&& grid) {
  grid_ = std::move(grid);
  GridTaken();
}

// Brings everything derived from grid_ into line with it: the sizes, the height blocks and the
// proxy slots. It has to run after each replacement of grid_, before anything uses rows_ or cols_.
void TXTerrainData::GridTaken() {
  rows_ = grid_.Rows;
  cols_ = grid_.Cols;
  const size_t cells = size_t(rows_) * size_t(cols_);
  // Vertex columns run up to cols_ itself, so the last one falls in block cols_ / BlockSize and
  // the count is one more. When cols_ is a multiple of BlockSize, the last block holds just that
  // edge column.
  blockCols_ = cols_ / BlockSize + 1;
  blocks_.assign(size_t(rows_ / BlockSize + 1) * size_t(blockCols_), THeightBlock{});
  minMaxValid_ = false;
  ClearProxies();  // leaves every slot empty
  // All slots are null by now, so only a different cell count needs new ones. Grids of 2 x 6 and 3
  // x 4 cells can share the same array.
  if (cliffProxies_.size() != cells) cliffProxies_.assign(cells, nullptr);
  if (waterProxies_.size() != cells) waterProxies_.assign(cells, nullptr);
}

// Sizes outside 0..MaxSize are clamped, not refused. The handler is called before the old grid is
// overwritten.
void TXTerrainData::SetSize(int32_t rows, int32_t cols) {
  if (OnBeforeReset) OnBeforeReset(this);
  // Resized where it is: the arrays keep their room for the next map.
  grid_.Resize(std::clamp(rows, 0, MaxSize), std::clamp(cols, 0, MaxSize));
  // Must come before the fills, which loop up to rows_ and cols_ and index the blocks.
  GridTaken();
  FillTiles(0);
  ResetCliffCells(0);
  FillHeights(0);
  // Empties slots that were filled since GridTaken, for instance by a handler of the notices the
  // fills send out.
  ClearProxies();
}

TXTerrainCell TXTerrainData::GetTileCell(int32_t row, int32_t col) const {
  return IsCellInside(row, col) ? grid_.TileCells[CellAt(row, col)] : TXTerrainCell{};
}

void TXTerrainData::SetTileCell(int32_t row, int32_t col, const TXTerrainCell& cell) {
  if (!IsCellInside(row, col)) return;
  grid_.TileCells[CellAt(row, col)] = cell;
  FireCellChanged(row, col);
}

TXTerrainCliffCell TXTerrainData::GetCliffCell(int32_t row, int32_t col) const {
  return IsCellInside(row, col) ? Cliff(row, col) : TXTerrainCliffCell{};
}

// A write outside the grid is dropped without a notice. A write inside goes through
// CliffCellWritten, because Levels[0] is part of the ground height that the height blocks cache.
void TXTerrainData::SetCliffCell(int32_t row, int32_t col, const TXTerrainCliffCell& cell) {
  if (!IsCellInside(row, col)) return;
  Cliff(row, col) = cell;
  CliffCellWritten(row, col);
}

void TXTerrainData::ClearCellChanged(int32_t row, int32_t col) {
  if (!IsCellInside(row, col)) return;
  Cliff(row, col).Changed = 0;
  CliffCellWritten(row, col);
}

// Clears the marks of cells first..last of a row with a single notice when a run handler is set,
// else with one notice per cell. The run path indexes without a check, so row, first and last must
// then lie inside the grid. The ends swap when turned into vertex columns: with 10 columns, cells
// 2..4 are vertices 6..8.
void TXTerrainData::ClearCellsChanged(int32_t row, int32_t first, int32_t last) {
  if (first > last) return;
  if (!OnCellRunChanged) {
    for (int32_t col = first; col <= last; ++col) ClearCellChanged(row, col);
    return;
  }
  // Walks the run by pointer, which relies on the cells of a row lying next to each other.
  TXTerrainCliffCell* cells = &Cliff(row, first);
  for (int32_t k = 0; k <= last - first; ++k) cells[k].Changed = 0;
  // Cell column c reports vertex column Cols - c.
  MarkVertexRunStale(row, cols_ - last, cols_ - first);
  OnCellRunChanged(this, row, first, last);
}

void TXTerrainData::CliffCellWritten(int32_t row, int32_t col) {
  // Cell columns and vertex columns run in opposite directions. Vertex cols_ - col is the one
  // whose GroundHeight reads this cell's Levels[0], so its blocks are the ones to recompute.
  MarkVertexStale(row, cols_ - col);
  FireCellChanged(row, col);
}

void TXTerrainData::SetVertexHeight(int32_t row, int32_t col, float height) {
  if (!IsVertexInside(row, col)) return;
  grid_.Heights[VertexAt(row, col)] = height;
  MarkVertexStale(row, col);
  // Holds reportingVertex_ true just while the notice below is out, telling that row and col name
  // a vertex and not a cell. The destructor resets the flag even when a handler throws.
  struct Reporting {
    bool& flag;
    ~Reporting() { flag = false; }
  } reporting{reportingVertex_ = true};
  FireCellChanged(row, col);
}

// x is measured along the rows and z along the columns, from the middle of the grid, both ends
// included. Halves are whole numbers: 5 rows allow x from -2 to 2.
bool TXTerrainData::IsInsideCentred(int32_t x, int32_t z) const {
  return x >= -(rows_ / 2) && x <= rows_ / 2 && z >= -(cols_ / 2) && z <= cols_ / 2;
}

bool TXTerrainData::IsQuarterInside(int32_t r, int32_t c) const {
  return r >= 0 && r <= 2 * rows_ - 1 && c >= 0 && c <= 2 * cols_ - 1;
}

int32_t TXTerrainData::GetQuarterLevel(int32_t r, int32_t c) const {
  // Quarter (3, 4) is quarter 2 of cell (1, 2). Outside the grid the level counts as 0.
  return IsQuarterInside(r, c) ? Cliff(r / 2, c / 2).Levels[size_t(QuarterIndex(r, c))] : 0;
}

TXCliffProxy* TXTerrainData::GetCliffProxy(int32_t row, int32_t col) const {
  return IsCellInside(row, col) ? cliffProxies_[CellAt(row, col)] : nullptr;
}

namespace {

// Puts proxy into slot, unlinking the proxy the slot held and linking the
// new one to (row, col); a proxy held by another slot of the keeper leaves
// that one.
template <class Proxy>
void PutProxy(Proxy*& slot, Proxy* proxy, IXCellProxyKeeper* keeper, int32_t row, int32_t col) {
  if (slot == proxy) return;
  if (slot) slot->Slot.Keeper = nullptr;
  // Has to run before the proxy's Slot is overwritten below, since its old row and column are the
  // only way to find the slot it leaves. Without this the proxy would sit in two slots while
  // knowing of one.
  if (proxy && proxy->Slot.Keeper == keeper) keeper->CellProxyGone(proxy, proxy->Slot.Row, proxy->Slot.Col);
  slot = proxy;
  if (proxy) proxy->Slot = {keeper, row, col};
}

template <class Proxy>
void UnlinkAll(std::vector<Proxy*>& slots) {
  // Most grids being emptied hold no proxies: a pass that only ORs the slots
  // (which the compiler vectorises) finds that out quickly.
  uintptr_t any = 0;
  for (const Proxy* slot : slots) any |= reinterpret_cast<uintptr_t>(slot);
  if (any == 0) return;
  for (Proxy*& slot : slots)
    if (slot) {
      // The proxies are unlinked, not deleted. Clearing Keeper cuts the way back to this object.
      slot->Slot.Keeper = nullptr;
      slot = nullptr;
    }
}

}  // namespace

// A null proxy empties the slot. Outside the grid nothing happens and the proxy stays unlinked.
void TXTerrainData::SetCliffProxy(int32_t row, int32_t col, TXCliffProxy* proxy) {
  if (IsCellInside(row, col)) PutProxy(cliffProxies_[CellAt(row, col)], proxy, this, row, col);
}

TXWaterProxy* TXTerrainData::GetWaterProxy(int32_t row, int32_t col) const {
  return IsCellInside(row, col) ? waterProxies_[CellAt(row, col)] : nullptr;
}

void TXTerrainData::SetWaterProxy(int32_t row, int32_t col, TXWaterProxy* proxy) {
  if (IsCellInside(row, col)) PutProxy(waterProxies_[CellAt(row, col)], proxy, this, row, col);
}

void TXTerrainData::ClearProxies() {
  UnlinkAll(cliffProxies_);
  UnlinkAll(waterProxies_);
}

void TXTerrainData::CellProxyGone(const TKRTBaseSceneObject* proxy, int32_t row, int32_t col) {
  if (!proxy || !IsCellInside(row, col)) return;
  const size_t cell = CellAt(row, col);
  // A slot is emptied only if it still holds this very proxy, so one that has since been given
  // another keeps it. Both arrays are tried because the base pointer does not tell a cliff proxy
  // from a water proxy.
  if (cliffProxies_[cell] == proxy) cliffProxies_[cell] = nullptr;
  if (waterProxies_[cell] == proxy) waterProxies_[cell] = nullptr;
}

// Sets one tile type everywhere but draws each cell's Variant anew, so two fills with the same
// type can differ in their variants.
void TXTerrainData::FillTiles(uint8_t type) {
  heightbrush::ReseedFromClock();
  for (int32_t row = 0; row < rows_; ++row)
    for (int32_t col = 0; col < cols_; ++col) {
      TXTerrainCell& cell = grid_.TileCells[CellAt(row, col)];
      cell.Types.fill(type);
      cell.Variant = heightbrush::RandomByte();
      FireCellChanged(row, col);
    }
}

// v serves both as the level of all quarters and as the cliff set, so a negative v also means no
// cliff set.
void TXTerrainData::ResetCliffCells(int8_t v) {
  for (int32_t row = 0; row < rows_; ++row)
    for (int32_t col = 0; col < cols_; ++col) {
      TXTerrainCliffCell& cell = Cliff(row, col);
      cell.Levels.fill(v);
      cell.CliffSet = v;
      cell.Variant = 0;
      cell.WaterType = -1;
      cell.WaterLevel = -1;
      cell.Changed = 0;
      FireCellChanged(row, col);
    }
  MarkAllBlocksStale();
}

// Sets the marks without sending notices; whoever rebuilds proxies has to look at Changed.
void TXTerrainData::MarkAllChanged() {
  for (TXTerrainCliffCell& cell : grid_.CliffCells) cell.Changed = 1;
}

void TXTerrainData::FillHeights(float h) {
  for (int32_t row = 0; row <= rows_; ++row)
    for (int32_t col = 0; col <= cols_; ++col) SetVertexHeight(row, col, h);
  MarkAllBlocksStale();
}

// ---------------------------------------------------------------------------
// Height blocks

float TXTerrainData::GroundHeight(int32_t row, int32_t col) const {
  // Vertex column col stands at quarter 0 of cell column cols_ - col: with 8 columns, vertex
  // column 3 reads cell column 5. Vertices of column 0 and of row rows_ have no such cell and take
  // level 0.
  const int32_t cellCol = cols_ - col;
  const int32_t level = IsCellInside(row, cellCol) ? Cliff(row, cellCol).Levels[0] : 0;
  return GetVertexHeight(row, col) + float(level);
}

void TXTerrainData::MarkVertexStale(int32_t row, int32_t col) { MarkVertexRunStale(row, col, col); }

void TXTerrainData::MarkVertexRunStale(int32_t row, int32_t first, int32_t last) {
  minMaxValid_ = false;
  // The blocks of the run's first and last vertex and all between; a vertex
  // on a block edge belongs to the blocks on both sides of it.
  const int32_t lastBlockRow = rows_ / BlockSize, lastBlockCol = cols_ / BlockSize;
  const int32_t bRow = row / BlockSize;
  // Taking 8 as an example BlockSize, the run 16..20 starts on an edge and gives blocks 1..2,
  // while 17..20 gives just block 2. The right end needs no such step, as last / BlockSize is
  // already the block after the edge. The max keeps column 0 from reaching block -1.
  const int32_t bc0 = std::max(first / BlockSize - (first % BlockSize == 0 ? 1 : 0), 0);
  const int32_t bc1 = std::min(last / BlockSize, lastBlockCol);
  // The same edge rule for rows: a row on a block edge also marks the block row above, and for row
  // 0 the resulting -1 is skipped.
  for (int32_t br = bRow - (row % BlockSize == 0 ? 1 : 0); br <= bRow; ++br)
    if (br >= 0 && br <= lastBlockRow)
      for (int32_t bc = bc0; bc <= bc1; ++bc) blocks_[size_t(br) * size_t(blockCols_) + size_t(bc)].Valid = false;
}

void TXTerrainData::MarkAllBlocksStale() {
  for (THeightBlock& block : blocks_) block.Valid = false;
  minMaxValid_ = false;
}

// Recomputes a stale block on demand, so edits only need to clear Valid. The const call may write
// to the cache, so concurrent readers need a lock of their own.
const TXTerrainData::THeightBlock& TXTerrainData::Block(int32_t bRow, int32_t bCol) const {
  THeightBlock& block = blocks_[size_t(bRow) * size_t(blockCols_) + size_t(bCol)];
  if (!block.Valid) {
    block.Min = FLT_MAX;
    block.Max = -FLT_MAX;
    // Both edges are included, so neighbouring blocks share their edge vertices;
    // MarkVertexRunStale depends on this. Blocks at the far side are cut off at the last vertex
    // row and column but still contain at least one vertex.
    const int32_t lastRow = std::min(bRow * BlockSize + BlockSize, rows_);
    const int32_t lastCol = std::min(bCol * BlockSize + BlockSize, cols_);
    for (int32_t row = bRow * BlockSize; row <= lastRow; ++row)
      for (int32_t col = bCol * BlockSize; col <= lastCol; ++col) {
        const float g = GroundHeight(row, col);
        block.Min = std::min(block.Min, g);
        block.Max = std::max(block.Max, g);
      }
    block.Valid = true;
  }
  return block;
}

float TXTerrainData::GetBlockMinHeight(int32_t bRow, int32_t bCol) const {
  // Block does not check its indices, so they are tested here; outside the grid the height is 0.
  if (bRow < 0 || bRow > rows_ / BlockSize || bCol < 0 || bCol > cols_ / BlockSize) return 0;
  return Block(bRow, bCol).Min;
}

float TXTerrainData::GetBlockMaxHeight(int32_t bRow, int32_t bCol) const {
  if (bRow < 0 || bRow > rows_ / BlockSize || bCol < 0 || bCol > cols_ / BlockSize) return 0;
  return Block(bRow, bCol).Max;
}

// Gathers the minimum and the maximum in one pass over the blocks, of which only the stale ones
// look at their vertices again. Even a 0 x 0 grid has one block with one vertex, so the starting
// values do not survive.
float TXTerrainData::GetMinHeight() const {
  if (!minMaxValid_) {
    minHeight_ = FLT_MAX;
    maxHeight_ = -FLT_MAX;
    for (int32_t bRow = 0; bRow <= rows_ / BlockSize; ++bRow)
      for (int32_t bCol = 0; bCol <= cols_ / BlockSize; ++bCol) {
        const THeightBlock& block = Block(bRow, bCol);
        minHeight_ = std::min(minHeight_, block.Min);
        maxHeight_ = std::max(maxHeight_, block.Max);
      }
    minMaxValid_ = true;
  }
  return minHeight_;
}

float TXTerrainData::GetMaxHeight() const {
  // Called for its side effect: it brings maxHeight_ up to date along with the minimum.
  GetMinHeight();
  return maxHeight_;
}

// ---------------------------------------------------------------------------
// Levels and ramps

int32_t TXTerrainData::GetQuarterMinLevel(int32_t r, int32_t c) const {
  int32_t firstRow, lastRow, firstCol, lastCol;
  QuarterSpan(r, 0, firstRow, lastRow);
  QuarterSpan(c, 0, firstCol, lastCol);
  // The highest int8_t value, and the result when no quarter of the span is inside the grid. Each
  // quarter contributes the minimum of its whole cell, not just its own level.
  int32_t low = 127;
  for (int32_t qr = firstRow; qr <= lastRow; ++qr)
    for (int32_t qc = firstCol; qc <= lastCol; ++qc)
      if (IsQuarterInside(qr, qc)) low = std::min(low, Cliff(qr / 2, qc / 2).MinLevel());
  return low;
}

// set is written only when a cell of the span has a cliff proxy with a master object; otherwise
// the caller's value stays. The first such cell in row order decides.
void TXTerrainData::GetCliffSetAround(int32_t r, int32_t c, int32_t& set) const {
  if (!IsQuarterInside(r, c)) return;
  int32_t firstRow, lastRow, firstCol, lastCol;
  QuarterSpan(r, 0, firstRow, lastRow);
  QuarterSpan(c, 0, firstCol, lastCol);
  for (int32_t qr = firstRow; qr <= lastRow; ++qr)
    for (int32_t qc = firstCol; qc <= lastCol; ++qc) {
      if (!IsQuarterInside(qr, qc)) continue;
      const TXCliffProxy* proxy = GetCliffProxy(qr / 2, qc / 2);
      if (proxy && proxy->MasterObject()) {
        set = GetCliffSetIndex(qr / 2, qc / 2);
        return;
      }
    }
}

int32_t TXTerrainData::GetCliffSetIndex(int32_t row, int32_t col) const {
  if (!IsCellInside(row, col)) return -1;
  // The cell's own set wins. Without one, the first neighbour in row order that has a set lends
  // its own, and -1 means none of the 3 x 3 cells has any.
  if (Cliff(row, col).CliffSet >= 0) return Cliff(row, col).CliffSet;
  for (int32_t r = row - 1; r <= row + 1; ++r)
    for (int32_t c = col - 1; c <= col + 1; ++c)
      if (IsCellInside(r, c) && Cliff(r, c).CliffSet >= 0) return Cliff(r, c).CliffSet;
  return -1;
}

// Finds the second cell of a two-cell ramp, looking only toward the next column or the next row.
// first and second are written only on success.
bool TXTerrainData::FindRampPartner(int32_t row, int32_t col, TXTerrainCellIndex& first,
                                    TXTerrainCellIndex& second) const {
  if (!IsCellInside(row, col)) return false;
  const TXTerrainCliffCell& cell = Cliff(row, col);
  if (cell.CountRamps(1) < 2) return false;
  auto marked = [&](int32_t d, int32_t c) { return cell.Ramps[size_t(d * 2 + c)] == 1; };
  // The reference mark: the first of quarter row 1 when that row has one,
  // else the first of quarter row 0.
  int32_t d = marked(1, 0) || marked(1, 1) ? 1 : 0;
  // If column 0 is unmarked, column 1 must be marked: d = 1 was chosen because that row has a
  // mark, and d = 0 means both marks lie in row 0.
  int32_t c = marked(d, 0) ? 0 : 1;
  // A mark diagonal to the reference rules the cell out. This rejects a diagonal pair such as
  // quarters 1 and 2, and a cell with all four marked.
  if (marked(1 - d, 1 - c)) return false;
  // Marks side by side in a quarter row, such as {0, 0, 1, 1}, lead to the next column; marks one
  // above the other, such as {1, 0, 1, 0}, lead to the next row.
  const TXTerrainCellIndex partner =
      marked(d, 1 - c) ? TXTerrainCellIndex{row, col + 1} : TXTerrainCellIndex{row + 1, col};
  if (!IsCellInside(partner.Row, partner.Col)) return false;
  const TXTerrainCliffCell& other = Cliff(partner.Row, partner.Col);
  const int32_t marks = cell.CountRamps(1), otherMarks = other.CountRamps(1);
  if (marks != otherMarks) {
    const TXTerrainCliffCell& fewer = marks < otherMarks ? cell : other;
    const TXTerrainCliffCell& more = marks < otherMarks ? other : cell;
    // With unequal counts, each mark of the cell with fewer must also be present in the other: {0,
    // 0, 1, 0} fits {0, 0, 1, 1}, {0, 1, 0, 0} does not. A partner without marks passes.
    for (size_t q = 0; q < 4; ++q)
      if (fewer.Ramps[q] != 0 && fewer.Ramps[q] != more.Ramps[q]) return false;
  }
  first = {row, col};
  second = partner;
  return true;
}

// ---------------------------------------------------------------------------
// Stream form

namespace {

constexpr int32_t CellBytes = TerrainCellBytes + TerrainCliffCellBytes;

// Both cells are byte fields in their stream order, so a cell's stream bytes
// are its bytes in memory (what ReadTerrainCell and ReadTerrainCliffCell
// give, without their copy through the stack).
static_assert(std::is_standard_layout_v<TXTerrainCell> && std::is_trivially_copyable_v<TXTerrainCell> &&
              sizeof(TXTerrainCell) == TerrainCellBytes && offsetof(TXTerrainCell, Variant) == 4);
// LoadFromStream copies stream bytes straight into the cells, so moving or widening a field must
// stop the build here rather than silently change what is read.
static_assert(std::is_standard_layout_v<TXTerrainCliffCell> && std::is_trivially_copyable_v<TXTerrainCliffCell> &&
              sizeof(TXTerrainCliffCell) == TerrainCliffCellBytes && offsetof(TXTerrainCliffCell, Ramps) == 4 &&
              offsetof(TXTerrainCliffCell, CliffSet) == 8 && offsetof(TXTerrainCliffCell, Variant) == 9 &&
              offsetof(TXTerrainCliffCell, WaterType) == 10 && offsetof(TXTerrainCliffCell, WaterLevel) == 11 &&
              offsetof(TXTerrainCliffCell, Changed) == 12);
// Bytes moved per read or write: large enough that an unbuffered file stream
// makes few calls, small enough to stay in the cache.
constexpr size_t ChunkBytes = size_t(1) << 16;

// Calls fn(first, count) over 0..total in pieces of at most `per` items.
template <class Fn>
void InChunks(size_t total, size_t per, Fn&& fn) {
  // The last piece may be shorter: 10 items by 4 give (0, 4), (4, 4) and (8, 2). A total of 0
  // makes no call.
  for (size_t first = 0; first < total; first += per) fn(first, std::min(per, total - first));
}

}  // namespace

// Header, heights and cells: a 2 x 3 grid takes 8 + 4 x 12 + 18 x 6 = 164 bytes. The products are
// formed in 64 bits.
int64_t TXTerrainData::StreamBytes(int32_t rows, int32_t cols) {
  return 8 + 4 * (int64_t(rows) + 1) * (int64_t(cols) + 1) + int64_t(CellBytes) * rows * cols;
}

// The heights and the cells lie in memory in stream order, so both go out as
// flat runs, encoded byte by byte: the byte order is fixed whatever the host.
void TXTerrainData::SaveToStream(TStream& stream) {
  // Clears the marks in the live cells, not in a copy, and sends no notice, so a caller that still
  // needs them must use them before saving.
  for (TXTerrainCliffCell& cell : grid_.CliffCells) cell.Changed = 0;
  std::vector<uint8_t> buffer(ChunkBytes);
  StoreLE32(&buffer[0], uint32_t(rows_));
  StoreLE32(&buffer[4], uint32_t(cols_));
  stream.WriteBuffer(buffer.data(), 8);
  InChunks(grid_.Heights.size(), ChunkBytes / 4, [&](size_t first, size_t count) {
    for (size_t i = 0; i < count; ++i) StoreLE32(&buffer[i * 4], std::bit_cast<uint32_t>(grid_.Heights[first + i]));
    stream.WriteBuffer(buffer.data(), int64_t(count) * 4);
  });
  // Pieces hold whole cells: 65536 / 18 gives 3640 cells or 65520 bytes, so no cell is split
  // between two writes.
  InChunks(grid_.TileCells.size(), ChunkBytes / CellBytes, [&](size_t first, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      WriteTerrainCell(grid_.TileCells[first + i], &buffer[i * CellBytes]);
      WriteTerrainCliffCell(grid_.CliffCells[first + i], &buffer[i * CellBytes + TerrainCellBytes]);
    }
    stream.WriteBuffer(buffer.data(), int64_t(count) * CellBytes);
  });
}

namespace {

// Reads the size and checks it against the bounds and the bytes left.
void ReadGridHeader(TStream& stream, uint8_t* head, int32_t& rows, int32_t& cols) {
  stream.ReadBuffer(head, 8);
  rows = int32_t(LoadLE32(&head[0]));
  cols = int32_t(LoadLE32(&head[4]));
  constexpr int32_t kMax = TXTerrainData::MaxSize;
  if (rows < 0 || rows > kMax || cols < 0 || cols > kMax)
    throw EReadError("Terrain data: grid size " + std::to_string(rows) + " x " + std::to_string(cols) +
                     " is outside 0.." + std::to_string(kMax));
  // Checked before the caller sizes any array, so a damaged header or a cut-off stream ends in
  // EReadError and not in a large allocation. The 8 header bytes are already read and so left out.
  const int64_t needed = TXTerrainData::StreamBytes(rows, cols) - 8, left = stream.Remaining();
  if (left < needed)
    throw EReadError("Terrain data: a " + std::to_string(rows) + " x " + std::to_string(cols) + " grid needs " +
                     std::to_string(needed) + " bytes, the stream has " + std::to_string(left));
}

}  // namespace

// Moves the stream past a stored grid without touching this one. The header passes the same checks
// as in LoadFromStream.
void TXTerrainData::SkipStream(TStream& stream) {
  uint8_t head[8];
  int32_t rows = 0, cols = 0;
  ReadGridHeader(stream, head, rows, cols);
  stream.Seek(StreamBytes(rows, cols) - 8, TSeekOrigin::soCurrent);
}

void TXTerrainData::LoadFromStream(TStream& stream) {
  std::vector<uint8_t> buffer(ChunkBytes);
  int32_t rows = 0, cols = 0;
  ReadGridHeader(stream, buffer.data(), rows, cols);

  // Read aside, into the room of the grid before: a stream that fails
  // half-way leaves the grid as it was.
  TGrid& grid = spare_;
  grid.Rows = rows;
  grid.Cols = cols;
  const size_t vertices = (size_t(rows) + 1) * (size_t(cols) + 1), cells = size_t(rows) * size_t(cols);
  // resize leaves old values from an earlier load in place; that does no harm, since every element
  // is overwritten below before the swap.
  grid.Heights.resize(vertices);
  grid.TileCells.resize(cells);
  grid.CliffCells.resize(cells);
  // The heights are little-endian floats: on a little-endian host they are
  // read straight into place.
  InChunks(vertices, ChunkBytes / 4, [&](size_t first, size_t count) {
    if constexpr (std::endian::native == std::endian::little) {
      stream.ReadBuffer(&grid.Heights[first], int64_t(count) * 4);
    } else {
      stream.ReadBuffer(buffer.data(), int64_t(count) * 4);
      for (size_t i = 0; i < count; ++i) grid.Heights[first + i] = std::bit_cast<float>(LoadLE32(&buffer[i * 4]));
    }
  });
  InChunks(cells, ChunkBytes / CellBytes, [&](size_t first, size_t count) {
    stream.ReadBuffer(buffer.data(), int64_t(count) * CellBytes);
    TXTerrainCell* tiles = &grid.TileCells[first];
    TXTerrainCliffCell* cliffs = &grid.CliffCells[first];
    for (size_t i = 0; i < count; ++i) {
      // Each 18-byte record holds the tile cell in bytes 0..4 and the cliff cell in bytes 5..17.
      const uint8_t* in = &buffer[i * CellBytes];
      std::memcpy(&tiles[i], in, TerrainCellBytes);
      std::memcpy(&cliffs[i], in + TerrainCellBytes, TerrainCliffCellBytes);
      cliffs[i].Changed = 1;  // every proxy gets rebuilt
    }
  });

  // All reads are done by now, so a failing stream never gets this far. The handler still sees the
  // old grid and its proxies.
  if (OnBeforeReset) OnBeforeReset(this);
  // The old arrays become the spare, and the next load reuses their room. GridTaken has to follow
  // at once, as the sizes and blocks still describe the old grid.
  std::swap(grid_, spare_);
  GridTaken();
}

// ---------------------------------------------------------------------------
// Vertex brushes

namespace {

// The terrain data as the shared brushes see it.
struct TDataGrid {
  TXTerrainData& data;
  int32_t Rows() const { return data.Rows(); }
  int32_t Cols() const { return data.Cols(); }
  float GetVertexHeight(int32_t row, int32_t col) const { return data.GetVertexHeight(row, col); }
  // Goes through the public setter, so each vertex a brush moves marks its height blocks stale and
  // sends its notice.
  void SetVertexHeight(int32_t row, int32_t col, float h) { data.SetVertexHeight(row, col, h); }
};

}  // namespace

float TXTerrainData::SmoothingSample(int32_t row, int32_t col) const {
  float sample = GroundHeight(row, col);
  const int32_t cellCol = cols_ - col;
  // Leaves out the vertices on the grid's border: column 0 maps to a cell outside, and column
  // cols_ would map to cell column 0, which has no cells before it.
  if (row < rows_ && col < cols_ && IsCellInside(row, cellCol)) {
    const TXTerrainCliffCell& cell = Cliff(row, cellCol);
    // Quarter (2 row, 2 cellCol) is the cell's quarter 0, which touches the vertex. Being even
    // both ways, its span reaches back into the row and the column before.
    const int32_t low = GetQuarterMinLevel(2 * row, 2 * cellCol);
    if (cell.Ramps[0] == 1 && cell.Levels[0] == low) {
      // At the foot of a ramp the ground leans half a level toward the top.
      const TXTerrainCellIndex around[4] = {
          {row, cellCol}, {row - 1, cellCol}, {row, cellCol - 1}, {row - 1, cellCol - 1}};
      // The four cells that meet at the vertex. One whose top is exactly one level above low is
      // enough, and the half is added once: height 2.0 on level 1 beside a cell reaching level 2
      // gives 3.5.
      for (const TXTerrainCellIndex& at : around)
        if (IsCellInside(at.Row, at.Col) && Cliff(at.Row, at.Col).MaxLevel() == low + 1) {
          sample += 0.5f;
          break;
        }
    }
  }
  return sample;
}

void TXTerrainData::ChangeHeights(int32_t x, int32_t z, float amount, uint8_t radius, bool wholeSquare) {
  TDataGrid grid{*this};
  heightbrush::ChangeHeights(grid, x, z, amount, radius, wholeSquare);
  // Comes after the brush, so that the clamping works from the new heights. The other brushes
  // below keep the same order.
  ClampWaterCornersAround(x, z, radius);
}

void TXTerrainData::RaiseHeights(int32_t x, int32_t z, float amount, uint8_t radius, bool wholeSquare) {
  ChangeHeights(x, z, amount, radius, wholeSquare);
}

void TXTerrainData::LowerHeights(int32_t x, int32_t z, float amount, uint8_t radius, bool wholeSquare) {
  ChangeHeights(x, z, -amount, radius, wholeSquare);
}

void TXTerrainData::PlateauHeights(int32_t x, int32_t z, bool apply, uint8_t radius, bool round) {
  TDataGrid grid{*this};
  heightbrush::PlateauHeights(grid, x, z, apply, radius, round);
  // The water corners are clamped only when the plateau is applied.
  if (apply) ClampWaterCornersAround(x, z, radius);
}

void TXTerrainData::SmoothHeights(int32_t x, int32_t z, uint8_t radius, bool round) {
  TDataGrid grid{*this};
  // The brush is given SmoothingSample, so it works from ground heights with cliff levels and ramp
  // lean included, not from the bare vertex heights.
  heightbrush::SmoothHeights(grid, x, z, radius, round,
                             [this](int32_t row, int32_t col) { return SmoothingSample(row, col); });
  ClampWaterCornersAround(x, z, radius);
}

void TXTerrainData::RandomHeights(int32_t x, int32_t z, float amount, uint8_t radius, bool round) {
  TDataGrid grid{*this};
  heightbrush::RandomHeights(grid, x, z, amount, radius, round,
                             [this](int32_t row, int32_t col) { return SmoothingSample(row, col); });
  ClampWaterCornersAround(x, z, radius);
}

// ---------------------------------------------------------------------------
// Overlay heights

float OverlayGroundHeight(const TXTerrainData& data, int32_t width, int32_t height, float x, float z) {
  // floor, not a cast, so that negative positions round down: x = -0.3 belongs to the cell that
  // starts at -1.
  const float fx = std::floor(x), fz = std::floor(z);
  // Vertex columns run against z. With width and height 8, the point (1.25, -0.5) gives fx = 1, fz
  // = -1, hence i = 5 and j = 4 + 1 - 1 = 4.
  const int32_t i = int32_t(fx) + width / 2, j = height / 2 - int32_t(fz) - 1;
  // The triangle of the cell under the point, as the height field draws it
  // (vertex (i, j) stands at world (fx, fz + 1)).
  const TVec3f a{fx, data.GetVertexHeight(i, j), fz + 1};
  // a and b are the ends of the diagonal that both triangles share. The fractions of x and z add
  // up to 1 on it, so their sum picks the third corner: 0.25 + 0.5 stays below 1 and takes the
  // corner (fx, fz).
  const TVec3f b{fx + 1, data.GetVertexHeight(i + 1, j + 1), fz};
  const TVec3f c = (x - fx) + (z - fz) > 1 ? TVec3f{fx + 1, data.GetVertexHeight(i + 1, j), fz + 1}
                                           : TVec3f{fx, data.GetVertexHeight(i, j + 1), fz};
  const TVector4f plane = PlaneFromPoints(a, b, c);
  // Solves the plane equation for y at the point; the test avoids a division by zero and falls
  // back on the height of a.
  float result = plane.y != 0 ? -(plane.x * x + plane.z * z + plane.w) / plane.y : a.y;
  // The cliff level of the cell's quarter under the point.
  const float u = x + float(width / 2), v = z + float(height / 2);
  // Cell columns run with z, unlike the vertex columns above. The point (1.25, -0.5) in an 8 x 8
  // grid has u = 5.25 and v = 3.5, so it lies in cell (5, 3).
  const int32_t row = int32_t(std::trunc(u)), col = int32_t(std::trunc(v));
  // A fraction of exactly 0.5 counts to the lower quarter, so u = 5.25 and v = 3.5 give quarter 0.
  const int32_t qa = u - std::trunc(u) > 0.5f ? 1 : 0, qb = v - std::trunc(v) > 0.5f ? 1 : 0;
  // Outside the grid GetCliffCell returns an empty cell, whose levels add 0.
  result += float(data.GetCliffCell(row, col).Levels[size_t(2 * qa + qb)]);
  return result;
}

}  // namespace engine
