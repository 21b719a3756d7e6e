// Ramp validation: which flagged quarters still form a ramp, and the flags
// that go when a vertex block no longer bridges a level. The ramps are laid
// by the ramp brush on plateaus one level high.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "terrain/heightfield/heightfieldmesh.h"
#include "terrain/terrainramps_internal.h"
#include "terrainpaint_fixture.h"

using namespace engine;
using namespace engine::test;

namespace {

void Flag(PaintWorld& w, int32_t qx, int32_t qz) {
  TXTerrainCliffCell cell = w.Cell(qx / 2, qz / 2);
  cell.Ramps[size_t(QuarterIndex(qx, qz))] = 1;
  w.SetCell(qx / 2, qz / 2, cell);
}

// The ramp brush at quarter (qx, qz) of a 16 x 16 map.
void PlaceRamp(PaintWorld& w, int32_t qx, int32_t qz) {
  TXTerrainBrushParams brush;
  InitTerrainBrushParams(brush);
  brush.Ramp = true;
  brush.CliffBrush = 0;
  w.terrain.PaintTerrain(brush, true, (float(qx) + 0.5f - 16) / 2, -(float(qz) + 0.5f - 16) / 2);
}

}  // namespace

TEST(TerrainRamps, ValidationLeavesUnflaggedQuartersAlone) {
  PaintWorld w(8);
  w.Levels([](int32_t qx, int32_t) { return qx >= 9; });
  w.terrain.UpdateTerrain();
  Flag(w, 9, 7);  // a flagged neighbour that is no ramp
  w.ClearChanged();
  w.terrain.ValidateRamp(9, 8);
  w.terrain.ValidateRamp(-1, 0);
  EXPECT_EQ(w.terrain.GetQuarterRamp(9, 7), 1);
  EXPECT_TRUE(w.ChangedCells().empty());
}

TEST(TerrainRamps, AFlaggedBlockOnFlatGroundLosesItsFlags) {
  PaintWorld w(8);
  w.Levels([](int32_t, int32_t) { return false; }, 0);
  // The block around vertex (5, 5): quarters 9..10 x 9..10 in cells
  // (4, 4), (4, 5), (5, 4), (5, 5).
  for (int32_t qx = 9; qx <= 10; ++qx)
    for (int32_t qz = 9; qz <= 10; ++qz) Flag(w, qx, qz);
  w.ClearChanged();
  EXPECT_FALSE(w.terrain.IsRampQuarter(9, 9));
  EXPECT_FALSE(w.terrain.HasRampNear(10, 10));
  w.terrain.ValidateRamp(10, 9);
  for (int32_t qx = 9; qx <= 10; ++qx)
    for (int32_t qz = 9; qz <= 10; ++qz) EXPECT_EQ(w.terrain.GetQuarterRamp(qx, qz), 0);
  EXPECT_EQ(w.ChangedCells(), (std::vector<TXTerrainCellIndex>{{4, 4}, {4, 5}, {5, 4}, {5, 5}}));
}

TEST(TerrainRamps, AnUnflaggedQuarterAtTheBaseKeepsItsBlocksFlags) {
  PaintWorld w(8);
  w.Levels([](int32_t, int32_t) { return false; }, 0);
  Flag(w, 9, 9);
  Flag(w, 9, 10);
  Flag(w, 10, 9);  // (10, 10) stays unflagged
  w.ClearChanged();
  EXPECT_TRUE(w.terrain.HasRampNear(10, 10));
  w.terrain.ValidateRamp(9, 9);
  EXPECT_EQ(w.terrain.GetQuarterRamp(9, 9), 1);
  EXPECT_TRUE(w.ChangedCells().empty());
  // A flagged block one level above its base and no ramp around loses
  // its flags.
  w.Levels([](int32_t qx, int32_t qz) { return qx >= 9 && qz >= 9; });
  Flag(w, 10, 10);
  w.ClearChanged();
  w.terrain.ValidateRamp(10, 10);
  EXPECT_EQ(w.terrain.GetQuarterRamp(10, 10), 0);
  EXPECT_EQ(w.ChangedCells().size(), 4u);
}

TEST(TerrainRamps, OutsideTheGridNoQuarterIsARamp) {
  PaintWorld w(4);
  w.Levels([](int32_t, int32_t) { return true; });
  for (int32_t qx = 0; qx < 8; ++qx)
    for (int32_t qz = 0; qz < 8; ++qz) Flag(w, qx, qz);
  const int32_t outside[][2] = {{-1, 0}, {0, -1}, {8, 3}, {3, 8}, {INT32_MIN, 0}, {0, INT32_MAX}};
  for (const auto& q : outside) {
    EXPECT_FALSE(w.terrain.IsRampQuarter(q[0], q[1])) << q[0] << ", " << q[1];
    EXPECT_TRUE(w.terrain.HasRampNear(q[0], q[1])) << q[0] << ", " << q[1];
    w.terrain.ValidateRamp(q[0], q[1]);
  }
}

TEST(TerrainRamps, RampsLaidByTheBrushAreRampsByTheirRule) {
  struct Case {
    const char* what;
    std::function<bool(int32_t, int32_t)> plateau;
    int32_t qx, qz;  // the ramp's top quarter, where the brush is laid
    int32_t rule;
  };
  const Case cases[] = {
      // The convex corner of a plateau: cell (8, 8) has quarter 0 raised;
      // the ramp runs down to +X and +Z.
      {"corner", [](int32_t qx, int32_t qz) { return qx <= 16 && qz <= 16; }, 16, 16, 1},
      // A straight edge along Z: cells (8, *) have their +X half raised;
      // the ramp runs down to -X.
      {"straight", [](int32_t qx, int32_t) { return qx >= 17; }, 17, 16, 2},
      // The inner corner of a plateau: cell (8, 8) has three quarters raised.
      {"three raised", [](int32_t qx, int32_t qz) { return qx <= 16 || qz <= 16; }, 16, 16, 3},
  };
  for (const Case& c : cases) {
    PaintWorld w(16);
    w.Levels(c.plateau);
    w.terrain.UpdateTerrain();
    EXPECT_EQ(RampQuarterRule(w.terrain, c.qx, c.qz), 0) << c.what;
    PlaceRamp(w, c.qx, c.qz);
    EXPECT_EQ(w.terrain.GetQuarterRamp(c.qx, c.qz), 1) << c.what;
    EXPECT_EQ(RampQuarterRule(w.terrain, c.qx, c.qz), c.rule) << c.what;
    EXPECT_EQ(w.terrain.GetQuarterLevel(c.qx, c.qz), 1) << c.what;
  }
}

// The terrain's update clears the mark of a run of plain cells at once and
// reports the run as one; what it leaves, the proxies it makes and the
// cells it reports, in order, are what clearing cell by cell gives, on
// ground with cliffs, ramps, water and proxies left from before.
TEST(TerrainRamps, UpdateByRunsLeavesAndReportsWhatCellByCellDoes) {
  struct Outcome {
    std::vector<std::pair<float, float>> reported;
    std::vector<TXTerrainCliffCell> cells;
    std::vector<std::string> shown;
    std::vector<float> heights;
    int32_t children = 0;
  };
  auto run = [](bool byRuns) {
    PaintWorld w(16);
    TXHeightField& field = *w.terrain.HeightField();
    if (!byRuns) w.Data().OnCellRunChanged = nullptr;
    field.CreateSectors();
    w.Levels([](int32_t qx, int32_t qz) { return (qx <= 16 && qz <= 16) || qx >= 26; });
    for (int32_t col : {3, 4, 12}) {
      TXTerrainCliffCell cell = w.Cell(14, col);
      cell.WaterType = 0;
      cell.WaterLevel = 1;
      w.SetCell(14, col, cell);
    }
    w.terrain.UpdateTerrain();
    PlaceRamp(w, 16, 16);
    Outcome out;
    field.OnCellRebuilt = [&out](float x, float z) { out.reported.emplace_back(x, z); };
    // Twice, as a load does: the second finds the proxies of the first.
    w.terrain.UpdateTerrain();
    w.terrain.UpdateTerrain();
    for (int32_t row = 0; row < 16; ++row)
      for (int32_t col = 0; col < 16; ++col) {
        out.cells.push_back(w.Cell(row, col));
        out.shown.push_back(w.Shown(row, col) + (w.Data().GetWaterProxy(row, col) ? "~" : ""));
      }
    for (int32_t q = 0; q <= 64; ++q)
      for (int32_t p = 0; p <= 64; ++p) out.heights.push_back(field.GetSurfaceHeight(q / 4.0f - 8, p / 4.0f - 8));
    out.children = w.space->GetChildCount();
    return out;
  };
  const Outcome runs = run(true), cells = run(false);
  EXPECT_GT(cells.reported.size(), 16u * 16);
  EXPECT_EQ(runs.reported, cells.reported);
  EXPECT_EQ(runs.cells, cells.cells);
  EXPECT_EQ(runs.shown, cells.shown);
  EXPECT_EQ(runs.heights, cells.heights);
  EXPECT_EQ(runs.children, cells.children);
  // The ground has what the runs must step around.
  EXPECT_GT(cells.children, 3);
  EXPECT_EQ(cells.shown[14 * 16 + 3], "-~");
}
