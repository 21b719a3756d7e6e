/*
 * Tests the full terrain grid through its public calls: the bytes of its stream, reads and writes
 * at and past the edges, the cached height extremes, the proxy slots and the lookups over cliff
 * cells. Most tests build a small grid, act on it and compare bytes, a snapshot or single values.
 * Two conventions run through the expectations: R x C cells have (R + 1) x (C + 1) vertices, and
 * vertex columns run opposite to cell columns. Event logs are attached after the setup, so they
 * hold just what the tested calls report.
 */
#include "terrain/grid/terraindata.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cstring>

#include "../../support/temp_folder.h"
#include "base/exception.h"
#include "base/files/fileio.h"
#include "terrain/grid/cliffblocks.h"
#include "terrain/water/water.h"
#include "terrain_fixture.h"
#include "tests/support/test_paths.h"

using namespace engine;
using namespace engine::test;

namespace {

// Copies the bytes because an offset into the string need not be aligned for an int32_t. Nothing
// checks the range: at + 4 must not exceed the size, so callers settle the size first.
int32_t Int32At(const std::string& bytes, size_t at) {
  int32_t v;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}

float FloatAt(const std::string& bytes, size_t at) { return std::bit_cast<float>(uint32_t(Int32At(bytes, at))); }

// The ground as the grid defines it, vertex by vertex.
void ScanGround(const TXTerrainData& data, float& low, float& high) {
  // The starting values are the ends of the finite range, so the first vertex replaces both. Even
  // a 0 x 0 grid has one vertex.
  low = FLT_MAX;
  high = -FLT_MAX;
  for (int32_t row = 0; row <= data.Rows(); ++row)
    for (int32_t col = 0; col <= data.Cols(); ++col) {
      // With 13 columns, vertex column 11 takes its level from cell column 2. For column 0 and for
      // the last row that cell lies outside and reads as a default cell, so no bounds test is
      // needed.
      const float g = data.GetVertexHeight(row, col) + float(data.GetCliffCell(row, data.Cols() - col).Levels[0]);
      low = std::min(low, g);
      high = std::max(high, g);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Stream form

TEST(TerrainDataStream, LayoutSizeAndRoundTrip) {
  struct Case {
    int32_t rows, cols;
  };
  // 0 x 0 still saves one height, 12 bytes in all; 3 x 5 saves 8 + 4 * 24 + 18 * 15 = 374. Unequal
  // sides would expose swapped rows and columns.
  for (const Case& tc : {Case{0, 0}, Case{1, 1}, Case{3, 5}, Case{17, 9}}) {
    SCOPED_TRACE(testing::Message() << tc.rows << " x " << tc.cols);
    TXTerrainData data;
    FillVaried(data, tc.rows, tc.cols);
    const std::string bytes = SaveBytes(data);
    // Must stop the test on failure: the reads below index straight into the bytes and would run
    // past the end of a shorter string.
    ASSERT_EQ(int64_t(bytes.size()), 8 + 4 * int64_t(tc.rows + 1) * (tc.cols + 1) + 18 * int64_t(tc.rows) * tc.cols);
    EXPECT_EQ(TXTerrainData::StreamBytes(tc.rows, tc.cols), int64_t(bytes.size()));
    EXPECT_EQ(Int32At(bytes, 0), tc.rows);
    EXPECT_EQ(Int32At(bytes, 4), tc.cols);
    // Heights row by row, then per cell 5 tile bytes and 13 cliff bytes.
    for (int32_t row = 0; row <= tc.rows; ++row)
      for (int32_t col = 0; col <= tc.cols; ++col)
        ASSERT_EQ(FloatAt(bytes, 8 + 4 * size_t(row * (tc.cols + 1) + col)), data.GetVertexHeight(row, col));
    const size_t cellsAt = 8 + 4 * size_t(tc.rows + 1) * size_t(tc.cols + 1);
    for (int32_t row = 0; row < tc.rows; ++row)
      for (int32_t col = 0; col < tc.cols; ++col) {
        // Cells follow each other row by row without padding. In the 3 x 5 grid the cells start at
        // byte 104, and cell (1, 2) has index 7, so it starts at 104 + 126 = 230.
        const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes.data()) + cellsAt + 18 * size_t(row * tc.cols + col);
        const TXTerrainCell tile = data.GetTileCell(row, col);
        const TXTerrainCliffCell cliff = data.GetCliffCell(row, col);
        EXPECT_EQ(p[0], tile.Types[0]);
        EXPECT_EQ(p[3], tile.Types[3]);
        EXPECT_EQ(p[4], tile.Variant);
        // Levels are signed but p is unsigned: a level of -1 is stored as 255 and needs the cast
        // to compare equal. The cliff set and the two water fields are read the same way.
        EXPECT_EQ(int8_t(p[5]), cliff.Levels[0]);
        EXPECT_EQ(p[9], cliff.Ramps[0]);
        EXPECT_EQ(int8_t(p[13]), cliff.CliffSet);
        EXPECT_EQ(int8_t(p[15]), cliff.WaterType);
        EXPECT_EQ(int8_t(p[16]), cliff.WaterLevel);
        // The Changed byte is stored as 0 and cleared in memory too.
        EXPECT_EQ(p[17], 0);
        EXPECT_EQ(cliff.Changed, 0);
      }

    TXTerrainData loaded;
    LoadBytes(loaded, bytes);
    EXPECT_EQ(loaded.Rows(), tc.rows);
    EXPECT_EQ(loaded.Cols(), tc.cols);
    // A load marks every cell as changed although the stream holds 0 in that byte, so the flag
    // describes the grid in memory and does not travel with the data.
    for (int32_t row = 0; row < tc.rows; ++row)
      for (int32_t col = 0; col < tc.cols; ++col) ASSERT_EQ(loaded.GetCliffCell(row, col).Changed, 1);
    // The marks just set do not disturb this comparison, because saving writes them as 0.
    EXPECT_EQ(SaveBytes(loaded), bytes);
  }
}

TEST(TerrainDataStream, LoadReplacesGridProxiesAndCachedHeights) {
  TXTerrainData source;
  source.SetSize(12, 10);
  source.FillHeights(3);
  // Vertex (12, 0) lies in block (1, 0), which starts at vertex row 8, so that block's maximum
  // differs from the 3 found elsewhere.
  source.SetVertexHeight(12, 0, 9);
  const std::string bytes = SaveBytes(source);

  TXCliffProxy cliff;
  TXWaterProxy water;
  TXTerrainData data;
  // Larger than the loaded 12 x 10 grid and filled with other heights, so anything left over would
  // show.
  data.SetSize(20, 20);
  data.FillHeights(-5);
  data.SetCliffProxy(1, 1, &cliff);
  data.SetWaterProxy(2, 2, &water);
  // Asking for the extremes fills the cache. Without these two reads the checks after the load
  // could not tell whether it drops cached values.
  EXPECT_EQ(data.GetMinHeight(), -5);  // cached now
  EXPECT_EQ(data.GetBlockMinHeight(0, 0), -5);
  EventLog log;
  log.Attach(data);
  LoadBytes(data, bytes);
  EXPECT_EQ(log.resets, 1);
  EXPECT_EQ(data.GetCliffProxy(1, 1), nullptr);
  EXPECT_EQ(data.GetWaterProxy(2, 2), nullptr);
  // The link has two ends: the slot must be emptied and the proxy must forget the grid as well.
  EXPECT_EQ(cliff.Slot.Keeper, nullptr);
  EXPECT_EQ(water.Slot.Keeper, nullptr);
  EXPECT_EQ(data.GetMinHeight(), 3);
  EXPECT_EQ(data.GetMaxHeight(), 9);
  EXPECT_EQ(data.GetBlockMinHeight(0, 0), 3);
  EXPECT_EQ(data.GetBlockMaxHeight(1, 0), 9);
}

TEST(TerrainDataStream, BadStreamsRaiseAndKeepTheGrid) {
  TXTerrainData good;
  FillVaried(good, 4, 3);
  const std::string valid = SaveBytes(good);
  auto header = [](int32_t rows, int32_t cols) {
    std::string h(8, '\0');
    std::memcpy(h.data(), &rows, 4);
    std::memcpy(h.data() + 4, &cols, 4);
    return h;
  };
  struct Case {
    const char* name;
    std::string bytes;
  };
  // The two negative headers keep the body of the valid 4 x 3 stream, so only the sign is wrong.
  // That stream has 8 + 80 + 216 = 304 bytes, so "one byte short" offers 303. A 4096 x 4096 grid
  // would need about 369 million bytes, so the shortage has to be noticed before the grid is given
  // up.
  const Case cases[] = {
      {"empty stream", ""},
      {"half a header", valid.substr(0, 6)},
      {"negative rows", header(-1, 3) + valid.substr(8)},
      {"negative cols", header(4, -3) + valid.substr(8)},
      {"rows above the bound", header(4097, 1) + std::string(100000, '\0')},
      {"huge grid, short stream", header(4096, 4096) + valid.substr(8)},
      {"one byte short", valid.substr(0, valid.size() - 1)},
      {"header only", valid.substr(0, 8)},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    TXCliffProxy cliff;
    TXTerrainData data;
    // The size differs from the stream's 4 x 3 and the proxy sits in the last cell, so a resize
    // before the failure would be seen.
    FillVaried(data, 6, 7);
    data.SetCliffProxy(5, 6, &cliff);
    const std::string before = SaveBytes(data);
    EventLog log;
    log.Attach(data);
    EXPECT_THROW(LoadBytes(data, tc.bytes), EReadError);
    EXPECT_EQ(log.resets, 0);
    EXPECT_EQ(log.reports, 0);
    EXPECT_EQ(data.GetCliffProxy(5, 6), &cliff);
    EXPECT_EQ(SaveBytes(data), before);
  }
}

TEST(TerrainDataStream, SampleTerrainLoadsAndSavesBack) {
  const std::string path = std::string(ENGINE_SOURCE_DIR) + "/samples/data/terrain/sample.terrain";
  const std::string bytes = ReadWholeFile(path);
  TXTerrainData data;
  LoadBytes(data, bytes);
  ASSERT_EQ(data.Rows(), 64);
  ASSERT_EQ(data.Cols(), 64);
  int water = 0, ramps = 0, cliffs = 0;
  for (int32_t row = 0; row < 64; ++row)
    for (int32_t col = 0; col < 64; ++col) {
      const TXTerrainCliffCell cell = data.GetCliffCell(row, col);
      EXPECT_TRUE(cell.IsSpreadSmall()) << row << ", " << col;
      water += cell.HasWater();
      cliffs += !cell.IsFlat();
      TXTerrainCellIndex first, second;
      // The returned bool counts as 0 or 1, so this is the number of cells that have a partner;
      // the two indices are not used.
      ramps += data.FindRampPartner(row, col, first, second);
    }
  EXPECT_GT(water, 10);
  EXPECT_GT(cliffs, 20);
  EXPECT_GE(ramps, 1);
  EXPECT_LT(data.GetMinHeight(), 0);  // the pond floor
  EXPECT_GE(data.GetMaxHeight(), 2);  // the upper step
  // This holds only while the Changed bytes in the sample file are 0, since saving writes them so.
  EXPECT_EQ(SaveBytes(data), bytes);
}

// ---------------------------------------------------------------------------
// Accessors

TEST(TerrainDataGrid, AccessorsOutsideTheGrid) {
  TXTerrainData data;
  FillVaried(data, 6, 4);
  const Snapshot before(data);
  EventLog log;
  log.Attach(data);
  const TXTerrainCell tile{{1, 2, 3, 4}, 5};
  TXTerrainCliffCell cliff;
  cliff.Levels = {1, 1, 1, 1};
  // Cells run 0..5 by 0..3 here. (6, 0) and (0, 4) are one past the last cell yet valid vertices,
  // which is why vertices get a list of their own below.
  const Cell outsideCells[] = {{6, 0}, {0, 4}, {-1, 0}, {0, -1}};
  TXCliffProxy proxy;
  for (const Cell& at : outsideCells) {
    data.SetTileCell(at.first, at.second, tile);
    data.SetCliffCell(at.first, at.second, cliff);
    data.SetCliffProxy(at.first, at.second, &proxy);
    EXPECT_EQ(proxy.Slot.Keeper, nullptr);
    EXPECT_EQ(data.GetTileCell(at.first, at.second), TXTerrainCell{});
    EXPECT_EQ(data.GetCliffCell(at.first, at.second), TXTerrainCliffCell{});
    // No water has to be -1 because 0 is a usable water type.
    EXPECT_EQ(data.GetCliffCell(at.first, at.second).WaterType, -1);
    EXPECT_EQ(data.GetCliffProxy(at.first, at.second), nullptr);
  }
  const Cell outsideVertices[] = {{7, 0}, {0, 5}, {-1, 2}};
  for (const Cell& at : outsideVertices) {
    data.SetVertexHeight(at.first, at.second, 42);
    EXPECT_EQ(data.GetVertexHeight(at.first, at.second), 0.0f);
  }
  EXPECT_EQ(log.reports, 0);
  EXPECT_EQ(Snapshot(data), before);
  // The last vertex row and column exist.
  data.SetVertexHeight(6, 4, 42);
  EXPECT_EQ(data.GetVertexHeight(6, 4), 42);
  // A height change is logged under the vertex's own row and column, in the same set that holds
  // cell reports.
  EXPECT_EQ(log.changed, (std::set<Cell>{{6, 4}}));
  // Block indices outside read 0.
  EXPECT_EQ(data.GetBlockMaxHeight(1, 0), 0);
  EXPECT_EQ(data.GetBlockMaxHeight(-1, 0), 0);
}

// A slot never outlives its proxy: whoever frees the proxy, the slot that
// holds it is emptied; a slot that lets its proxy go (a new proxy, another
// slot, a cleared grid, the data's end) is no longer told.
TEST(TerrainDataGrid, ProxySlotsForgetProxiesFreedAnywhere) {
  TXTerrainData data;
  data.SetSize(4, 4);
  auto* cliff = new TXCliffProxy;
  auto* water = new TXWaterProxy;
  data.SetCliffProxy(1, 2, cliff);
  data.SetWaterProxy(1, 2, water);
  // Keeper leads from the proxy back to the grid, so that a freed proxy can have its slot emptied.
  // The grid does not own proxies; this test frees them itself.
  EXPECT_EQ(cliff->Slot.Keeper, &data);
  delete cliff;
  EXPECT_EQ(data.GetCliffProxy(1, 2), nullptr);
  EXPECT_EQ(data.GetWaterProxy(1, 2), water);
  delete water;
  EXPECT_EQ(data.GetWaterProxy(1, 2), nullptr);

  // Replaced, then moved to another cell: only the slot holding it hears.
  auto* first = new TXCliffProxy;
  auto* second = new TXCliffProxy;
  data.SetCliffProxy(0, 0, first);
  // The slot lets go of first without freeing it, so first can be placed again below.
  data.SetCliffProxy(0, 0, second);
  data.SetCliffProxy(3, 3, first);
  // A proxy sits in one slot at a time: placing it at (2, 2) empties (3, 3).
  data.SetCliffProxy(2, 2, first);
  EXPECT_EQ(data.GetCliffProxy(3, 3), nullptr);
  // Although first once sat in (0, 0), freeing it must leave second there alone.
  delete first;
  EXPECT_EQ(data.GetCliffProxy(2, 2), nullptr);
  EXPECT_EQ(data.GetCliffProxy(0, 0), second);
  // Clearing breaks the links but frees nothing, so second still has to be deleted here.
  data.ClearProxies();
  EXPECT_EQ(second->Slot.Keeper, nullptr);
  delete second;

  // Proxies that outlive their data forget it.
  TXWaterProxy kept;
  {
    // This grid ends with the block while kept lives on; a link left behind would point at a
    // destroyed grid.
    TXTerrainData gone;
    gone.SetSize(2, 2);
    gone.SetWaterProxy(1, 1, &kept);
  }
  EXPECT_EQ(kept.Slot.Keeper, nullptr);
}

TEST(TerrainDataGrid, SetSizeFillsAndReports) {
  TXCliffProxy proxy;
  TXTerrainData data;
  FillVaried(data, 3, 3);
  data.SetCliffProxy(0, 0, &proxy);
  EventLog log;
  log.Attach(data);
  data.SetSize(2, 5);
  EXPECT_EQ(log.resets, 1);
  EXPECT_EQ(data.Rows(), 2);
  EXPECT_EQ(data.Cols(), 5);
  EXPECT_EQ(data.GetCliffProxy(0, 0), nullptr);
  EXPECT_EQ(proxy.Slot.Keeper, nullptr);
  for (int32_t row = 0; row < 2; ++row)
    for (int32_t col = 0; col < 5; ++col) {
      EXPECT_EQ(data.GetTileCell(row, col).Types, (std::array<uint8_t, 4>{}));
      const TXTerrainCliffCell cell = data.GetCliffCell(row, col);
      EXPECT_EQ(cell.Levels, (std::array<int8_t, 4>{}));
      EXPECT_EQ(cell.Ramps, (std::array<uint8_t, 4>{}));
      // A fresh cell has cliff set 0, which is a set; -1 stands for none.
      EXPECT_EQ(cell.CliffSet, 0);
      EXPECT_FALSE(cell.HasWater());
      EXPECT_EQ(cell.Changed, 0);
      EXPECT_TRUE(log.changed.count({row, col}));
    }
  EXPECT_EQ(data.GetMaxHeight(), 0);
  // Each side is bounded.
  data.SetSize(-4, 5000);
  EXPECT_EQ(data.Rows(), 0);
  EXPECT_EQ(data.Cols(), TXTerrainData::MaxSize);
}

TEST(TerrainDataGrid, ExtremesFollowTheGround) {
  // Sizes that are and are not multiples of the block edge; all ground
  // above 0, then all below, so blocks reaching past the grid would show.
  struct Case {
    int32_t rows, cols;
    float base;
  };
  // Heights add 0 to 0.9 to the base, and vertices outside read 0. With base -5 a stray outside
  // vertex would become the maximum, with base 5 the minimum. 19 x 13 needs 3 x 2 blocks of edge
  // 8, the last ones partly filled.
  for (const Case& tc : {Case{16, 16, 5}, Case{19, 13, 5}, Case{19, 13, -5}, Case{3, 30, 2}}) {
    SCOPED_TRACE(testing::Message() << tc.rows << " x " << tc.cols << " at " << tc.base);
    TXTerrainData data;
    data.SetSize(tc.rows, tc.cols);
    for (int32_t row = 0; row <= tc.rows; ++row)
      for (int32_t col = 0; col <= tc.cols; ++col)
        data.SetVertexHeight(row, col, tc.base + float((row * 13 + col * 7) % 10) * 0.1f);
    TXTerrainCliffCell cliff;
    cliff.Levels = {2, 0, 0, 0};
    data.SetCliffCell(1, 2, cliff);  // lifts vertex (1, Cols - 2) by 2
    cliff.Levels = {-3, 0, 0, 0};
    data.SetCliffCell(tc.rows - 1, tc.cols - 1, cliff);  // lowers vertex (Rows - 1, 1) by 3
    float low, high;
    ScanGround(data, low, high);
    EXPECT_EQ(data.GetMinHeight(), low);
    EXPECT_EQ(data.GetMaxHeight(), high);
    // One change after the cache is filled.
    data.SetVertexHeight(tc.rows, tc.cols, tc.base + 50);
    ScanGround(data, low, high);
    EXPECT_EQ(data.GetMaxHeight(), high);
    data.SetVertexHeight(tc.rows, tc.cols, tc.base - 50);
    // The corner vertex takes its level from cell (Rows, 0), which lies outside, so its ground is
    // exactly the height just set.
    EXPECT_EQ(data.GetMinHeight(), tc.base - 50);
  }
}

TEST(TerrainDataGrid, VertexOnABlockEdgeUpdatesEveryBlockHoldingIt) {
  TXTerrainData data;
  data.SetSize(24, 24);
  for (int32_t b = 0; b < 4; ++b) EXPECT_EQ(data.GetBlockMaxHeight(b / 2, b % 2), 0);  // all cached
  // Block b holds vertices 8b to 8b + 8, both ends included, so index 8 belongs to blocks 0 and 1
  // on each axis. Block column 2 starts at 16 and is not touched.
  data.SetVertexHeight(8, 8, 10);
  EXPECT_EQ(data.GetBlockMaxHeight(0, 0), 10);
  EXPECT_EQ(data.GetBlockMaxHeight(0, 1), 10);
  EXPECT_EQ(data.GetBlockMaxHeight(1, 0), 10);
  EXPECT_EQ(data.GetBlockMaxHeight(1, 1), 10);
  EXPECT_EQ(data.GetBlockMaxHeight(1, 2), 0);
  // A cliff level reaches the blocks of the vertex its quarter 0 touches:
  // cell (16, 24 - 16) lifts vertex (16, 16).
  for (int32_t b = 0; b < 9; ++b) data.GetBlockMinHeight(b / 3, b % 3);
  TXTerrainCliffCell cliff;
  cliff.Levels = {-7, 0, 0, 0};
  data.SetCliffCell(16, 8, cliff);
  EXPECT_EQ(data.GetBlockMinHeight(1, 1), -7);
  EXPECT_EQ(data.GetBlockMinHeight(1, 2), -7);
  EXPECT_EQ(data.GetBlockMinHeight(2, 1), -7);
  EXPECT_EQ(data.GetBlockMinHeight(2, 2), -7);
  EXPECT_EQ(data.GetBlockMinHeight(0, 0), 0);
}

TEST(TerrainDataGrid, CliffSetLookup) {
  TXTerrainData data;
  data.SetSize(6, 6);
  // SetSize leaves set 0 in the cells, which the lookup would return as their own; -1 makes it
  // search the neighbours.
  data.ResetCliffCells(-1);
  auto setSet = [&](int32_t row, int32_t col, int8_t set) {
    TXTerrainCliffCell cell = data.GetCliffCell(row, col);
    cell.CliffSet = set;
    data.SetCliffCell(row, col, cell);
  };
  setSet(2, 2, 5);
  setSet(3, 4, 9);
  setSet(4, 3, 7);
  struct Case {
    int32_t row, col, expected;
  };
  const Case cases[] = {
      {2, 2, 5},    // its own
      {3, 3, 5},    // neighbours (2, 2), (3, 4), (4, 3): rows outer, the first wins
      {4, 4, 9},    // (3, 4) comes before (4, 3)
      {5, 4, 7},    //
      {0, 5, -1},   // no set around
      {-1, 2, -1},  // outside
      {6, 3, -1},   // outside, beside (5, 2..4) whose neighbour (4, 3) has a set
  };
  for (const Case& tc : cases)
    EXPECT_EQ(data.GetCliffSetIndex(tc.row, tc.col), tc.expected) << tc.row << ", " << tc.col;
}

TEST(TerrainDataGrid, RampPartner) {
  using Ramps = std::array<uint8_t, 4>;  // quarters (0,0), (0,1), (1,0), (1,1)
  struct Case {
    const char* name;
    Ramps cell, right, below;
    int32_t row, col;
    bool found;
    TXTerrainCellIndex partner;
  };
  // Two marks in a quarter row look to the right, two in a quarter column look below. The cell
  // with fewer marks must find its nonzero bytes at the same places in the other: {0, 0, 1, 1}
  // fits {1, 0, 1, 1} but not {1, 1, 1, 0}, whose quarter 3 is empty. A 2 does not count as a mark
  // but still has to match.
  const Case cases[] = {
      {"marks along quarter row 1", {0, 0, 1, 1}, {0, 0, 1, 1}, {}, 2, 2, true, {2, 3}},
      {"marks along quarter row 0", {1, 1, 0, 0}, {1, 1, 0, 0}, {}, 2, 2, true, {2, 3}},
      {"marks down a quarter column", {1, 0, 1, 0}, {}, {1, 0, 1, 0}, 2, 2, true, {3, 2}},
      {"one mark", {0, 0, 1, 0}, {0, 0, 1, 1}, {0, 0, 1, 1}, 2, 2, false, {}},
      {"marked diagonal opposite", {0, 1, 1, 0}, {0, 1, 1, 0}, {0, 1, 1, 0}, 2, 2, false, {}},
      {"three marks, the diagonal among them", {1, 1, 1, 0}, {1, 1, 1, 0}, {1, 1, 1, 0}, 2, 2, false, {}},
      {"partner outside", {0, 0, 1, 1}, {}, {}, 2, 4, false, {}},
      {"partner below outside", {0, 1, 0, 1}, {}, {}, 4, 2, false, {}},
      {"fewer marks repeated by the other", {0, 0, 1, 1}, {1, 0, 1, 1}, {}, 2, 2, true, {2, 3}},
      {"fewer marks not repeated", {0, 0, 1, 1}, {1, 1, 1, 0}, {}, 2, 2, false, {}},
      {"a partner without marks repeats nothing", {0, 0, 1, 1}, {}, {}, 2, 2, true, {2, 3}},
      {"a byte other than 1 must match too", {0, 2, 1, 1}, {1, 0, 1, 1}, {}, 2, 2, false, {}},
      {"cell outside", {}, {}, {}, -1, 2, false, {}},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    TXTerrainData data;
    data.SetSize(5, 5);
    // Writes outside the grid are dropped, so the edge cases can use the same three calls.
    auto put = [&](int32_t row, int32_t col, const Ramps& ramps) {
      TXTerrainCliffCell cell;
      cell.Ramps = ramps;
      data.SetCliffCell(row, col, cell);
    };
    put(tc.row, tc.col, tc.cell);
    put(tc.row, tc.col + 1, tc.right);
    put(tc.row + 1, tc.col, tc.below);
    // No lookup can yield -9, so a hit has to write both results. After a miss they are not
    // checked.
    TXTerrainCellIndex first{-9, -9}, second{-9, -9};
    EXPECT_EQ(data.FindRampPartner(tc.row, tc.col, first, second), tc.found);
    if (tc.found) {
      EXPECT_EQ(first, (TXTerrainCellIndex{tc.row, tc.col}));
      EXPECT_EQ(second, tc.partner);
    }
  }
}

TEST(TerrainDataGrid, QuarterMinLevel) {
  TXTerrainData data;
  data.SetSize(4, 4);
  TXTerrainCliffCell cell;
  cell.Levels = {3, 4, 5, 6};
  for (int32_t row = 0; row < 4; ++row)
    for (int32_t col = 0; col < 4; ++col) data.SetCliffCell(row, col, cell);
  // Quarter (2, 2) is level 0 of cell (1, 1). Its span holds the levels 6, 5, 4 and this 2, so the
  // minimum is 2.
  cell.Levels = {2, 9, 9, 9};
  data.SetCliffCell(1, 1, cell);
  // Quarter (2, 2) spans quarters 1..2 on both axes: cells (0..1, 0..1).
  EXPECT_EQ(data.GetQuarterMinLevel(2, 2), 2);
  // Quarter (5, 5) spans quarters 5..6: cells (2..3, 2..3).
  EXPECT_EQ(data.GetQuarterMinLevel(5, 5), 3);
  // Quarter (0, 0) spans -1..0: only cell (0, 0).
  EXPECT_EQ(data.GetQuarterMinLevel(0, 0), 3);
  // 127, the largest int8_t, is the answer when the span meets no cell.
  EXPECT_EQ(data.GetQuarterMinLevel(-2, 0), 127);
  EXPECT_EQ(data.GetQuarterMinLevel(9, 9), 127);
}

TEST(TerrainDataGrid, CliffCellHelpers) {
  TXTerrainCliffCell cell;
  // The levels run from -1 to 1, a spread of 2, which still counts as small; {4, 1, 1, 1} below
  // spreads by 3 and does not.
  cell.Levels = {-1, 1, 0, 1};
  cell.Ramps = {1, 0, 1, 2};
  EXPECT_EQ(cell.MinLevel(), -1);
  EXPECT_EQ(cell.MaxLevel(), 1);
  EXPECT_TRUE(cell.IsSpreadSmall());
  EXPECT_FALSE(cell.IsFlat());
  // Levels are counted relative to the lowest: the two quarters at 1 stand 2 above -1. CountRamps
  // takes its value as it is, so the byte 2 is left out of the count for 1.
  EXPECT_EQ(cell.CountLevels(2), 2);
  EXPECT_EQ(cell.CountRamps(1), 2);
  cell.NormaliseLevels();
  EXPECT_EQ(cell.Levels, (std::array<int8_t, 4>{0, 2, 1, 2}));
  cell.Levels = {4, 1, 1, 1};
  EXPECT_FALSE(cell.IsSpreadSmall());
  cell.Levels = {-3, -3, -3, -3};
  EXPECT_TRUE(cell.IsFlat());
}
