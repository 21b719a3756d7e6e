// Pattern stamping onto a real terrain, world grid and border ring: where
// the grid lands, the height modes, quarter turns of every kind of cell
// data, the stand mask and collision rules, the border patches, the tile
// edge blending and the conversion of tile types between seasons.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "../mapgen_fixture.h"
#include "content/tiles/tiles.h"
#include "content/tiles/tileseasons.h"
#include "mapgen/patterns/patterns.h"
#include "objects/world/world.h"
#include "project/roles/projectlinks.h"
#include "terrain/borders/horizon.h"
#include "terrain/borders/terrainborders.h"
#include "terrain/grid/terraindata.h"
#include "terrain/grid/terrainsets.h"
#include "terrain/terrain.h"

namespace engine {
namespace {

constexpr float kQuarter = float(std::numbers::pi / 2);

// A pattern mask of 32 x 32 cells.
class Mask : public IXPatternMaskLink {
 public:
  std::array<uint8_t, 32 * 32> cells{};
  void SetCell(int32_t row, int32_t col, uint8_t value) override {
    if (row >= 0 && row < 32 && col >= 0 && col < 32) cells[size_t(row * 32 + col)] = value;
  }
  int32_t RowCount() const override { return 32; }
  int32_t ColCount() const override { return 32; }
  void Clear() override { cells.fill(0); }
  void CornerToCell(const TVec3f&, int32_t&, int32_t&) const override {}
  void FillAt(float, float) override {}
  void SetFillRect(const TVec3f&, const TVec3f&) override {}
  uint8_t At(int32_t f, int32_t g) const { return cells[size_t((f + 16) * 32 + g + 16)]; }
};

class Stamping : public ::testing::Test {
 protected:
  Stamping() {
    terrain.BindWorld(nullptr, nullptr, &horizon.Borders());
    terrain.SetSize(32, 32);
    horizon.Borders().SetGeometry(8, 4);
    horizon.Borders().SetEnabled(true);
    world.SetSize(64, 64);
    collection.Target = {&terrain, &world, &mask, nullptr, nullptr, nullptr};
  }

  // A W x H cell pattern named name with distinct heights (10 r + c),
  // tiles (4k .. 4k + 3 for cell k) and collision values (100 k + n).
  TXPattern& Pattern(int32_t w, int32_t h) {
    TXPattern& p = *collection.AddPattern();
    p.Name = "Fixture";
    p.Width = w, p.Height = h;
    p.StandMask.assign(size_t(w * h), 0);
    for (int32_t r = 0; r <= h; ++r)
      for (int32_t c = 0; c <= w; ++c) p.VertexHeights.push_back(float(10 * r + c));
    for (int32_t k = 0; k < w * h; ++k) {
      p.TileCells.push_back({{uint8_t(4 * k), uint8_t(4 * k + 1), uint8_t(4 * k + 2), uint8_t(4 * k + 3)}, 7});
      p.CollisionValues.push_back({100 * k, 100 * k + 1, 100 * k + 2, 100 * k + 3});
    }
    p.CellRecords.assign(size_t(w * h), TXTerrainCliffCell{});
    p.ChangeSeason = false;
    return p;
  }

  TXTerrainData& Data() { return *terrain.TerrainData(); }
  // The main terrain's vertex and cell at map row f, column g.
  float Height(int32_t f, int32_t g) { return Data().GetVertexHeight(g + 16, 16 - f); }
  TXTerrainCell Cell(int32_t f, int32_t g) { return Data().GetTileCell(g + 16, f + 16); }

  TXHorizonRender horizon;
  TXTerrain terrain;
  TXWorld world{64, 64};
  Mask mask;
  TXPatternCollection collection;
};

TEST_F(Stamping, AtAngleZeroTheGridLandsAsStoredAroundTheStandPoint) {
  TXPattern& p = Pattern(5, 4);
  p.HeightFieldReplaceForWater = true;
  p.HeightFieldOffset = 0.5f;
  p.Stand(nullptr, false, 3, -2, 0);
  // Vertex column (5 - 1) div 2 = 2 lands on Sx = 3, row (4 - 1) div 2 = 1
  // on Sz = -2: the box starts at map row -3, column 1.
  const int32_t r0 = -3, c0 = 1;
  for (int32_t r = -1; r <= 5; ++r)
    for (int32_t c = -1; c <= 6; ++c) {
      const bool written = r >= 0 && r <= 2 && c >= 0 && c <= 3;
      EXPECT_EQ(Height(r0 + r, c0 + c), written ? float(10 * r + c) + 0.5f : 0.0f) << r << " " << c;
    }
  // Cells 0 .. Height - 2 and 0 .. Width - 2, each where it was stored (the
  // edge blending leaves inner corners alone).
  EXPECT_EQ(Cell(r0 + 1, c0 + 1).Types, p.TileCells[6].Types);
  // A rim cell takes the corners it shares with the unstamped cells beyond
  // the box; its inner corner stays.
  EXPECT_EQ(Cell(r0 + 2, c0 + 3).Types[0], p.TileCells[13].Types[0]);
  EXPECT_EQ(Cell(r0 + 2, c0 + 3).Types[3], 0);
  EXPECT_EQ(Cell(r0 + 3, c0 + 1).Types, TXTerrainCell{}.Types) << "the pattern's last cell row is not stamped";
  EXPECT_EQ(Cell(r0 + 1, c0 + 4).Types, TXTerrainCell{}.Types) << "nor its last cell column";
}

TEST_F(Stamping, HeightsBlendReplaceOrTakeTheWaterLevel) {
  struct Case {
    const char* what;
    bool replace, water;
    float terrainScale;
    float expected;  // for pattern height 2 (vertex r 0, c 2) on ground 1 with scale 3, min 0.5, offset 0.25
  };
  const Case cases[] = {
      {"blend halfway", false, false, 0.5f, 1 + 0 + (0.5f + 3 * 1.5f) + 0.25f},
      {"blend toward a higher centre", false, false, 1, 1 + (0.5f + 3 * 1.5f) + 0.25f},
      {"replace: on the centre's ground", true, false, 0, 1 + (0.5f + 3 * 1.5f) + 0.25f},
      {"water: the stored height, unscaled", false, true, 0, 2 + 0.25f},
  };
  for (const Case& c : cases) {
    collection.Clear();
    for (int32_t row = 0; row <= 32; ++row)
      for (int32_t col = 0; col <= 32; ++col) Data().SetVertexHeight(row, col, 1);
    TXPattern& p = Pattern(5, 5);
    p.HeightFieldReplace = c.replace;
    p.HeightFieldReplaceForWater = c.water;
    p.TerrainScale = c.terrainScale;
    p.HeightFieldScale = 3;
    p.HeightFieldMin = 0.5f;
    p.HeightFieldOffset = 0.25f;
    p.Stand(nullptr, false, 0, 0, 0);
    EXPECT_FLOAT_EQ(Height(-2, 0), c.expected) << c.what;
  }
}

TEST_F(Stamping, QuarterTurnsMoveAndTurnEveryKindOfCellData) {
  // One turn, as a table.
  EXPECT_EQ(RotateTileCell({{0, 1, 2, 3}, 9}, kQuarter).Types, (std::array<uint8_t, 4>{1, 3, 0, 2}));
  EXPECT_EQ(RotateTileCell({{0, 1, 2, 3}, 9}, kQuarter).Variant, 9);
  EXPECT_EQ(RotateCollisionValues({0, 1, 2, 3}, kQuarter), (std::array<int32_t, 4>{2, 0, 3, 1}));
  TXTerrainCliffCell record;
  record.Levels = {0, 1, 2, 3};
  record.Ramps = {4, 5, 6, 7};
  record.CliffSet = 8;
  const TXTerrainCliffCell turned = RotateCellRecord(record, kQuarter);
  EXPECT_EQ(turned.Levels, (std::array<int8_t, 4>{1, 3, 0, 2}));
  EXPECT_EQ(turned.Ramps, (std::array<uint8_t, 4>{5, 7, 4, 6}));
  EXPECT_EQ(turned.CliffSet, 8);
  EXPECT_EQ(QuarterTurns(-kQuarter), 3);
  EXPECT_EQ(QuarterTurns(0), 0);
  for (int32_t k = 0; k < 4; ++k) {
    const float angle = float(k) * kQuarter;
    // Four turns, and a turn and its way back, change nothing.
    EXPECT_EQ(RotateTileCell(RotateTileCell({{0, 1, 2, 3}, 0}, angle), -angle).Types,
              (std::array<uint8_t, 4>{0, 1, 2, 3}))
        << k;
    EXPECT_EQ(RotateCollisionValues(RotateCollisionValues({0, 1, 2, 3}, angle), -angle),
              (std::array<int32_t, 4>{0, 1, 2, 3}))
        << k;
    // Stamped with that turn: every stamped cell, turned back, is one of the
    // pattern's, each once.
    collection.Clear();
    terrain.SetSize(32, 32);
    world.SetSize(64, 64);
    TXPattern& p = Pattern(4, 4);
    p.TilesStand = true;
    p.Stand(nullptr, false, 0.5f, 0.5f, angle);
    std::vector<int32_t> found;
    for (int32_t f = -6; f <= 6; ++f)
      for (int32_t g = -6; g <= 6; ++g) {
        const TXTerrainCell back = RotateTileCell(Cell(f, g), -angle);
        // The inner corner 3 after the turn back identifies the cell
        // (blending changes only corners shared with unstamped cells).
        for (int32_t cell = 0; cell < 16; ++cell)
          if (back.Types == p.TileCells[size_t(cell)].Types) found.push_back(cell);
        // Collision: the four half cells of (f, g), turned back.
        std::array<int32_t, 4> values{};
        for (int32_t n = 0; n < 4; ++n) values[size_t(n)] = world.Cell(2 * f + n / 2 + 32, 2 * g + n % 2 + 32).State;
        const std::array<int32_t, 4> original = RotateCollisionValues(values, -angle);
        if (original[0] % 100 == 0 && original != std::array<int32_t, 4>{}) {
          EXPECT_EQ(original[3], original[0] + 3) << k << " " << f << " " << g;
        }
      }
    // The inner cells (not on the stamp's rim, where blending takes the
    // neighbours' corners) are all found, exactly once.
    std::sort(found.begin(), found.end());
    EXPECT_TRUE(std::find(found.begin(), found.end(), 5) != found.end()) << k;
    EXPECT_EQ(std::adjacent_find(found.begin(), found.end()), found.end()) << k;
  }
}

TEST_F(Stamping, TheOffsetTurnsOnlyWithWholeQuarterTurns) {
  TXPattern& p = Pattern(5, 5);
  p.OffsetX = 3;
  const TXPatternGeometry quarter(p, 2, 1, kQuarter);
  EXPECT_NEAR(quarter.Sx, 2, 1e-5f);
  EXPECT_NEAR(quarter.Sz, 4, 1e-5f);
  EXPECT_EQ(quarter.Cs, 0);
  EXPECT_EQ(quarter.Sn, 1);
  const TXPatternGeometry odd(p, 2, 1, 0.3f);
  EXPECT_EQ(odd.Sx, 5);
  EXPECT_EQ(odd.Sz, 1);
  EXPECT_EQ(odd.Cs, 1);
  EXPECT_EQ(odd.Sn, 0);
  int32_t f = 0, g = 0;
  odd.Map(odd.R0 + 1, odd.C0 + 2, f, g);
  EXPECT_EQ(f, odd.R0 + 1);
  EXPECT_EQ(g, odd.C0 + 2);
  // Whole stand points: the box's corners.
  p.OffsetX = 0;
  const TXPatternGeometry zero(p, 0, 0, 0);
  EXPECT_EQ(zero.C0, -2);
  EXPECT_EQ(zero.C1, 2);
  EXPECT_EQ(zero.R0, -2);
}

TEST_F(Stamping, TheStandMaskGuardsItsCellsAndCollisionFillsOnlyFreeCells) {
  TXPattern& p = Pattern(5, 5);
  p.PatternMaskStand = true;
  p.StandMask[size_t(1 * 5 + 2)] = 5;  // cell (1, 2)
  p.HeightFieldReplaceForWater = true;
  world.SetCellState(32 + 2 * -1 + 0, 32 + 2 * 0 + 1, 7);  // a taken half cell under cell (1, 2)'s neighbour
  p.Stand(nullptr, false, 0, 0, 0);
  // The box starts at (-2, -2): cell (1, 2) is map cell (-1, 0).
  EXPECT_EQ(mask.At(-1, 0), 5);
  EXPECT_EQ(mask.At(-1, 1), 0);
  for (int32_t n = 0; n < 4; ++n)
    EXPECT_EQ(world.Cell(32 - 2 + n / 2, 32 + n % 2).State, n == 1 ? 7 : 0) << "a masked cell writes no collision";
  EXPECT_EQ(Height(-1, 0), 0) << "nor heights at its corner vertex";
  EXPECT_EQ(world.Cell(32 - 2, 32 + 2).State, 100 * 8) << "cell (1, 3) wrote its values";
  // The reverse mark: covered cells 1.
  collection.Clear();
  mask.Clear();
  TXPattern& r = Pattern(3, 3);
  r.PatternMaskReverceStand = true;
  r.StandMask[0] = 4;
  r.Stand(nullptr, false, 0, 0, 0);
  EXPECT_EQ(mask.At(-1, -1), 0);
  EXPECT_EQ(mask.At(-1, 0), 1);
  EXPECT_EQ(mask.At(0, 0), 1);
  EXPECT_EQ(mask.At(1, 1), 0) << "the box's last row and column are not the pattern's";
  // The world grid's first row is never written: a stamp on the map's top
  // edge reaches world row 0 with its first half row.
  collection.Clear();
  world.SetSize(64, 64);
  TXPattern& top = Pattern(3, 3);
  top.Stand(nullptr, false, 0, -15, 0);  // box rows -16 .. -14
  EXPECT_EQ(world.Cell(0, 32).State, 0);
  EXPECT_EQ(world.Cell(1, 32).State, 102) << "value 2 of cell (0, 1)";
}

TEST_F(Stamping, StampsAcrossTheEdgeLandInTheBorderPatches) {
  TXPatternMapAccess map(collection.CurrentTarget());
  // A patch stores a cell's corners in its own order and gives them back.
  map.SetTileCell(-1, 17, {{0, 1, 2, 3}, 5});
  EXPECT_EQ(map.GetTileCell(-1, 17).Types, (std::array<uint8_t, 4>{0, 1, 2, 3}));
  TXTerrainDataLite& rm = horizon.Borders().Patch(bpRM);
  EXPECT_EQ(rm.GetTileCell(16 - -1 - 1, 17 - 16).Types, (std::array<uint8_t, 4>{1, 3, 0, 2}));
  map.SetVertexHeight(3, 18, 2.5f);
  EXPECT_EQ(map.GetVertexHeight(3, 18), 2.5f);
  EXPECT_EQ(rm.GetVertexHeight(3 + 16, 18 - 16), 2.5f);
  EXPECT_EQ(map.GetVertexHeight(3, 40), 0) << "beyond the ring";
  // A stamp across the east edge: the heights beyond it lie in RM.
  TXPattern& p = Pattern(5, 5);
  p.HeightFieldReplaceForWater = true;
  p.Stand(nullptr, false, 16, 0, 0);  // columns 14 .. 18
  for (int32_t c = 0; c <= 3; ++c) EXPECT_EQ(map.GetVertexHeight(-2, 14 + c), float(c)) << c;
  EXPECT_EQ(rm.GetVertexHeight(-2 + 16, 17 - 16), 3.0f);
  EXPECT_EQ(map.GetTileCell(-1, 16).Types[3], p.TileCells[5 + 2].Types[3]);
}

TEST_F(Stamping, StampedCellsTakeTheCornersOfTheCellsBesideThem) {
  // A 4 x 4 pattern (box rows and columns -1 .. 2) whose cell (1, 1), map
  // cell (0, 0), is left out: the map's cell there keeps its tiles 200 ..
  // 203, and each stamped neighbour takes the corners it shares with it.
  Data().SetTileCell(16, 16, {{200, 201, 202, 203}, 0});
  TXPattern& p = Pattern(4, 4);
  p.StandMask[5] = 1;
  p.Stand(nullptr, false, 0, 0, 0);
  struct Case {
    const char* what;
    int32_t f, g;
    std::vector<std::pair<int, uint8_t>> corners;
  };
  const Case cases[] = {
      {"above", -1, 0, {{1, 200}, {3, 202}}}, {"below", 1, 0, {{0, 201}, {2, 203}}},
      {"left", 0, -1, {{2, 200}, {3, 201}}},  {"right", 0, 1, {{0, 202}, {1, 203}}},
      {"above-left", -1, -1, {{3, 200}}},     {"above-right", -1, 1, {{1, 202}}},
      {"below-left", 1, -1, {{2, 201}}},      {"below-right", 1, 1, {{0, 203}}},
  };
  for (const Case& c : cases)
    for (auto [corner, type] : c.corners) EXPECT_EQ(Cell(c.f, c.g).Types[size_t(corner)], type) << c.what << corner;
  EXPECT_EQ(Cell(0, 0).Types, (std::array<uint8_t, 4>{200, 201, 202, 203}));
  // The rim takes the map's cells beyond it (all 0 here): the first row's
  // corners 0 and 2, the first column's 0 and 1; an untouched corner keeps
  // the pattern's tile.
  EXPECT_EQ(Cell(-1, 0).Types[0], 0);
  EXPECT_EQ(Cell(-1, 0).Types[2], 0);
  EXPECT_EQ(Cell(-1, -1).Types[1], 0);
  EXPECT_EQ(Cell(-1, 0).Types[1], 200);
}

TEST_F(Stamping, APatternWithoutGridWritesNoGround) {
  TXPattern& p = *collection.AddPattern();
  p.Name = "Bare";
  p.Width = 4, p.Height = 4;  // described, but no grid
  p.Stand(nullptr, false, 0, 0, 0);
  for (int32_t f = -3; f <= 3; ++f)
    for (int32_t g = -3; g <= 3; ++g) EXPECT_EQ(Height(f, g), 0);
  EXPECT_TRUE(p.BinLoaded());
}

TEST_F(Stamping, SeasonConversionGoesThroughBlockNamesAndFollowsTheSeasonSet) {
  // Summer keeps Grass at 0 and Sand at 1; winter keeps their winter blocks
  // the other way round; another winter set keeps only GrassWinter.
  TXTileBlock grass, sand, grassWinter, sandWinter;
  grass.TileBlockName = "Grass", sand.TileBlockName = "Sand";
  grassWinter.TileBlockName = "GrassWinter", sandWinter.TileBlockName = "SandWinter";
  TXTerrainSet summer, winter, otherWinter;
  summer.AddBlock(&grass, nullptr), summer.AddBlock(&sand, nullptr);
  winter.AddBlock(&sandWinter, nullptr), winter.AddBlock(&grassWinter, nullptr);
  otherWinter.AddBlock(&grassWinter, nullptr);
  TXTileSeasonLibrary library;
  for (auto [name, inWinter] : {std::pair{"Grass", "GrassWinter"}, std::pair{"Sand", "SandWinter"}}) {
    TXTileSeason* entry = library.Add();
    entry->TexName = name;
    entry->Winter = inWinter;
  }
  TXTileSeason* back = library.Add();
  back->TexName = "GrassWinter";
  back->Summer = "Sand";
  TXSeasonSet seasons;
  seasons.SetTerrainSet(TXSeasonType::stSummer, &summer);
  seasons.SetTerrainSet(TXSeasonType::stWinter, &winter);
  seasons.SetDefaultIndex(TXSeasonType::stWinter);
  TXPatternTarget target = collection.CurrentTarget();
  target.SeasonSet = &seasons;
  target.TileSeasonLibrary = &library;
  TXPatternMapAccess map(target);

  EXPECT_EQ(map.ConvertSeason(0, TXSeasonType::stSummer), 1);
  EXPECT_EQ(map.ConvertSeason(1, TXSeasonType::stSummer), 0);
  EXPECT_EQ(map.ConvertSeason(7, TXSeasonType::stSummer), 7) << "no block there";
  EXPECT_EQ(map.ConvertSeason(1, TXSeasonType::stWinter), 1) << "stored in the current season";
  EXPECT_EQ(map.ConvertSeason(0, TXSeasonType::stAutumn), 0) << "no autumn set";
  // The answers follow a change of the season set's sets.
  seasons.SetTerrainSet(TXSeasonType::stWinter, &otherWinter);
  EXPECT_EQ(map.ConvertSeason(0, TXSeasonType::stSummer), 0);
  EXPECT_EQ(map.ConvertSeason(1, TXSeasonType::stSummer), 1) << "SandWinter is not in the other set";
  seasons.SetDefaultIndex(TXSeasonType::stSummer);
  EXPECT_EQ(map.ConvertSeason(0, TXSeasonType::stWinter), 1) << "GrassWinter in summer is Sand";
}

}  // namespace
}  // namespace engine
