// The terrain's painting and height brushes: which cells a height brush
// marks, the brush pick, tile, cliff, water and ramp strokes with the
// proxies that follow them, and the same edits on the border patches.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "terrain/grid/cliffblocks.h"
#include "terrainobject_fixture.h"
#include "terrainpaint_fixture.h"

using namespace engine;
using namespace engine::test;

namespace {

using Cells = std::vector<TXTerrainCellIndex>;

// Everything a stroke may change on the map: heights, tiles, cliff cells.
std::string MapBytes(TXTerrainData& data) {
  std::string out;
  for (int32_t row = 0; row <= data.Rows(); ++row)
    for (int32_t col = 0; col <= data.Cols(); ++col) out += std::to_string(data.GetVertexHeight(row, col)) + ",";
  for (int32_t row = 0; row < data.Rows(); ++row)
    for (int32_t col = 0; col < data.Cols(); ++col) {
      uint8_t bytes[TerrainCellBytes + TerrainCliffCellBytes];
      WriteTerrainCell(data.GetTileCell(row, col), bytes);
      WriteTerrainCliffCell(data.GetCliffCell(row, col), bytes + TerrainCellBytes);
      out.append(reinterpret_cast<const char*>(bytes), sizeof bytes);
    }
  return out;
}

std::string PatchBytes(TXTerrainBorders& borders) {
  TMemoryStream stream;
  borders.SaveToStream(stream);
  return StreamBytes(stream);
}

// After a stroke every cell shows a cliff exactly where its levels differ
// and water exactly where it has some.
void ExpectProxiesMatchCells(PaintWorld& w) {
  for (int32_t row = 0; row < w.Data().Rows(); ++row)
    for (int32_t col = 0; col < w.Data().Cols(); ++col) {
      const TXTerrainCliffCell cell = w.Cell(row, col);
      EXPECT_EQ(w.Data().GetCliffProxy(row, col) != nullptr, !cell.IsFlat()) << row << ", " << col;
      EXPECT_EQ(w.Data().GetWaterProxy(row, col) != nullptr, cell.HasWater()) << row << ", " << col;
      EXPECT_EQ(cell.Changed, 0) << row << ", " << col;
    }
}

TXTerrainBrushParams Brush() {
  TXTerrainBrushParams brush;
  InitTerrainBrushParams(brush);
  return brush;
}

// Tile type 3, radius 3, centred at (x, 0.25).
void TileStroke(TXTerrain& terrain, float x) {
  TXTerrainBrushParams brush = Brush();
  brush.TileBrush = 3;
  brush.Size = 3;
  terrain.PaintTerrain(brush, true, x, 0.25f);
}

}  // namespace

TEST(TerrainBrushes, RadiusZeroMarksTheCellsAroundTheVertexThatExist) {
  struct Case {
    int32_t x, y;
    Cells marked;
  };
  // A 4 x 4 map: vertex (u, v) from the centre marks cell (u + 2, 2 - v)
  // for u, v within one of the brush point.
  const Case cases[] = {
      {-2, -2, {{0, 3}, {1, 3}}},
      {2, 2, {{3, 0}, {3, 1}}},
      {-2, 2, {{0, 0}, {0, 1}, {1, 0}, {1, 1}}},
      {2, -2, {{3, 3}}},
      {0, 0, {{1, 1}, {1, 2}, {1, 3}, {2, 1}, {2, 2}, {2, 3}, {3, 1}, {3, 2}, {3, 3}}},
      {9, 0, {}},
  };
  for (const Case& c : cases) {
    PaintWorld w(4);
    w.terrain.UpdateTerrain();
    ASSERT_TRUE(w.ChangedCells().empty());
    w.terrain.RaiseTerrain(c.x, c.y, false, 0, 1.5f);
    EXPECT_EQ(w.ChangedCells(), c.marked) << c.x << ", " << c.y;
    EXPECT_EQ(w.Data().GetVertexHeight(c.x + 2, c.y + 2), c.x == 9 ? 0 : 1.5f);
  }
  // A plateau pick changes no height but marks the cells all the same.
  PaintWorld w(4);
  w.terrain.UpdateTerrain();
  w.terrain.PlateauTerrain(2, -2, false, 0, false);
  EXPECT_EQ(w.ChangedCells(), (Cells{{3, 3}}));
}

TEST(TerrainBrushes, APickReadsTheLevelUnderThePointAndChangesNothingElse) {
  PaintWorld w(8);
  // Quarter (5, 6): cell (2, 3), quarter 2.
  w.Levels([](int32_t qx, int32_t qz) { return qx == 5 && qz == 6; }, 3);
  w.terrain.UpdateTerrain();
  const std::string before = MapBytes(w.Data());
  const int32_t children = w.space->GetChildCount();
  for (uint8_t apply = 0; apply <= 4; ++apply) {
    TXTerrainBrushParams brush = Brush();
    brush.TileBrush = 1;
    brush.CliffBrush = 0;
    brush.CliffApply = apply;
    w.terrain.PaintTerrain(brush, false, -1.25f, 0.75f);
    EXPECT_EQ(brush.Level, 1 + apply);
    EXPECT_EQ(brush.TileBrush, 1);
  }
  // A point off the map leaves the brush's level.
  TXTerrainBrushParams brush = Brush();
  brush.Level = 7;
  w.terrain.PaintTerrain(brush, false, 100, 0);
  EXPECT_EQ(brush.Level, 7);
  EXPECT_TRUE(MapBytes(w.Data()) == before);
  EXPECT_EQ(w.space->GetChildCount(), children);
}

TEST(TerrainBrushes, TilesThenCliffLevelsInOneStroke) {
  PaintWorld w(16);
  w.terrain.UpdateTerrain();
  TXTerrainBrushParams brush = Brush();
  brush.TileBrush = 2;
  brush.CliffBrush = 1;
  brush.CliffApply = 3;
  brush.Level = 1;
  brush.Size = 1;
  // Quarter (16, 16): the low corner of cell (8, 8).
  w.terrain.PaintTerrain(brush, true, 0.25f, -0.25f);
  EXPECT_EQ(w.Data().GetTileCell(8, 8).Types[0], 2);
  EXPECT_EQ(w.terrain.GetQuarterLevel(16, 16), 1);
  EXPECT_EQ(w.Cell(8, 8).CliffSet, 1);
  EXPECT_EQ(w.Data().GetTileCell(0, 0).Types[0], 0);
  EXPECT_EQ(w.terrain.GetQuarterLevel(0, 0), 0);
  EXPECT_GT(w.CliffProxies(), 0);
  ExpectProxiesMatchCells(w);
}

TEST(TerrainBrushes, WaterStrokesLowerTheGroundUnderWaterAndRaiseItsBanks) {
  PaintWorld w(16);
  w.terrain.UpdateTerrain();
  TXTerrainBrushParams brush = Brush();
  brush.CliffBrush = 0;
  brush.WaterBrush = 0;
  brush.CliffApply = 1;  // one level down, water at the target level
  brush.Level = -1;
  brush.Size = 1;
  w.terrain.PaintTerrain(brush, true, 0.25f, -0.25f);
  EXPECT_GT(w.WaterProxies(), 0);
  const TXTerrainCliffCell wet = w.Cell(8, 8);
  EXPECT_TRUE(wet.HasWater());
  EXPECT_EQ(wet.WaterLevel, -1);
  ExpectProxiesMatchCells(w);
}

TEST(TerrainBrushes, ARampStrokeIgnoresTheTileBrush) {
  PaintWorld w(8);
  w.Levels([](int32_t qx, int32_t) { return qx >= 9; });
  w.terrain.UpdateTerrain();
  TXTerrainBrushParams brush = Brush();
  brush.Ramp = true;
  brush.TileBrush = 2;
  brush.CliffBrush = 0;
  brush.Level = 3;
  // Quarter (9, 8): the raised half of cell (4, 4).
  w.terrain.PaintTerrain(brush, true, 0.75f, -0.25f);
  EXPECT_NE(w.terrain.GetQuarterRamp(9, 8), 0);
  for (int32_t row = 0; row < 8; ++row)
    for (int32_t col = 0; col < 8; ++col) EXPECT_EQ(w.Data().GetTileCell(row, col).Types, (std::array<uint8_t, 4>{}));
  EXPECT_EQ(w.terrain.GetQuarterLevel(9, 8), 1);
}

TEST(TerrainBrushes, QuarterLevelsAndRampsOutsideTheGridAreZero) {
  PaintWorld w(4);
  w.Levels([](int32_t, int32_t) { return true; }, 2);
  for (int32_t row = 0; row < 4; ++row)
    for (int32_t col = 0; col < 4; ++col) {
      TXTerrainCliffCell cell = w.Cell(row, col);
      cell.Ramps = {1, 1, 1, 1};
      w.SetCell(row, col, cell);
    }
  struct Case {
    int32_t qx, qz;
    int8_t level;
  };
  const Case cases[] = {{8, 0, 0}, {-1, 0, 0}, {0, 8, 0}, {0, -1, 0}, {7, 7, 2}, {0, 0, 2}, {INT32_MIN, 3, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(w.terrain.GetQuarterLevel(c.qx, c.qz), c.level) << c.qx << ", " << c.qz;
    EXPECT_EQ(w.terrain.GetQuarterRamp(c.qx, c.qz), c.level ? 1 : 0) << c.qx << ", " << c.qz;
  }
}

TEST(TerrainBrushes, EveryStrokeIsRepeatedOnTheBorderPatches) {
  struct Case {
    const char* what;
    void (*stroke)(TXTerrain&);
    bool map, patches;
  };
  // Height strokes at the map's +X edge reach over it; a tile stroke
  // paints where its centre lies, on the map or on a patch.
  const Case cases[] = {
      {"raise", [](TXTerrain& t) { t.RaiseTerrain(8, 0, true, 3, 2); }, true, true},
      {"lower", [](TXTerrain& t) { t.LowerTerrain(8, 0, true, 3, 2); }, true, true},
      {"random", [](TXTerrain& t) { t.RandomHeightTerrain(8, 0, false, 3, 8); }, true, true},
      {"tiles on the map", [](TXTerrain& t) { TileStroke(t, 7.75f); }, true, false},
      {"tiles beside it", [](TXTerrain& t) { TileStroke(t, 8.25f); }, false, true},
  };
  for (const Case& c : cases) {
    PaintWorld w(16);
    const std::string map = MapBytes(w.Data()), patches = PatchBytes(w.borders);
    c.stroke(w.terrain);
    EXPECT_EQ(MapBytes(w.Data()) != map, c.map) << c.what;
    EXPECT_EQ(PatchBytes(w.borders) != patches, c.patches) << c.what;
  }
  // Smoothing levels a bump on both sides of the edge.
  PaintWorld w(16);
  w.terrain.RaiseTerrain(8, 0, true, 3, 4);
  const std::string map = MapBytes(w.Data()), patches = PatchBytes(w.borders);
  w.terrain.SmoothTerrain(8, 0, false, 3);
  EXPECT_TRUE(MapBytes(w.Data()) != map);
  EXPECT_TRUE(PatchBytes(w.borders) != patches);
  // A plateau level picked on the map levels the patches too.
  w.terrain.PlateauTerrain(0, 0, false, 0, false);
  const std::string bumped = PatchBytes(w.borders);
  w.terrain.PlateauTerrain(8, 0, true, 3, true);
  EXPECT_EQ(w.Data().GetVertexHeight(16, 8), 0);
  EXPECT_TRUE(PatchBytes(w.borders) != bumped);
}

TEST(TerrainBrushes, PointsFarOffTheMapTouchNothing) {
  PaintWorld w(8);
  w.terrain.UpdateTerrain();
  const std::string before = MapBytes(w.Data());
  TXTerrainBrushParams brush = Brush();
  brush.TileBrush = 1;
  brush.CliffBrush = 0;
  brush.Level = 2;
  brush.Size = 255;
  for (float x : {1e30f, -1e30f, std::numeric_limits<float>::quiet_NaN()}) {
    w.terrain.PaintTerrain(brush, true, x, x);
    w.terrain.PaintTerrain(brush, false, x, 0);
  }
  w.terrain.RaiseTerrain(INT32_MAX, INT32_MIN, true, 255, 1);
  w.terrain.SmoothTerrain(INT32_MIN, INT32_MAX, false, 255);
  EXPECT_TRUE(MapBytes(w.Data()) == before);
}
