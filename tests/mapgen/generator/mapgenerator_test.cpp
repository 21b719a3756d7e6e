// The map generator's run: sizes and coarse cells, the per-cell choice of
// local kinds, the height stages on small grids whose values the tests
// work out, the heights written into the terrain and its border patches,
// a whole generation through the sample project, the limits on requests,
// and that map generation uses no transcendental function of the run-time
// library.
#include "mapgen/generator/mapgenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "base/files/log.h"
#include "base/maths/detmath.h"
#include "base/maths/seededrandom.h"
#include "content/races.h"
#include "mapgen/patterns/patterns.h"
#include "objects/gameobject.h"
#include "project/players/players.h"
#include "terrain/borders/horizon.h"
#include "terrain/borders/terrainborders.h"
#include "terrain/grid/terraindata.h"
#include "terrain/terrain.h"
#include "tests/mapgen/mapgen_fixture.h"

namespace engine {
namespace {

// A terrain of w x h cells with, when ringWidth > 0, a border ring that
// wide, for a generator without project.
struct MgTerrain {
  MgTerrain(int32_t w, int32_t h, int32_t ringWidth) {
    terrain.BindWorld(nullptr, nullptr, &horizon.Borders());
    terrain.SetSize(w, h);
    if (ringWidth > 0) {
      horizon.Borders().SetEnabled(true);
      horizon.Borders().SetGeometry(float(ringWidth), 4);
    } else {
      horizon.Borders().Disable();
    }
  }
  TXHorizonRender horizon;
  TXTerrain terrain;
};

// Kinds named A, B, ... with the collection's initial values.
void MgAddKinds(TXMapGenerator& g, int32_t count) {
  for (int32_t i = 0; i < count; ++i) g.TerrainParamsCollection.Add()->Name = std::string(1, char('A' + i));
}

// A generator set up by hand for the height stages: no terrain, no
// borders, one coarse cell over a fw x fh area, every cell of kind 0.
void MgSmallGrid(TXMapGenerator& g, int32_t size, int32_t fw, int32_t fh) {
  if (g.TerrainParamsCollection.Count() == 0) MgAddKinds(g, 1);
  g.GlobalParams.SetCellsResolution(1);
  g.GlobalParams.Size = size;
  g.GlobalParams.AllCellsResolution = 1;
  g.GlobalParams.MinCellIndex = g.GlobalParams.MaxCellIndex = 1;
  g.BorderEnabled = false;
  g.FinalWidth = fw, g.FinalHeight = fh, g.Delta = 1;
  g.Reset();
  g.InitCellTypes();
}

TEST(MapGenerator, SizesCellsAndCellOfFollowTheTerrainAndItsRing) {
  const struct {
    int32_t w, h, ring, cr;
    int32_t finalWidth, delta, size, minCell, maxCell;
    std::pair<int32_t, int32_t> cell00, cellLast;
  } cases[] = {
      {256, 256, 0, 5, 256, 1, 256, 5, 9, {5, 5}, {9, 9}},
      {256, 256, 64, 5, 384, 3, 512, 0, 14, {0, 0}, {14, 14}},
      {100, 60, 0, 4, 100, 1, 128, 4, 7, {4, 4}, {7, 7}},
      {16, 16, 0, 1, 16, 1, 16, 1, 1, {1, 1}, {1, 1}},
  };
  for (const auto& c : cases) {
    MgTerrain t(c.w, c.h, c.ring);
    TXMapGenerator g;
    MgAddKinds(g, 1);
    g.TargetTerrain = &t.terrain;
    g.GlobalParams.SetCellsResolution(c.cr);
    g.SetupSizes();
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " ring " << c.ring);
    EXPECT_EQ(g.FinalWidth, c.finalWidth);
    EXPECT_EQ(g.Delta, c.delta);
    EXPECT_EQ(g.GlobalParams.Size, c.size);
    EXPECT_EQ(g.GlobalParams.MinCellIndex, c.minCell);
    EXPECT_EQ(g.GlobalParams.MaxCellIndex, c.maxCell);
    EXPECT_EQ(g.CellOf(0, 0), c.cell00);
    EXPECT_EQ(g.CellOf(g.FinalWidth - 1 + (c.ring ? 2 : 0), g.FinalHeight - 1), c.cellLast);
    // Sized from Size: (Size + 1)^2 and (3 Size + 3)^2, SmoothMask all 1.
    EXPECT_EQ(g.GlobalHeights.SizeX(), c.size + 1);
    EXPECT_EQ(g.Heights.SizeX(), 3 * c.size + 3);
    EXPECT_EQ(g.SmoothMask.Get(3 * c.size + 2, 0), 1);
    EXPECT_EQ(g.CellTypes.size(), size_t(9 * c.cr * c.cr));
  }
  // With the ring, the cells of the ring and the map along x.
  MgTerrain t(256, 256, 64);
  TXMapGenerator g;
  g.TargetTerrain = &t.terrain;
  g.GlobalParams.SetCellsResolution(4);
  g.SetupSizes();
  const struct {
    int32_t x, ci;
  } along[] = {{0, 0}, {15, 0}, {16, 1}, {64, 4}, {65, 4}, {128, 5}, {320, 8}, {321, 8}, {384, 11}, {386, 11}};
  for (const auto& a : along) EXPECT_EQ(g.CellOf(a.x, 200).first, a.ci) << a.x;
}

// A zone with one preset of the given entries, current.
TXTerrainLocalPreset& MgPreset(TXMapGenerator& g) {
  TXClimaticZoneItem* zone = g.ClimaticZonesCollection.Add();
  zone->Name = "Zone";
  TXTerrainLocalPreset* preset = zone->TerrainLocalPresetList.Add();
  preset->Name = "Preset";
  g.ClimaticZonesCollection.SetCurrentIndex(0);
  return *preset;
}

void MgEntry(TXTerrainLocalPreset& preset, TXTerrainLocalParamsItem* item, float map, float border, bool onMap = true,
             bool onBorder = true) {
  auto e = std::make_unique<TXTerrainLocalParams>();
  e->ItemName = item ? item->Name : "Missing";
  e->Item = item;
  e->MapFrequency = map, e->BorderFrequency = border, e->OnMap = onMap, e->OnBorder = onBorder;
  preset.Params.push_back(std::move(e));
}

TEST(MapGenerator, CellKindsDrawOnceForEveryCellWhateverTheyTake) {
  struct Case {
    const char* what;
    bool zeroFrequencies, unresolvedFirst;
  };
  const Case cases[] = {{"frequencies", false, false},
                        {"all map frequencies 0", true, false},
                        {"an unresolved entry first", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TXMapGenerator g;
    MgAddKinds(g, 3);
    TXTerrainLocalParamsItem* a = g.TerrainParamsCollection.Get(0);
    TXTerrainLocalParamsItem* b = g.TerrainParamsCollection.Get(1);
    TXTerrainLocalParamsItem* k = g.TerrainParamsCollection.Get(2);
    TXTerrainLocalPreset& preset = MgPreset(g);
    if (c.unresolvedFirst) MgEntry(preset, nullptr, 1, 1);
    MgEntry(preset, b, c.zeroFrequencies ? 0 : 1, 1);
    MgEntry(preset, k, c.zeroFrequencies ? 0 : 3, 0, true, true);
    // Without borders (the map's cells are the centre block only): still
    // (3 CR)^2 draws.
    g.GlobalParams.SetCellsResolution(2);
    g.Reset();
    g.InitCellTypes();
    g.RandKey = 4711;
    int64_t replay = 4711;
    g.AssignCellTerrainTypes();
    for (int32_t ci = 0; ci < 6; ++ci)
      for (int32_t cj = 0; cj < 6; ++cj) {
        double r = NextRandom(replay);
        const bool onMap = ci >= 2 && ci < 4 && cj >= 2 && cj < 4;
        const TXTerrainLocalParamsItem* want = a;
        if (onMap && !c.zeroFrequencies) {
          // Shares 1 : 1 : 3 with the unresolved entry, else 1 : 3.
          const double total = c.unresolvedFirst ? 5 : 4;
          if (c.unresolvedFirst && (r -= 1 / total) < 0)
            want = a;
          else if ((r -= 1 / total) < 0)
            want = b;
          else
            want = k;
        } else if (!onMap) {
          // Border frequencies 1 : 0 (and 1 unresolved): B or the kind kept.
          want = c.unresolvedFirst && r < 0.5 ? a : b;
        }
        EXPECT_EQ(g.CellType(ci, cj), want) << ci << ", " << cj;
      }
    EXPECT_EQ(g.RandKey, replay);
    EXPECT_EQ(g.Ledger.back().Draws, 36);
  }
}

TEST(MapGenerator, FractalMapIsDiamondSquareFromTheKey) {
  // S = 1: the four corners and nothing else.
  {
    TXMapGenerator g;
    MgSmallGrid(g, 1, 1, 1);
    g.RandKey = 99;
    int64_t replay = 99;
    g.BuildFractalMap();
    for (auto [x, z] : {std::pair{0, 0}, std::pair{0, 1}, std::pair{1, 0}, std::pair{1, 1}})
      EXPECT_EQ(g.GlobalHeights.Get(x, z), RandomSpread(replay, 5.0f));
    EXPECT_EQ(g.RandKey, replay);
  }
  // S = 4 with Sharpness 0: the first level draws, the second only means.
  TXMapGenerator g;
  MgSmallGrid(g, 4, 4, 4);
  g.GlobalParams.Sharpness = 0;
  g.RandKey = 2026;
  int64_t replay = 2026;
  g.BuildFractalMap();
  auto h = [&](int32_t x, int32_t z) { return double(g.GlobalHeights.Get(x, z)); };
  const float c00 = RandomSpread(replay, 5), c04 = RandomSpread(replay, 5), c40 = RandomSpread(replay, 5),
              c44 = RandomSpread(replay, 5);
  EXPECT_EQ(g.GlobalHeights.Get(0, 4), c04);
  EXPECT_EQ(g.GlobalHeights.Get(4, 0), c40);
  const float centre = float((double(c00) + c04 + c40 + c44) / 4 + RandomSpread(replay, 5));
  EXPECT_EQ(g.GlobalHeights.Get(2, 2), centre);
  // The edge midpoints mean three neighbours, in the order (0,2), (2,0),
  // (2,4), (4,2).
  const float e02 = float((double(c00) + c04 + centre) / 3 + RandomSpread(replay, 5));
  const float e20 = float((double(c00) + c40 + centre) / 3 + RandomSpread(replay, 5));
  EXPECT_EQ(g.GlobalHeights.Get(0, 2), e02);
  EXPECT_EQ(g.GlobalHeights.Get(2, 0), e20);
  EXPECT_EQ(g.GlobalHeights.Get(1, 1), float((h(0, 0) + h(2, 0) + h(0, 2) + h(2, 2)) / 4));
  EXPECT_EQ(g.GlobalHeights.Get(1, 2), float((h(0, 2) + h(2, 2) + h(1, 1) + h(1, 3)) / 4));
  EXPECT_EQ(g.GlobalHeights.Get(0, 1), float((h(0, 0) + h(0, 2) + h(1, 1)) / 3));
  // One draw a point: 25.
  for (int32_t i = 4 + 1 + 2; i < 25; ++i) NextRandom(replay);
  EXPECT_EQ(g.RandKey, replay);
}

TEST(MapGenerator, HillPointsMergeByKindAndTheFirstOfAKindStandsAtOne) {
  const struct {
    const char* what;
    float critical;
    std::vector<TVec3f> points, merged;
  } cases[] = {
      {"distance 0 never merges", 0, {{1, 1, 0}, {1.5f, 1, 0}}, {{1, 1, 0}, {1.5f, 1, 0}}},
      {"two near points meet halfway", 1.5f, {{1, 1, 0}, {2, 1, 0}, {10, 10, 0}}, {{1.5f, 1, 0}, {10, 10, 0}}},
      {"the later pairs merge first", 1.5f, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{0, 0, 0}, {1.5f, 0, 0}}},
      {"exactly the distance stays", 1, {{3, 3, 0}, {4, 3, 0}}, {{3, 3, 0}, {4, 3, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TXMapGenerator g;
    MgSmallGrid(g, 16, 16, 16);
    g.TerrainParamsCollection.Get(0)->CriticalPointsDist = c.critical;
    g.HillPoints = c.points;
    g.MergeHillPoints();
    ASSERT_EQ(g.HillPoints.size(), c.merged.size());
    for (size_t i = 0; i < c.merged.size(); ++i) {
      EXPECT_EQ(g.HillPoints[i].x, c.merged[i].x);
      EXPECT_EQ(g.HillPoints[i].y, c.merged[i].y);
    }
  }
  // Heights: two kinds (cells split along x), a point whose cell has no
  // kind of the collection.
  TXMapGenerator g;
  MgAddKinds(g, 2);
  MgSmallGrid(g, 16, 16, 16);
  g.GlobalParams.SetCellsResolution(2);
  g.GlobalParams.AllCellsResolution = 2;
  g.GlobalParams.MinCellIndex = 2, g.GlobalParams.MaxCellIndex = 3;
  g.Reset();
  g.InitCellTypes();
  TXTerrainLocalParamsItem* a = g.TerrainParamsCollection.Get(0);
  TXTerrainLocalParamsItem* b = g.TerrainParamsCollection.Get(1);
  a->HillsHeightFactor = 0.25f, b->HillsHeightFactor = 4;
  g.CellTypes[size_t(3 * 6 + 2)] = b;  // (3, 2)
  g.CellTypes[size_t(3 * 6 + 3)] = nullptr;
  g.HillPoints = {{1, 1, 0}, {12, 2, 0}, {2, 3, 0}, {12, 12, 0}, {13, 3, 0}};
  g.RandKey = 31;
  int64_t replay = 31;
  g.SetHillHeights();
  EXPECT_EQ(g.HillPoints[0].z, 1.0f);
  EXPECT_EQ(g.HillPoints[1].z, 1.0f);
  EXPECT_EQ(g.HillPoints[2].z, float(DetPower(0.25, NextRandom(replay))));
  EXPECT_EQ(g.HillPoints[3].z, 1.0f);  // no kind: no draw
  EXPECT_EQ(g.HillPoints[4].z, float(DetPower(4, NextRandom(replay))));
  EXPECT_EQ(g.RandKey, replay);
}

TEST(MapGenerator, HillMapAndNormalisationsNeverDivideByZero) {
  TXMapGenerator g;
  MgSmallGrid(g, 8, 8, 8);
  TXTerrainLocalParamsItem& k = *g.TerrainParamsCollection.Get(0);
  k.MinHeight = 2, k.MaxHeight = 6, k.MaxHillsHeight = 10;
  // No hill points: a flat hill map, normalised to 0.
  g.BuildHillMap();
  g.NormalizeHillMap();
  for (float v : g.LocalHeights.Values()) EXPECT_EQ(v, 0);
  // A fractal map without spread keeps its values.
  g.GlobalHeights.Fill(3);
  g.NormalizeFractalMap();
  EXPECT_EQ(g.GlobalHeights.Get(4, 4), 3);
  // Two points: the nearest's height times (d2 - d1); then scaled to
  // MaxHillsHeight over the block.
  g.HillPoints = {{0, 0, 1}, {8, 0, 0.5f}};
  g.BuildHillMap();
  EXPECT_EQ(g.LocalHeights.Get(0, 0), 64.0f);      // d1 0, d2 64, point 1
  EXPECT_EQ(g.LocalHeights.Get(7, 0), 48 * 0.5f);  // d1 1, d2 49
  EXPECT_EQ(g.LocalHeights.Get(4, 0), 0.0f);       // equally near
  // Spread: the fractal map between MinHeight and MaxHeight.
  for (int32_t x = 0; x <= 8; ++x)
    for (int32_t z = 0; z <= 8; ++z) g.GlobalHeights.At(x, z) = float(x + z);
  g.NormalizeFractalMap();
  EXPECT_EQ(g.GlobalHeights.Get(0, 0), 2.0f);
  EXPECT_EQ(g.GlobalHeights.Get(7, 7), 6.0f);  // the block's points are 0 .. 7
  EXPECT_EQ(g.GlobalHeights.Get(7, 0), 4.0f);
}

TEST(MapGenerator, SlopeRelaxationRunsEachKindInTheLastOfItsPasses) {
  // A 3 x 3 grid with a spike: level 0.5 and factor 1 lower it by 0.5 and
  // hand 0.0625 to each of its eight neighbours.
  {
    TXMapGenerator g;
    MgSmallGrid(g, 2, 2, 2);
    TXTerrainLocalParamsItem& k = *g.TerrainParamsCollection.Get(0);
    k.SmoothLevel = 0.5f, k.SmoothFactor = 1, k.SmoothPasses = 1;
    g.Heights.At(1, 1) = 1;
    g.RelaxSlopes();
    EXPECT_EQ(g.Heights.Get(1, 1), 0.5f);
    for (auto [x, z] : {std::pair{0, 0}, std::pair{0, 2}, std::pair{2, 1}, std::pair{1, 0}})
      EXPECT_EQ(g.Heights.Get(x, z), 0.0625f) << x << ", " << z;
    EXPECT_EQ(g.Heights.Get(3, 3), 0.0f);  // outside the grid
  }
  // Two kinds side by side, a spike on kind B (4 passes): whether kind A
  // (flat) has 4 or 9 passes, B is relaxed 4 times; with 0 passes
  // everywhere nothing moves.
  auto run = [](int32_t passesA, int32_t passesB) {
    TXMapGenerator g;
    MgAddKinds(g, 2);
    MgSmallGrid(g, 32, 32, 32);
    g.GlobalParams.SetCellsResolution(2);
    g.GlobalParams.AllCellsResolution = 2;
    g.GlobalParams.MinCellIndex = 2, g.GlobalParams.MaxCellIndex = 3;
    g.Reset();
    g.InitCellTypes();
    for (int32_t cj : {2, 3}) g.CellTypes[size_t(3 * 6 + cj)] = g.TerrainParamsCollection.Get(1);
    g.TerrainParamsCollection.Get(0)->SmoothPasses = passesA;
    g.TerrainParamsCollection.Get(1)->SmoothPasses = passesB;
    g.Heights.At(24, 10) = 5;
    g.RelaxSlopes();
    return std::vector<float>(g.Heights.Values().begin(), g.Heights.Values().end());
  };
  const auto fourOfFour = run(4, 4), fourOfNine = run(9, 4), threeOfNine = run(9, 3), none = run(0, 0);
  EXPECT_EQ(fourOfNine, fourOfFour);
  EXPECT_NE(threeOfNine, fourOfFour);
  TXMapGenerator flat;
  MgSmallGrid(flat, 32, 32, 32);
  flat.Heights.At(24, 10) = 5;
  EXPECT_EQ(none, std::vector<float>(flat.Heights.Values().begin(), flat.Heights.Values().end()));
}

TEST(MapGenerator, SlopesDisplacementAndTheLowestHeight) {
  TXMapGenerator g;
  MgSmallGrid(g, 4, 4, 4);
  // Flat: 0; a ramp rising one per cell along x: 45 degrees.
  g.BuildSlopeMap();
  EXPECT_EQ(g.Slopes.Get(2, 2), 0.0f);
  for (int32_t x = 0; x < 6; ++x)
    for (int32_t z = 0; z < 6; ++z) g.Heights.At(x, z) = float(x) - 3;
  g.BuildSlopeMap();
  for (int32_t x = 0; x < 4; ++x) EXPECT_NEAR(g.Slopes.Get(x, 1), 45.0f, 1e-4f);
  g.FindMinHeight();
  EXPECT_EQ(g.MinHeightOnMap, -3.0f);
  // Offsets: half a cell along x interpolates; a point sent outside keeps
  // its height.
  g.OffsetX.At(1, 1) = 0.5f;
  g.OffsetZ.At(2, 2) = -4;
  g.DisplaceHeights();
  EXPECT_EQ(g.Heights.Get(1, 1), float((-1.5 + -2.0) / 2));
  EXPECT_EQ(g.Heights.Get(2, 2), -1.0f);
}

TEST(MapGenerator, HeightsReachTheMainVerticesAndEveryBorderPatch) {
  for (int32_t ring : {0, 4}) {
    SCOPED_TRACE(ring);
    MgTerrain t(16, 12, ring);
    TXMapGenerator g;
    MgAddKinds(g, 1);
    g.TargetTerrain = &t.terrain;
    g.GlobalParams.SetCellsResolution(2);
    g.SetupSizes();
    // A marker per grid point.
    for (int32_t x = 0; x < g.Heights.SizeX(); ++x)
      for (int32_t z = 0; z < g.Heights.SizeZ(); ++z) g.Heights.At(x, z) = float(1000 * x + z);
    g.WriteHeights();
    const TXTerrainData& data = *t.terrain.TerrainData();
    const int32_t w = 16, h = 12, b = ring, o = ring ? b + 1 : 0;
    for (int32_t i = 0; i <= w; ++i)
      for (int32_t j = 0; j <= h; ++j) ASSERT_EQ(data.GetVertexHeight(i, h - j), float(1000 * (o + i) + o + j));
    if (!ring) continue;
    const struct {
      TXBorderPatch patch;
      int32_t iLast, jLast, xo, zo;
    } table[] = {{bpLT, b, b, 0, 0},
                 {bpMT, w, b, b + 1, 0},
                 {bpRT, b, b, w + b + 2, 0},
                 {bpLM, b, h, 0, b + 1},
                 {bpRM, b, h, w + b + 2, b + 1},
                 {bpLB, b, b, 0, h + b + 2},
                 {bpMB, w, b, b + 1, h + b + 2},
                 {bpRB, b, b, w + b + 2, h + b + 2}};
    for (const auto& p : table) {
      const TXTerrainDataLite& patch = t.horizon.Borders().Patch(p.patch);
      for (auto [i, j] : {std::pair{0, 0}, std::pair{p.iLast, 0}, std::pair{0, p.jLast}, std::pair{p.iLast, p.jLast}})
        EXPECT_EQ(patch.GetVertexHeight(j, i), float(1000 * (p.xo + i) + p.zo + j))
            << p.patch << ": " << i << ", " << j;
    }
    // The far corner is grid point 2 B + W + 2 (0 .. 386 for 256 + 64).
    EXPECT_EQ(t.horizon.Borders().Patch(bpRB).GetVertexHeight(b, b), float(1000 * (w + 2 * b + 2) + h + 2 * b + 2));
  }
}

TEST(MapGenerator, RequestsOutsideTheLimitsAreRefused) {
  const struct {
    int32_t w, h, ring, cells;
    bool ok;
  } cases[] = {{16, 16, 0, 1, true},    {1024, 1024, 256, 64, true}, {15, 64, 0, 4, false},  {64, 1025, 0, 4, false},
               {64, 64, 257, 4, false}, {64, 64, 0, 0, false},       {64, 64, 0, 65, false}, {-5, 64, 0, 4, false}};
  for (const auto& c : cases)
    EXPECT_EQ(TXMapGenerator::CheckRequest(c.w, c.h, c.ring, c.cells).empty(), c.ok)
        << c.w << " x " << c.h << " ring " << c.ring << " cells " << c.cells;
}

// No libm transcendental in mapgen/: they may differ in their last bits
// between machines; base/maths/detmath.h stands in.
TEST(MapGenerator, MapGenerationCallsNoTranscendentalOfTheRunTimeLibrary) {
  const std::regex call(
      R"(\b(std::)?(sin|cos|tan|asin|acos|atan|atan2|sinh|cosh|tanh|exp|exp2|expm1|log|log2|log10|log1p|pow|cbrt|hypot|erf|tgamma|lgamma)[fl]?\s*\()");
  int32_t files = 0;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(std::filesystem::path(ENGINE_SOURCE_DIR) / "mapgen")) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path());
    std::string line;
    for (int32_t n = 1; std::getline(in, line); ++n) {
      const std::string code = line.substr(0, line.find("//"));
      EXPECT_FALSE(std::regex_search(code, call)) << entry.path().string() << ":" << n << ": " << line;
    }
    ++files;
  }
  EXPECT_GT(files, 10);
}

// The key after the sample request below.
constexpr int64_t kMgRecordedKey = 3857595925;

// A whole generation through the sample project: the "Temperate" zone's
// "Mixed" preset on 64 x 64 cells with the border ring.
TEST(MapGenerator, AGenerationThroughTheProjectFillsTheTerrainAndCleansUp) {
  test::SampleProject sample;
  TXProject& project = *sample.project;
  auto* g = dynamic_cast<TXMapGenerator*>(&project.MapGen());
  ASSERT_NE(g, nullptr);
  // The pattern player exists with an object: its objects go.
  TXPlayer* nature = project.Players().AddPlayer();
  nature->PlayerName = "Nature";
  auto generate = [&](int64_t key, const std::string& light) {
    project.GenerateMap("", "Temperate", "Mixed", 64, 64, 4, key, project.Map().SeasonSet, 0, "", "", "", "", "", "",
                        "", "", light, "", true, "");
  };
  test::GenerationLog logged;
  generate(123456, "");
  const std::string log = logged.Text();
  auto* terrain = dynamic_cast<TXTerrain*>(project.Terrain());
  ASSERT_NE(terrain, nullptr);
  ASSERT_EQ(terrain->Width(), 64);
  float lo = 1e9f, hi = -1e9f;
  for (int32_t r = 0; r <= 64; ++r)
    for (int32_t c = 0; c <= 64; ++c) {
      lo = std::min(lo, terrain->TerrainData()->GetVertexHeight(r, c));
      hi = std::max(hi, terrain->TerrainData()->GetVertexHeight(r, c));
    }
  EXPECT_GT(hi - lo, 0.5f);
  ASSERT_TRUE(terrain->Borders && terrain->Borders->Enabled());
  float patchHi = 0;
  for (int32_t p = 0; p < BorderPatchCount; ++p) {
    const TXTerrainDataLite& patch = terrain->Borders->Patch(p);
    for (int32_t r = 0; r <= patch.Rows(); ++r)
      for (int32_t c = 0; c <= patch.Cols(); ++c) patchHi = std::max(patchHi, std::fabs(patch.GetVertexHeight(r, c)));
  }
  EXPECT_GT(patchHi, 0.5f);
  // The pattern player: made anew by the generation (the map's players
  // were cleared), named, of the race, without control.
  TXPlayer* player = project.Players().FindPlayerByName("Nature");
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(g->PatternPlayer, player);
  EXPECT_EQ(player->ControlMode, TXControlMode::cmNone);
  ASSERT_NE(player->PlayerRace(), nullptr);
  EXPECT_EQ(player->PlayerRace()->Name, "Men");
  // Work arrays empty, patterns unloaded, the log's two timer lines.
  EXPECT_TRUE(g->Heights.Values().empty());
  EXPECT_TRUE(g->CellTypes.empty());
  EXPECT_EQ(g->GlobalHeights.SizeX(), 0);
  auto* patterns = dynamic_cast<TXPatternCollection*>(&project.PatternCollection());
  ASSERT_NE(patterns, nullptr);
  for (int32_t i = 0; i < patterns->Count(); ++i) EXPECT_TRUE(patterns->GetPattern(i)->VertexHeights.empty());
  const size_t horizon = log.find("Updating horizon texture"), finished = log.find("Generation finished");
  EXPECT_NE(horizon, std::string::npos);
  EXPECT_NE(finished, std::string::npos);
  EXPECT_LT(horizon, finished);
  EXPECT_LT(log.find("Adding patterns"), horizon);
  // The zone's stone rings (two standards each) and groves (three oaks)
  // stand on the map and its ring, their objects the pattern player's.
  const int32_t objectsPer[] = {2, 3};
  auto expectedObjects = [&](bool ringsBareOffTheMap) {
    int32_t objects = 0;
    for (const auto& placed : g->Placements)
      if (!(ringsBareOffTheMap && placed.Cover == 0 && !g->InsideMap(placed.X, placed.Z)))
        objects += objectsPer[placed.Cover];
    return objects;
  };
  auto objectBits = [&] {
    std::vector<float> bits;
    TXPlayer* nature = g->PatternPlayer;
    for (int32_t i = 0; i < nature->GetGameObjectCount(); ++i) {
      const TVec3f at = nature->GetGameObjectAt(i)->Position().GetAsAffine();
      bits.insert(bits.end(), {at.x, at.y, at.z});
    }
    return bits;
  };
  const auto firstPlacements = g->Placements;
  EXPECT_GT(g->MPatternCount, 0);
  EXPECT_GT(g->BPatternCount, 0);
  EXPECT_EQ(player->GetGameObjectCount(), expectedObjects(false));
  const std::vector<float> firstObjects = objectBits();
  // The season pick drew one value after the offsets; the whole run's key
  // is recorded (a change means every peer's maps change).
  ASSERT_FALSE(g->Ledger.empty());
  EXPECT_EQ(g->Ledger.back().Stage, "light");
  EXPECT_EQ(g->Ledger.back().Draws, 1);
  EXPECT_TRUE(g->ChosenLightPattern == "Day" || g->ChosenLightPattern == "Dusk") << g->ChosenLightPattern;
  EXPECT_EQ(g->RandKey, kMgRecordedKey);
  // The same request again gives the same heights.
  std::vector<float> first;
  for (int32_t r = 0; r <= 64; ++r)
    for (int32_t c = 0; c <= 64; ++c) first.push_back(terrain->TerrainData()->GetVertexHeight(r, c));
  const std::string firstLight = g->ChosenLightPattern;
  generate(123456, "Dusk");
  std::vector<float> second;
  for (int32_t r = 0; r <= 64; ++r)
    for (int32_t c = 0; c <= 64; ++c) second.push_back(terrain->TerrainData()->GetVertexHeight(r, c));
  EXPECT_EQ(first, second);
  ASSERT_EQ(g->Placements.size(), firstPlacements.size());
  EXPECT_EQ(objectBits(), firstObjects);
  // Stone rings off the map without their objects: the same copies.
  auto* zone = g->ClimaticZonesCollection.CurrentZone();
  ASSERT_NE(zone, nullptr);
  zone->PatternCovers[0]->NoObjectsOnBorder = true;
  generate(123456, "");
  zone->PatternCovers[0]->NoObjectsOnBorder = false;
  ASSERT_EQ(g->Placements.size(), firstPlacements.size());
  EXPECT_EQ(g->PatternPlayer->GetGameObjectCount(), expectedObjects(true));
  EXPECT_LT(expectedObjects(true), expectedObjects(false));
  // A light pattern named: no draw (when the environment has patterns),
  // else the season pick.
  EXPECT_EQ(g->ChosenLightPattern.empty(), false);

  // Out of limits: refused, the map stays as it is.
  test::GenerationLog refusal;
  project.GenerateMap("", "Temperate", "Mixed", 2048, 64, 4, 1, project.Map().SeasonSet, 0, "", "", "", "", "", "", "",
                      "", "", "", false, "");
  EXPECT_EQ(terrain->Width(), 64);
  EXPECT_NE(project.Players().FindPlayerByName("Nature"), nullptr);
  EXPECT_NE(refusal.Text().find("A map generation is refused"), std::string::npos);
}

}  // namespace
}  // namespace engine
