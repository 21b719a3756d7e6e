/*
 * Tests the edits that change a terrain grid: vertex brushes given in coordinates centred on the
 * grid, and quarter edits given by records for tiles, cliff levels, water, banks and ramps. A
 * record names a centre quarter, and its parity decides which neighbouring quarters form the 2 x 2
 * span around one vertex. Tests describe the expected result as a set of quarters or as heights
 * worked out by hand. The last two compare snapshots with the event log: what an edit changes must
 * be reported, and a rejected edit must change and report nothing.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>

#include "terrain/grid/heightbrushes_internal.h"
#include "terrain/grid/terraindata.h"
#include "terrain_fixture.h"

using namespace engine;
using namespace engine::test;

namespace {

using Quarters = std::set<Cell>;

// Every quarter in rows firstRow..lastRow and columns firstCol..lastCol that
// lies on a rows x cols grid.
Quarters Rect(int32_t firstRow, int32_t lastRow, int32_t firstCol, int32_t lastCol, int32_t rows, int32_t cols) {
  // Quarters off the grid are left out, so a test can name the full span and let the edge cut it.
  // On an 8 x 8 grid rows 15..16 leave row 15, as quarters run 0..15.
  Quarters out;
  for (int32_t r = firstRow; r <= lastRow; ++r)
    for (int32_t c = firstCol; c <= lastCol; ++c)
      if (r >= 0 && r < 2 * rows && c >= 0 && c < 2 * cols) out.insert({r, c});
  return out;
}

// Visits the grid at quarter resolution, two per cell on each axis. Quarter (r, c) belongs to cell
// (r / 2, c / 2), and QuarterIndex picks its place in the cell's arrays.
Quarters QuartersWhere(const TXTerrainData& data, const std::function<bool(int32_t, int32_t)>& test) {
  Quarters out;
  for (int32_t r = 0; r < 2 * data.Rows(); ++r)
    for (int32_t c = 0; c < 2 * data.Cols(); ++c)
      if (test(r, c)) out.insert({r, c});
  return out;
}

// Reads the cell, changes one field and writes it back, so water, ramps and cliff set survive.
// SetWater works the same way, and the two can be called in either order.
void SetLevels(TXTerrainData& data, int32_t row, int32_t col, std::array<int8_t, 4> levels) {
  TXTerrainCliffCell cell = data.GetCliffCell(row, col);
  cell.Levels = levels;
  data.SetCliffCell(row, col, cell);
}

void SetWater(TXTerrainData& data, int32_t row, int32_t col, int8_t type, int8_t level) {
  TXTerrainCliffCell cell = data.GetCliffCell(row, col);
  cell.WaterType = type;
  cell.WaterLevel = level;
  data.SetCliffCell(row, col, cell);
}

// The meaning of value depends on the kind: a tile type for paint, a target level for cliffs, a
// water type for water. Fields not given here keep the record's defaults, and tests set CliffSet,
// CliffApply, Level or Round on the result where they matter.
TXTerrainEditRecord Edit(uint8_t kind, int32_t r, int32_t c, int8_t value, uint8_t size = 0) {
  TXTerrainEditRecord edit;
  edit.Kind = kind;
  edit.QuarterRow = r;
  edit.QuarterCol = c;
  edit.Value = value;
  edit.Size = size;
  return edit;
}

bool SpreadsSmall(const TXTerrainData& data) {
  for (int32_t row = 0; row < data.Rows(); ++row)
    for (int32_t col = 0; col < data.Cols(); ++col)
      if (!data.GetCliffCell(row, col).IsSpreadSmall()) return false;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Spans

TEST(TerrainEdits, RadiusZeroTouchesTheQuartersAroundOneVertex) {
  struct Case {
    int32_t r, c;
    Quarters expected;
  };
  // An even index spans itself and the one before, an odd one itself and the one after. So 5 and 6
  // name the same pair, the quarters on both sides of vertex row 3.
  const Case cases[] = {
      {6, 6, Rect(5, 6, 5, 6, 8, 8)},     // even: the quarter and the one before
      {7, 7, Rect(7, 8, 7, 8, 8, 8)},     // odd: the quarter and the one after
      {6, 9, Rect(5, 6, 9, 10, 8, 8)},    //
      {0, 0, Rect(0, 0, 0, 0, 8, 8)},     // the vertex on the grid's corner
      {15, 8, Rect(15, 15, 7, 8, 8, 8)},  // the vertex on the last row
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(testing::Message() << tc.r << ", " << tc.c);
    TXTerrainData data;
    data.SetSize(8, 8);
    data.PaintTiles(Edit(TerrainEditPaint, tc.r, tc.c, 9));
    EXPECT_EQ(QuartersWhere(data,
                            [&](int32_t r, int32_t c) {
                              return data.GetTileCell(r / 2, c / 2).Types[size_t(QuarterIndex(r, c))] == 9;
                            }),
              tc.expected);
    int32_t rings;
    // Level 1 beside ground at 0 is within the allowed spread, so no repair widens the change and
    // the levels show the bare span.
    TXTerrainEditRecord edit = Edit(TerrainEditCliff, tc.r, tc.c, 1);
    ASSERT_TRUE(data.SetLevelAt(edit, rings));
    EXPECT_EQ(QuartersWhere(data, [&](int32_t r, int32_t c) { return data.GetQuarterLevel(r, c) == 1; }), tc.expected);
  }
}

// The corner that each quarter of a cell lifts out of water: quarter (i, j)
// of cell (row, col) touches vertex (row + i, Cols - col - j).
TEST(TerrainEdits, QuarterCornersAreMirroredVertexColumns) {
  for (int32_t q = 0; q < 4; ++q) {
    // The quarter index holds the quarter row in its upper bit and the quarter column in its lower
    // one. Quarter 1 is (0, 1) and, on 6 columns, touches vertex (3, 6 - 2 - 1) = (3, 3).
    const int32_t i = q / 2, j = q % 2;
    SCOPED_TRACE(q);
    TXTerrainData data;
    data.SetSize(8, 6);
    // The ground at -1 lies under water at level 0, and one quarter is raised to 1, above that
    // water. Only the corner of the raised quarter should come up to 0.
    data.FillHeights(-1);
    SetWater(data, 3, 2, 0, 0);
    std::array<int8_t, 4> levels{};
    levels[size_t(q)] = 1;
    SetLevels(data, 3, 2, levels);
    // Brush coordinates count from the middle vertex, here (4, 3), which the call below subtracts
    // to reach this vertex.
    const int32_t vRow = 3 + i, vCol = 6 - 2 - j;
    // A brush that changes nothing still clamps the water corners around it.
    data.ChangeHeights(vRow - 4, vCol - 3, 0, 0, false);
    for (int32_t row = 0; row <= 8; ++row)
      for (int32_t col = 0; col <= 6; ++col)
        EXPECT_EQ(data.GetVertexHeight(row, col), row == vRow && col == vCol ? 0.0f : -1.0f) << row << ", " << col;
    EXPECT_EQ(data.GetCliffCell(3, 2).Changed, 1);
  }
}

// ---------------------------------------------------------------------------
// Vertex brushes

TEST(TerrainEdits, ChangeHeightsFalloff) {
  struct Probe {
    int32_t dx, dz;
    float square, disc;  // the gain with the flag set and clear
  };
  // The values follow 1 - d2 / (2 * radius * radius), where d2 is the squared distance. With
  // radius 4, (3, -2) gives 1 - 13 / 32 = 0.59375, and the square's corner gives 1 - 32 / 32 = 0.
  // The flag decides only whether vertices with d2 above 16 are visited.
  const Probe probes[] = {
      {0, 0, 1, 1},                 // the full amount at the centre
      {4, 0, 0.5f, 0.5f},           // half at the radius on an axis
      {0, -4, 0.5f, 0.5f},          //
      {4, 4, 0, 0},                 // nothing at the square's corner
      {3, 3, 0.4375f, 0},           // 18 > 16: outside the disc
      {3, -2, 0.59375f, 0.59375f},  // 13 <= 16: inside
      {-2, 1, 0.84375f, 0.84375f},  //
      {5, 0, 0, 0},                 // outside the square
  };
  for (bool wholeSquare : {true, false}) {
    SCOPED_TRACE(wholeSquare ? "whole square" : "disc");
    TXTerrainData data;
    data.SetSize(16, 16);
    // In this brush a set last flag means the whole square. In SmoothHeights, RandomHeights and
    // PlateauHeights a set last flag means the disc, so the two must not be mixed up.
    data.RaiseHeights(0, 0, 1, 4, wholeSquare);
    for (const Probe& p : probes)
      EXPECT_NEAR(data.GetVertexHeight(8 + p.dx, 8 + p.dz), wholeSquare ? p.square : p.disc, 1e-6)
          << p.dx << ", " << p.dz;
    // Lowering by the same amount with the same falloff takes the raise back, up to rounding.
    data.LowerHeights(0, 0, 1, 4, wholeSquare);
    for (const Probe& p : probes) EXPECT_NEAR(data.GetVertexHeight(8 + p.dx, 8 + p.dz), 0, 1e-6);
  }
  // Radius 0: the centre vertex alone; a centre off the grid changes nothing.
  TXTerrainData data;
  data.SetSize(6, 4);
  // The middle vertex of a 6 x 4 grid is (3, 2), so this call lands on (4, 0). The next one aims
  // at row 7, past the last vertex row 6.
  data.RaiseHeights(1, -2, 2.5f, 0, true);
  data.RaiseHeights(4, 0, 2.5f, 0, true);
  for (int32_t row = 0; row <= 6; ++row)
    for (int32_t col = 0; col <= 4; ++col)
      EXPECT_EQ(data.GetVertexHeight(row, col), row == 4 && col == 0 ? 2.5f : 0.0f) << row << ", " << col;
}

TEST(TerrainEdits, SmoothHeightsWalksInOrderOverSquareOrDisc) {
  // A spike of 8 at the centre vertex (4, 4); later vertices see the
  // already smoothed ones.
  struct Case {
    bool round;
    float expected[3][3];  // vertices (3..5, 3..5)
  };
  // Each vertex becomes half its height plus an eighth of the sum of its four neighbours. (3, 4)
  // gets 8 / 8 = 1, then the centre 8 / 2 + (1 + 1) / 8 = 4.25, and in the square (4, 5) gets
  // (4.25 + 0.125) / 8 = 0.546875. Another visiting order, or reading from an untouched copy,
  // would give other numbers. In the disc the corner stays 0, so (4, 5) gets 4.25 / 8.
  const Case cases[] = {
      {false, {{0, 1, 0.125f}, {1, 4.25f, 0.546875f}, {0.125f, 0.546875f, 0.13671875f}}},
      {true, {{0, 1, 0}, {1, 4.25f, 0.53125f}, {0, 0.53125f, 0}}},  // corners outside the disc
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.round ? "disc" : "square");
    TXTerrainData data;
    data.SetSize(8, 8);
    data.SetVertexHeight(4, 4, 8);
    data.SmoothHeights(0, 0, 1, tc.round);
    for (int32_t row = 3; row <= 5; ++row)
      for (int32_t col = 3; col <= 5; ++col)
        EXPECT_EQ(data.GetVertexHeight(row, col), tc.expected[row - 3][col - 3]) << row << ", " << col;
    // Vertex (2, 4) is next to a smoothed vertex but outside radius 1, so it keeps its height.
    EXPECT_EQ(data.GetVertexHeight(2, 4), 0);
  }
}

TEST(TerrainEdits, SmoothingSamplesTheGround) {
  // Vertex (3, 4) of an 8 x 8 grid, smoothed alone. Its ground lies in cell
  // (3, 4) and that of its neighbour (4, 4) in cell (4, 4).
  struct Case {
    const char* name;
    std::function<void(TXTerrainData&)> setup;
    float expected;
  };
  // The average is taken over ground, height plus level, and the vertex's own level is then
  // subtracted. A neighbour at level 2 gives 2 / 8 = 0.25. An own level of 1 gives 1 / 2 - 1 =
  // -0.5. A ramp mark on the neighbour counts as half a level, which adds 0.5 / 8 = 0.0625 to
  // that.
  const Case cases[] = {
      {"a neighbour's cliff level",
       [](TXTerrainData& d) {
         SetLevels(d, 4, 4, {2, 0, 0, 0});
       },
       0.25f},
      {"its own cliff level",
       [](TXTerrainData& d) {
         SetLevels(d, 3, 4, {1, 1, 1, 1});
       },
       -0.5f},
      {"a ramp's foot below it leans half a level up",
       [](TXTerrainData& d) {
         SetLevels(d, 3, 4, {1, 1, 1, 1});
         TXTerrainCliffCell foot = d.GetCliffCell(4, 4);
         foot.Ramps[0] = 1;
         d.SetCliffCell(4, 4, foot);
       },
       -0.4375f},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    TXTerrainData data;
    data.SetSize(8, 8);
    tc.setup(data);
    data.SmoothHeights(-1, 0, 0, false);
    EXPECT_EQ(data.GetVertexHeight(3, 4), tc.expected);
  }
}

TEST(TerrainEdits, RandomHeightsSmoothingPasses) {
  // The centre vertex alone, its four neighbours at 1000: each pass halves
  // its distance to 1000, so the result tells the number of passes whatever
  // random height the vertex started from (within amount / 2 of 0).
  struct Case {
    float amount;
    int passes;
  };
  // The counts follow 2 * (trunc(amount / 4) + 1): 7.99 gives 4, 8 gives 6. For negative amounts
  // truncation goes towards zero, so -1 still gives 2 while -4.5 gives 0.
  for (const Case& tc :
       {Case{0, 2}, Case{3.99f, 2}, Case{4, 4}, Case{7.99f, 4}, Case{8, 6}, Case{-1, 2}, Case{-4.5f, 0}}) {
    SCOPED_TRACE(tc.amount);
    TXTerrainData data;
    data.SetSize(8, 8);
    // One pass turns h into h / 2 + 4 * 1000 / 8, which halves the distance to 1000. With radius 0
    // these four stay fixed during all passes, and the check at the end of the loop confirms it
    // for one of them.
    for (const Cell& n : {Cell{3, 4}, Cell{5, 4}, Cell{4, 3}, Cell{4, 5}})
      data.SetVertexHeight(n.first, n.second, 1000);
    data.RandomHeights(0, 0, tc.amount, 0, false);
    // For amount 4 the start lies within -2..2 and four passes scale the distance by 1 / 16, so
    // the result must fall between 937.375 and 937.625. Two passes or six would land well outside
    // that range.
    const float scale = std::ldexp(1.0f, -tc.passes), half = std::fabs(tc.amount) / 2;
    const float h = data.GetVertexHeight(4, 4);
    EXPECT_GE(h, 1000 + (-half - 1000) * scale - 1e-3f);
    EXPECT_LE(h, 1000 + (half - 1000) * scale + 1e-3f);
    EXPECT_EQ(data.GetVertexHeight(3, 4), 1000);
  }
}

// The passes grow with the amount up to a cap, so that no amount a
// script passes (the largest float, infinity) holds the frame.
TEST(TerrainEdits, RandomHeightsSmoothingPassesStopAtTheirCap) {
  // Below the cap the same rule holds: 100 gives 2 * (25 + 1) = 52 and 507.9 gives 2 * (126 + 1) =
  // 254. At 508 the count has reached the cap, and larger amounts must stay there. Infinity and
  // NaN have no integer value to convert, so they need an answer of their own.
  const std::pair<float, int32_t> cases[] = {{100, 52},
                                             {507.9f, 254},
                                             {508, heightbrush::kMaxRandomSmoothPasses},
                                             {3.4e38f, heightbrush::kMaxRandomSmoothPasses},
                                             {INFINITY, heightbrush::kMaxRandomSmoothPasses},
                                             {NAN, 0}};
  for (auto [amount, passes] : cases) EXPECT_EQ(heightbrush::RandomSmoothPasses(amount), passes) << amount;
}

TEST(TerrainEdits, PlateauLevelIsSharedByEveryGrid) {
  // The picked level is kept outside the two grids: picking in one and applying in the other must
  // work. It also outlives a test, so a test that applies a plateau has to pick a level first.
  TXTerrainData picked, applied;
  picked.SetSize(8, 8);
  applied.SetSize(12, 12);
  picked.SetVertexHeight(5, 6, 3.5f);
  // With the third argument false the call only reads the height at vertex (4 + 1, 4 + 2) = (5,
  // 6); radius and shape play no part.
  picked.PlateauHeights(1, 2, false, 3, true);
  EXPECT_EQ(picked.GetVertexHeight(4, 4), 0);   // a pick changes nothing
  picked.PlateauHeights(9, 0, false, 0, true);  // no vertex there: the level stays
  applied.PlateauHeights(0, 0, true, 2, true);
  for (int32_t dx = -2; dx <= 2; ++dx)
    for (int32_t dz = -2; dz <= 2; ++dz)
      EXPECT_EQ(applied.GetVertexHeight(6 + dx, 6 + dz), dx * dx + dz * dz <= 4 ? 3.5f : 0.0f) << dx << ", " << dz;
  // The centre is vertex (1, 1), so the square covers rows and columns 0..2 and (3, 2) lies just
  // outside.
  applied.PlateauHeights(-5, -5, true, 1, false);  // the whole square, cut at the grid's edge
  EXPECT_EQ(applied.GetVertexHeight(0, 0), 3.5f);
  EXPECT_EQ(applied.GetVertexHeight(2, 2), 3.5f);
  EXPECT_EQ(applied.GetVertexHeight(3, 2), 0);
}

// ---------------------------------------------------------------------------
// Cliff levels

TEST(TerrainEdits, SetLevelAtRepairsRingsAroundTheCentre) {
  struct Case {
    int8_t value;
    int32_t rings;
  };
  // A cell may spread over two levels, so each ring can make up two. The counts fit (|value| - 2)
  // / 2 rounded up: 2 needs none, 3 needs one, 5 needs two and -7 needs three.
  for (const Case& tc : {Case{2, 0}, Case{3, 1}, Case{5, 2}, Case{-3, 1}, Case{-7, 3}}) {
    SCOPED_TRACE(int(tc.value));
    TXTerrainData data;
    data.SetSize(32, 32);
    int32_t rings = -1;
    // Quarter 32 is even, so the span is 31..32 on both axes, in the middle of the 64 x 64
    // quarters. The rings therefore stay clear of the edges, unlike in the next test.
    TXTerrainEditRecord edit = Edit(TerrainEditCliff, 32, 32, tc.value);
    edit.CliffSet = 3;
    ASSERT_TRUE(data.SetLevelAt(edit, rings));
    EXPECT_EQ(rings, tc.rings);
    EXPECT_EQ(data.GetQuarterLevel(31, 31), tc.value);
    EXPECT_EQ(data.GetQuarterLevel(32, 32), tc.value);
    EXPECT_EQ(data.GetCliffCell(16, 16).CliffSet, 3);
    EXPECT_EQ(data.GetCliffCell(16, 16).Changed, 1);
    EXPECT_TRUE(SpreadsSmall(data));
  }
}

TEST(TerrainEdits, SetLevelAtNearTheEdges) {
  struct Case {
    int32_t r, c;
    int8_t value;
  };
  // The positions lie in corners, on edges and close to them, so the span or the repair rings are
  // partly cut off. The cells left on the grid must still end up with a small spread.
  const Case cases[] = {{0, 0, 6},   {63, 63, 6}, {1, 30, -5}, {62, 31, 7},
                        {31, 0, -6}, {0, 63, 5},  {2, 61, 8},  {32, 1, -8}};
  for (const Case& tc : cases) {
    SCOPED_TRACE(testing::Message() << tc.r << ", " << tc.c << " to " << int(tc.value));
    TXTerrainData data;
    data.SetSize(32, 32);
    int32_t rings;
    ASSERT_TRUE(data.SetLevelAt(Edit(TerrainEditCliff, tc.r, tc.c, tc.value), rings));
    EXPECT_EQ(data.GetQuarterLevel(tc.r, tc.c), tc.value);
    EXPECT_TRUE(SpreadsSmall(data));
  }
  // A grid too small for the rings to settle it: the repair ends once a
  // ring lies wholly off the grid.
  TXTerrainData tiny;
  // The span of (1, 1) is 1..2 on both axes, of which only quarter (1, 1) is on this grid.
  tiny.SetSize(1, 1);
  int32_t rings;
  ASSERT_TRUE(tiny.SetLevelAt(Edit(TerrainEditCliff, 1, 1, 3), rings));
  EXPECT_EQ(tiny.GetQuarterLevel(1, 1), 3);
  EXPECT_EQ(rings, 1);
}

TEST(TerrainEdits, CliffBrushStopsAtWater) {
  // Water stands in cell columns 0..3 (quarter columns 0..7). A position at
  // quarter column 8 has quarter column 7 in its span; one at 9 does not.
  struct Case {
    const char* name;
    int8_t waterLevel;
    uint8_t cliffApply;
    int8_t target;
    int32_t col;
    bool changes;
  };
  // Lowering is refused when the target is at or below the level of water in the span: target -1
  // is stopped by water at -1 or 0 but not by water at -2. CliffApply 0 and 1 lower and 3 raises.
  const Case cases[] = {
      {"lowering to the water level", -1, 1, -1, 8, false}, {"lowering below standing water", 0, 0, -1, 8, false},
      {"lowering above the water", -2, 1, -1, 8, true},     {"lowering away from the water", 0, 1, -1, 9, true},
      {"raising beside water", 0, 3, 1, 8, true},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    TXTerrainData data;
    data.SetSize(16, 16);
    for (int32_t row = 0; row < 16; ++row)
      for (int32_t col = 0; col < 4; ++col) SetWater(data, row, col, 0, tc.waterLevel);
    const Snapshot before(data);
    TXTerrainEditRecord edit = Edit(TerrainEditCliff, 10, tc.col, tc.target);
    edit.CliffApply = tc.cliffApply;
    data.CliffBrush(edit);
    EXPECT_EQ(data.GetQuarterLevel(10, tc.col), tc.changes ? tc.target : 0);
    // A refused position must leave the whole grid as it was, not just the centre quarter.
    if (!tc.changes) {
      EXPECT_EQ(Snapshot(data), before);
    }
  }
  // A wider stroke lowers everywhere but beside the water.
  TXTerrainData data;
  data.SetSize(16, 16);
  for (int32_t row = 0; row < 16; ++row)
    for (int32_t col = 0; col < 4; ++col) SetWater(data, row, col, 0, 0);
  // Size 2 places positions two quarters apart, at columns 8, 10, 12, 14 and 16. The first one
  // spans 7..8, meets the water in column 7 and is skipped as a whole, so column 8 stays at 0. The
  // others cover columns 9 to 16.
  TXTerrainEditRecord edit = Edit(TerrainEditCliff, 10, 12, -1, 2);
  edit.CliffApply = 1;
  data.CliffBrush(edit);
  EXPECT_EQ(data.GetQuarterLevel(10, 8), 0);
  EXPECT_EQ(data.GetQuarterLevel(10, 7), 0);
  for (int32_t c = 9; c <= 16; ++c) EXPECT_EQ(data.GetQuarterLevel(10, c), -1) << c;
}

TEST(TerrainEdits, WaterBrushLowersAndFills) {
  struct Case {
    uint8_t cliffApply;
    bool applies;
    int8_t waterLevel;
  };
  // CliffApply 1 puts the water at the lowered floor's level, -1, and 0 puts it one level higher,
  // at 0. The values 2 and 3 do not lower, so the brush does nothing for them.
  for (const Case& tc : {Case{0, true, 0}, Case{1, true, -1}, Case{2, false, 0}, Case{3, false, 0}}) {
    SCOPED_TRACE(int(tc.cliffApply));
    TXTerrainData data;
    data.SetSize(16, 16);
    const Snapshot before(data);
    TXTerrainEditRecord edit = Edit(TerrainEditWater, 10, 11, 2);  // water type 2
    edit.Level = -1;
    edit.CliffApply = tc.cliffApply;
    data.WaterBrush(edit);
    if (!tc.applies) {
      EXPECT_EQ(Snapshot(data), before);
      continue;
    }
    // The span: quarter rows 9..10 and columns 11..12, in cells (4..5, 5..6).
    EXPECT_EQ(QuartersWhere(data, [&](int32_t r, int32_t c) { return data.GetQuarterLevel(r, c) == -1; }),
              Rect(9, 10, 11, 12, 16, 16));
    // The span takes one quarter from each of these four cells, but water is a property of the
    // cell, so it fills all four.
    for (int32_t row = 4; row <= 5; ++row)
      for (int32_t col = 5; col <= 6; ++col) {
        const TXTerrainCliffCell cell = data.GetCliffCell(row, col);
        EXPECT_EQ(cell.WaterType, 2);
        EXPECT_EQ(cell.WaterLevel, tc.waterLevel);
      }
    EXPECT_FALSE(data.GetCliffCell(3, 5).HasWater());
  }
}

TEST(TerrainEdits, RaiseBanksAroundWater) {
  struct Case {
    const char* name;
    std::function<void(TXTerrainData&)> setup;
    int8_t bankLevel;  // of the span around quarter (10, 10) afterwards; 0 = untouched
  };
  // The span of quarter (10, 10) takes one quarter from each of the cells (4..5, 4..5). Banks go
  // one level above the highest water among them: water at 0 gives 1, waters at 0 and 1 give 2,
  // even though the dry cells there stand at 3. Dry ground already above the water needs no bank.
  const Case cases[] = {
      {"dry ground level with the water", [](TXTerrainData& d) { SetWater(d, 5, 5, 0, 0); }, 1},
      {"water closed in",
       [](TXTerrainData& d) {
         SetWater(d, 5, 5, 0, 0);
         for (const Cell& dry : {Cell{4, 4}, Cell{4, 5}, Cell{5, 4}}) SetLevels(d, dry.first, dry.second, {1, 1, 1, 1});
       },
       0},
      {"two waters at different levels",
       [](TXTerrainData& d) {
         SetWater(d, 5, 5, 0, 0);
         SetWater(d, 4, 4, 0, 1);
         for (const Cell& dry : {Cell{4, 5}, Cell{5, 4}}) SetLevels(d, dry.first, dry.second, {3, 3, 3, 3});
       },
       2},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    TXTerrainData data;
    data.SetSize(16, 16);
    data.FillHeights(-0.5f);
    tc.setup(data);
    const Snapshot before(data);
    int32_t rings = -1;
    data.RaiseBanksAt(10, 10, rings, 4);
    EXPECT_EQ(rings, 0);
    if (tc.bankLevel == 0) {
      EXPECT_EQ(Snapshot(data), before);
      continue;
    }
    // The four quarters of the span touch the same vertex, (5, 11), and all get the bank level,
    // those of wet cells included.
    for (const Cell& q : Rect(9, 10, 9, 10, 16, 16)) EXPECT_EQ(data.GetQuarterLevel(q.first, q.second), tc.bankLevel);
    EXPECT_EQ(data.GetCliffCell(5, 5).CliffSet, 4);
    // Quarter 0 of the wet cell (5, 5) now stands above its water: its
    // corner, vertex (5, 16 - 5), is lifted to 0; the others stay.
    EXPECT_EQ(data.GetVertexHeight(5, 11), 0);
    EXPECT_EQ(data.GetVertexHeight(5, 10), -0.5f);
    EXPECT_EQ(data.GetVertexHeight(6, 11), -0.5f);
  }
}

TEST(TerrainEdits, RampBrushMarks) {
  // Cell (5, 5) of a 12 x 12 grid: quarters (10..11, 10..11).
  struct Case {
    const char* name;
    std::array<int8_t, 4> levels;
    int32_t r, c;
    Quarters marked;
  };
  // A ramp starts from a centre one level above the cell's lowest and runs three spans towards the
  // low side. One raised quarter gives a 6 x 6 block of marks, a raised pair a strip 2 wide and 6
  // long. For the pair in a column at (10, 10) that is rows 9..10 and columns 9..14. With three
  // raised, the block starts from (10, 10), not from the given centre (10, 11).
  const Case cases[] = {
      {"one raised quarter, odd", {0, 0, 0, 1}, 11, 11, Rect(7, 12, 7, 12, 12, 12)},
      {"one raised quarter, even", {1, 0, 0, 0}, 10, 10, Rect(9, 14, 9, 14, 12, 12)},
      {"a raised pair in a column", {1, 0, 1, 0}, 10, 10, Rect(9, 10, 9, 14, 12, 12)},
      {"a raised pair in a row", {0, 0, 1, 1}, 11, 10, Rect(7, 12, 9, 10, 12, 12)},
      {"a raised diagonal", {1, 0, 0, 1}, 10, 10, {}},
      {"three raised: the one across from the low quarter leads", {1, 1, 1, 0}, 10, 11, Rect(9, 14, 9, 14, 12, 12)},
      {"the centre two levels up", {2, 0, 0, 0}, 10, 10, {}},
      {"the centre at the cell's lowest", {0, 0, 0, 1}, 10, 10, {}},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    TXTerrainData data;
    data.SetSize(12, 12);
    SetLevels(data, 5, 5, tc.levels);
    TXTerrainEditRecord edit = Edit(TerrainEditRamp, tc.r, tc.c, 0);
    edit.CliffSet = 6;
    data.RampBrush(edit);
    const Quarters marked = QuartersWhere(data, [&](int32_t r, int32_t c) {
      return data.GetCliffCell(r / 2, c / 2).Ramps[size_t(QuarterIndex(r, c))] == 1;
    });
    EXPECT_EQ(marked, tc.marked);
    // In the cases that expect no ramp the set is empty and this loop checks nothing; the
    // comparison above covers them.
    for (const Cell& q : marked) {
      const TXTerrainCliffCell cell = data.GetCliffCell(q.first / 2, q.second / 2);
      EXPECT_EQ(cell.CliffSet, 6);
      EXPECT_EQ(cell.Changed, 1);
    }
  }
}

// ---------------------------------------------------------------------------
// Reports and checks

TEST(TerrainEdits, EveryChangeIsReported) {
  // Hills below 0, a pond (ground -1, water 0) whose corner quarter stands
  // above its water, and a cell with a raised pair for a ramp.
  auto setup = [](TXTerrainData& data) {
    data.SetSize(16, 16);
    for (int32_t row = 0; row <= 16; ++row)
      for (int32_t col = 0; col <= 16; ++col) data.SetVertexHeight(row, col, float((row * 5 + col * 3) % 7) * 0.2f - 1);
    for (int32_t row = 2; row <= 4; ++row)
      for (int32_t col = 2; col <= 4; ++col) {
        SetLevels(data, row, col, {-1, -1, -1, -1});
        SetWater(data, row, col, 1, 0);
      }
    SetLevels(data, 2, 2, {1, -1, -1, -1});
    SetLevels(data, 8, 8, {0, 0, 1, 1});
    // Picks the height of the middle vertex (8, 8), which is (64 % 7) * 0.2 - 1 = -0.8. The
    // plateau level is shared by all grids, so without this pick the plateau case would depend on
    // the tests that ran before it.
    data.PlateauHeights(0, 0, false, 0, false);
  };
  auto cliff = [](int32_t r, int32_t c, int8_t value, uint8_t size) {
    TXTerrainEditRecord e = Edit(TerrainEditCliff, r, c, value, size);
    e.Round = true;
    return e;
  };
  struct Case {
    const char* name;
    std::function<void(TXTerrainData&)> edit;
  };
  const Case cases[] = {
      {"raise", [](TXTerrainData& d) { d.RaiseHeights(1, -2, 1.5f, 3, true); }},
      {"lower beside the pond", [](TXTerrainData& d) { d.LowerHeights(-6, 6, 1, 1, true); }},
      {"plateau", [](TXTerrainData& d) { d.PlateauHeights(3, 3, true, 2, true); }},
      {"smooth", [](TXTerrainData& d) { d.SmoothHeights(2, 0, 2, false); }},
      {"random", [](TXTerrainData& d) { d.RandomHeights(-2, 1, 3, 2, true); }},
      {"paint", [](TXTerrainData& d) { d.PaintTiles(Edit(TerrainEditPaint, 9, 14, 5, 2)); }},
      {"cliff with repairs", [&](TXTerrainData& d) { d.CliffBrush(cliff(20, 20, 4, 1)); }},
      {"set level",
       [&](TXTerrainData& d) {
         int32_t rings;
         d.SetLevelAt(cliff(24, 9, -4, 0), rings);
       }},
      {"water",
       [](TXTerrainData& d) {
         TXTerrainEditRecord e = Edit(TerrainEditWater, 14, 25, 2, 1);
         e.CliffApply = 0;
         e.Level = -2;
         d.WaterBrush(e);
       }},
      {"banks",
       [](TXTerrainData& d) {
         int32_t rings;
         d.RaiseBanksAt(10, 6, rings, 1);
       }},
      {"ramp", [](TXTerrainData& d) { d.RampBrush(Edit(TerrainEditRamp, 17, 16, 0)); }},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    TXTerrainData data;
    setup(data);
    const Snapshot before(data);
    // Attached after the setup and the first snapshot, so reports made while building the terrain
    // cannot pass for those of the edit.
    EventLog log;
    log.Attach(data);
    tc.edit(data);
    const Snapshot after(data);
    // Snapshots find what really changed, including side effects such as repaired rings and
    // clamped water corners, so a case need not list them.
    const std::set<Cell> cells = Snapshot::ChangedCells(before, after);
    const std::set<Cell> vertices = Snapshot::ChangedVertices(before, after);
    // Without this check a case whose edit did nothing would pass, since the loops below would be
    // empty.
    EXPECT_FALSE(cells.empty() && vertices.empty()) << "the edit changed nothing";
    // The test goes one way: each change needs a report, while a report without a change is
    // allowed.
    for (const Cell& c : cells) EXPECT_TRUE(log.changed.count(c)) << "cell " << c.first << ", " << c.second;
    for (const Cell& v : vertices) EXPECT_TRUE(log.changed.count(v)) << "vertex " << v.first << ", " << v.second;
  }
}

TEST(TerrainEdits, RecordsFailingTheirChecksChangeNothing) {
  // On a 16 x 16 grid quarters run 0..31.
  auto with = [](TXTerrainEditRecord e, const std::function<void(TXTerrainEditRecord&)>& change) {
    change(e);
    return e;
  };
  TXTerrainEditRecord paint = Edit(TerrainEditPaint, 10, 10, 3, 2);
  TXTerrainEditRecord cliff = Edit(TerrainEditCliff, 10, 10, 2, 2);
  TXTerrainEditRecord water = Edit(TerrainEditWater, 10, 10, 1, 2);
  water.CliffApply = 1;
  water.Level = -1;
  TXTerrainEditRecord ramp = Edit(TerrainEditRamp, 10, 10, 0);
  using Apply = std::function<void(TXTerrainData&, const TXTerrainEditRecord&)>;
  const Apply paintTiles = [](TXTerrainData& d, const TXTerrainEditRecord& e) { d.PaintTiles(e); };
  const Apply cliffBrush = [](TXTerrainData& d, const TXTerrainEditRecord& e) { d.CliffBrush(e); };
  const Apply setLevel = [](TXTerrainData& d, const TXTerrainEditRecord& e) {
    // Starting from -1 shows that a refused call still writes the result, as 0 rings.
    int32_t rings = -1;
    EXPECT_FALSE(d.SetLevelAt(e, rings));
    EXPECT_EQ(rings, 0);
  };
  const Apply waterBrush = [](TXTerrainData& d, const TXTerrainEditRecord& e) { d.WaterBrush(e); };
  const Apply rampBrush = [](TXTerrainData& d, const TXTerrainEditRecord& e) { d.RampBrush(e); };
  auto at = [](int32_t r, int32_t c) {
    // The indices are captured by value because the returned lambda is used after this call has
    // ended.
    return [r, c](TXTerrainEditRecord& e) {
      e.QuarterRow = r;
      e.QuarterCol = c;
    };
  };
  struct Case {
    const char* name;
    Apply apply;
    TXTerrainEditRecord edit;
  };
  // Value is signed, so tile type 200 arrives as -56. Centres at 32 lie one past the last quarter,
  // and the int32 limits would overflow if the span or size were added before the range check. For
  // the cliff set -1 and -128 are both refused.
  const Case cases[] = {
      {"paint: another kind", paintTiles, with(paint, [](auto& e) { e.Kind = TerrainEditCliff; })},
      {"paint: tile type above 127", paintTiles, with(paint, [](auto& e) { e.Value = -56; })},
      {"paint: centre before the grid", paintTiles, with(paint, at(-1, 10))},
      {"paint: centre past the grid", paintTiles, with(paint, at(10, 32))},
      {"paint: centre far out", paintTiles, with(paint, at(INT32_MAX, INT32_MIN))},
      {"cliff: another kind", cliffBrush, with(cliff, [](auto& e) { e.Kind = TerrainEditWater; })},
      {"cliff: no cliff set", cliffBrush, with(cliff, [](auto& e) { e.CliffSet = -1; })},
      {"cliff: centre past the grid", cliffBrush, with(cliff, at(32, 0))},
      {"level: another kind", setLevel, with(cliff, [](auto& e) { e.Kind = TerrainEditRamp; })},
      {"level: no cliff set", setLevel, with(cliff, [](auto& e) { e.CliffSet = -128; })},
      {"level: centre outside", setLevel, with(cliff, at(0, -1))},
      {"water: another kind", waterBrush, with(water, [](auto& e) { e.Kind = TerrainEditCliff; })},
      {"water: raising", waterBrush, with(water, [](auto& e) { e.CliffApply = 3; })},
      {"water: keeping", waterBrush, with(water, [](auto& e) { e.CliffApply = 2; })},
      {"water: no cliff set", waterBrush, with(water, [](auto& e) { e.CliffSet = -1; })},
      {"water: no water type", waterBrush, with(water, [](auto& e) { e.Value = -1; })},
      {"water: centre outside", waterBrush, with(water, at(INT32_MIN, 4))},
      {"ramp: another kind", rampBrush, with(ramp, [](auto& e) { e.Kind = TerrainEditPaint; })},
      {"ramp: centre outside", rampBrush, with(ramp, at(32, 32))},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    TXTerrainData data;
    data.SetSize(16, 16);
    // This raised quarter is (10, 10), the centre of the sound ramp record, so the ramp cases fail
    // because of their spoiled field and not for want of a slope.
    SetLevels(data, 5, 5, {1, 0, 0, 0});  // a ramp would start here
    const Snapshot before(data);
    EventLog log;
    log.Attach(data);
    tc.apply(data, tc.edit);
    EXPECT_EQ(log.reports, 0);
    EXPECT_EQ(Snapshot(data), before);
  }
  // Vertex brushes far off the grid, at the int32 limits.
  TXTerrainData data;
  data.SetSize(16, 16);
  const Snapshot before(data);
  // Adding the middle vertex 8 or the radius 255 to INT32_MAX does not fit an int32_t, so the
  // brushes must find these centres off the grid without such a sum.
  data.RaiseHeights(INT32_MAX, INT32_MIN, 1, 255, true);
  data.SmoothHeights(INT32_MIN, INT32_MAX, 255, false);
  data.RandomHeights(INT32_MAX, INT32_MAX, 2, 255, false);
  data.PlateauHeights(INT32_MIN, INT32_MIN, true, 255, false);
  // Only the row is out of range here; a valid column must not be enough to touch a vertex.
  data.RaiseHeights(INT32_MIN, 0, 1, 0, true);
  int32_t rings = -1;
  data.RaiseBanksAt(INT32_MIN, 0, rings, 0);
  EXPECT_EQ(Snapshot(data), before);
}
