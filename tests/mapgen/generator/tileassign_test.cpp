// Tile assignment of a generated map: the block choice from the mean
// height and the zone's height zones, the coarse tiles, the refinement
// steps, slope tiles, and the tiles written into the four corner bytes of
// the terrain's cells and of its eight border patches.
#include <gtest/gtest.h>

#include "base/maths/seededrandom.h"
#include "mapgen/generator/mapgenerator.h"
#include "terrain/borders/horizon.h"
#include "terrain/borders/terrainborders.h"
#include "terrain/grid/terraindata.h"
#include "terrain/terrain.h"
#include "tests/mapgen/mapgen_fixture.h"

namespace engine {
namespace {

// A generator over a fw x fh area without terrain or ring, with one zone
// (current) and its lowest height 0.
struct TaGrid {
  TXMapGenerator g;
  TXClimaticZoneItem* zone;
  TaGrid(int32_t fw, int32_t fh) {
    g.TerrainParamsCollection.Add();
    g.GlobalParams.SetCellsResolution(1);
    int32_t size = 1;
    while (size < std::max(fw, fh)) size *= 2;
    g.GlobalParams.Size = size;
    g.GlobalParams.AllCellsResolution = 1;
    g.GlobalParams.MinCellIndex = g.GlobalParams.MaxCellIndex = 1;
    g.BorderEnabled = false;
    g.FinalWidth = fw, g.FinalHeight = fh, g.Delta = 1;
    g.Reset();
    g.InitCellTypes();
    zone = g.ClimaticZonesCollection.Add();
    g.ClimaticZonesCollection.SetCurrentIndex(0);
  }
  // A height zone (min, max) with covers of (frequency, summer tile).
  TXHeightTileZoneItem& HeightZone(float min, float max, std::vector<std::pair<float, int32_t>> covers) {
    zone->HeightTileZones.push_back(std::make_unique<TXHeightTileZoneItem>());
    TXHeightTileZoneItem& z = *zone->HeightTileZones.back();
    z.MinHeight = min, z.MaxHeight = max;
    for (auto [frequency, tile] : covers) {
      z.TileCovers.push_back(std::make_unique<TXTileCoverItem>());
      z.TileCovers.back()->Frequency = frequency;
      z.TileCovers.back()->Tiles[0].Index = tile;
    }
    return z;
  }
  TXAngleTileZoneItem& AngleZone(float min, float max, float probability, int32_t tile) {
    zone->AngleTileZones.push_back(std::make_unique<TXAngleTileZoneItem>());
    TXAngleTileZoneItem& a = *zone->AngleTileZones.back();
    a.MinAngle = min, a.MaxAngle = max, a.Probability = probability, a.Tiles[0].Index = tile;
    return a;
  }
};

TEST(TileAssignment, BlockChoiceFromTheMeanHeightAndTheHeightZones) {
  struct Case {
    const char* what;
    float height;  // every point inside
    std::vector<std::tuple<float, float, std::vector<std::pair<float, int32_t>>>> zones;
    int64_t key;
    int32_t want;  // tile of point (1, 1); 0 when nothing is written
    int32_t draws;
  };
  const Case cases[] = {
      {"inside the zone", 2, {{1, 3, {{1, 5}}}}, 7, 5, 1},
      {"on the lower bound: outside", 1, {{1, 3, {{1, 5}}}}, 7, 0, 0},
      {"on the upper bound: outside", 3, {{1, 3, {{1, 5}}}}, 7, 0, 0},
      {"overlapping zones: the last decides", 2, {{1, 3, {{1, 5}}}, {0, 4, {{1, 6}}}}, 7, 6, 2},
      {"a cover whose tile is -1 is skipped", 2, {{1, 3, {{5, -1}, {1, 7}}}}, 7, 7, 1},
      {"no usable cover writes nothing", 2, {{1, 3, {{5, -1}}}}, 7, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TaGrid t(16, 16);
    for (const auto& [min, max, covers] : c.zones) t.HeightZone(min, max, covers);
    for (int32_t x = 0; x <= 16; ++x)
      for (int32_t z = 0; z <= 16; ++z) t.g.Heights.At(x, z) = c.height;
    t.g.RandKey = c.key;
    int64_t replay = c.key;
    t.g.ChooseBlockTiles(8, 0, 0, t.g.FineTiles);
    EXPECT_EQ(t.g.FineTiles.Get(1, 1), c.want);
    EXPECT_EQ(t.g.FineTiles.Get(7, 7), c.want);
    EXPECT_EQ(t.g.FineTiles.Get(8, 8), 0);
    for (int32_t i = 0; i < c.draws; ++i) NextRandom(replay);
    EXPECT_EQ(t.g.RandKey, replay);
  }
  // The mean divides by n^2 even where the block reaches past the area:
  // block (2, 2) of a 16 x 16 area holds only point (16, 16).
  {
    TaGrid t(16, 16);
    t.HeightZone(0.5f, 100, {{1, 4}});
    t.g.Heights.At(16, 16) = 64;  // mean 1 over 64 points; 64 over one
    t.g.ChooseBlockTiles(8, 2, 2, t.g.FineTiles);
    EXPECT_EQ(t.g.FineTiles.Get(16, 16), 4);
    TaGrid u(16, 16);
    u.HeightZone(1.5f, 100, {{1, 4}});
    u.g.Heights.At(16, 16) = 64;
    u.g.ChooseBlockTiles(8, 2, 2, u.g.FineTiles);
    EXPECT_EQ(u.g.FineTiles.Get(16, 16), 0);
  }
  // The cover walk: the running sum reaches the draw times the total; a
  // draw of 0 takes the first cover (also when its frequency is 0).
  for (auto [draw, want] : {std::pair{0.0f, 3}, std::pair{0.1f, 2}, std::pair{0.6f, 5}}) {
    TaGrid t(8, 8);
    t.HeightZone(-1, 1, {{0, 3}, {2, 2}, {2, 5}});
    t.g.RandKey = test::KeyBeforeDraw(uint32_t(double(draw) * 4294967296.0));
    t.g.ChooseBlockTiles(8, 0, 0, t.g.FineTiles);
    EXPECT_EQ(t.g.FineTiles.Get(0, 0), want) << draw;
  }
}

TEST(TileAssignment, StagesDrawPerBlockAndRefineByTheChangeFactor) {
  // 256 x 256 without a ring: 33 x 33 coarse blocks, one draw each where a
  // zone matches; without any zone no draw and tiles 0.
  {
    TaGrid t(256, 256);
    t.HeightZone(-1, 1, {{1, 3}});
    t.g.RandKey = 5;
    int64_t replay = 5;
    t.g.BuildCoarseTiles();
    for (int32_t i = 0; i < 33 * 33; ++i) NextRandom(replay);
    EXPECT_EQ(t.g.RandKey, replay);
    EXPECT_EQ(t.g.CoarseTiles.Get(256, 256), 3);
    TaGrid none(256, 256);
    none.g.ClimaticZonesCollection.Clear();
    none.g.RandKey = 5;
    none.g.AssignTiles();
    EXPECT_EQ(none.g.RandKey, 5);
    for (uint8_t v : none.g.FineTiles.Cells()) ASSERT_EQ(v, 0);
  }
  // Heights rising by 1 every 8 points along x: coarse blocks take the
  // band's tile; refinement with factor 0 keeps them, with factor 1 the
  // 1 x 1 step chooses every point from its own height.
  for (float factor : {0.0f, 1.0f}) {
    SCOPED_TRACE(factor);
    TaGrid t(32, 32);
    t.g.GlobalParams.TileChangeFactor = factor;
    for (int32_t band = 0; band < 5; ++band) t.HeightZone(float(band) - 0.5f, float(band) + 0.5f, {{1, band + 1}});
    for (int32_t x = 0; x <= 32; ++x)
      for (int32_t z = 0; z <= 32; ++z)
        t.g.Heights.At(x, z) = x < 32 && z < 32 ? float(x / 8) + (x % 8 == 7 ? 0.4f : 0) : 0;
    t.g.RandKey = 99;
    t.g.AssignTiles();
    // Point 7 of each band stands 0.4 higher: at the 1 x 1 step it is still
    // in its band's zone; the coarse mean of the block is band + 0.05.
    EXPECT_EQ(t.g.FineTiles.Get(3, 3), 1);
    EXPECT_EQ(t.g.FineTiles.Get(15, 20), 2);
    EXPECT_EQ(t.g.FineTiles.Get(31, 0), 4);
    // The draws: 5 x 5 coarse blocks; refinement 9 x 9 + 17 x 17 + 33 x 33
    // blocks, one each, plus one per re-chosen block with factor 1.
    int64_t replay = 99;
    const int32_t draws = 25 + (81 + 289 + 1089) * (factor == 1.0f ? 2 : 1);
    for (int32_t i = 0; i < draws; ++i) NextRandom(replay);
    EXPECT_EQ(t.g.RandKey, replay);
  }
  // Slope tiles: an angle zone of probability 0 never applies, of 1 always;
  // a later zone overwrites an earlier one; one draw per usable match.
  {
    TaGrid t(8, 8);
    t.AngleZone(10, 50, 1.0f, 7);
    t.AngleZone(30, 50, 0.0f, 8);
    t.AngleZone(30, 50, 1.0f, -1);  // not usable: no draw
    for (int32_t x = 0; x < 8; ++x)
      for (int32_t z = 0; z < 8; ++z) t.g.Slopes.At(x, z) = x < 4 ? 20.0f : 40.0f;
    t.g.RandKey = 1;
    t.g.BuildSlopeTiles();
    EXPECT_EQ(t.g.FineTiles.Get(1, 1), 7);
    EXPECT_EQ(t.g.FineTiles.Get(6, 6), 7);
    int64_t replay = 1;
    // Grid 0 .. FW + D - 2 = 7 both ways: 64 points in the first zone's
    // band, the 32 of the right half in the second's too.
    for (int32_t i = 0; i < 64 + 32; ++i) NextRandom(replay);
    EXPECT_EQ(t.g.RandKey, replay);
  }
}

// A tile per grid point: (x * 7 + z * 3) mod 251, distinct along both axes.
uint8_t TaMarker(int32_t x, int32_t z) { return uint8_t((x * 7 + z * 3) % 251); }

TEST(TileAssignment, TilesReachTheCellsOfTheMapAndEveryPatch) {
  for (int32_t ring : {0, 4}) {
    SCOPED_TRACE(ring);
    TXHorizonRender horizon;
    TXTerrain terrain;
    terrain.BindWorld(nullptr, nullptr, &horizon.Borders());
    terrain.SetSize(12, 10);
    if (ring) {
      horizon.Borders().SetEnabled(true);
      horizon.Borders().SetGeometry(float(ring), 4);
    } else {
      horizon.Borders().Disable();
    }
    TXMapGenerator g;
    g.TerrainParamsCollection.Add();
    g.TargetTerrain = &terrain;
    g.GlobalParams.SetCellsResolution(2);
    g.SetupSizes();
    for (int32_t x = 0; x < g.FineTiles.SizeX(); ++x)
      for (int32_t z = 0; z < g.FineTiles.SizeY(); ++z) g.FineTiles.At(x, z) = TaMarker(x, z);
    TXTerrainData& data = *terrain.TerrainData();
    TXTerrainCell before = data.GetTileCell(3, 4);
    before.Variant = 9;
    data.SetTileCell(3, 4, before);
    g.WriteTiles();
    const int32_t w = 12, h = 10, b = ring;
    for (int32_t i = 0; i < w; ++i)
      for (int32_t j = 0; j < h; ++j) {
        const TXTerrainCell cell = data.GetTileCell(i, j);
        const std::array<uint8_t, 4> want = {TaMarker(b + i, b + j), TaMarker(b + i, b + j + 1),
                                             TaMarker(b + i + 1, b + j), TaMarker(b + i + 1, b + j + 1)};
        ASSERT_EQ(cell.Types, want) << i << ", " << j;
      }
    EXPECT_EQ(data.GetTileCell(3, 4).Variant, 9);
    if (!ring) continue;
    // Every half-cell of the ring: the patch of its bands, its row and
    // column, its byte.
    const TXBorderPatch patches[3][3] = {{bpLT, bpMT, bpRT}, {bpLM, bpLM, bpRM}, {bpLB, bpMB, bpRB}};
    int32_t checked = 0;
    for (int32_t xg = 0; xg < 4 * b + 2 * w; ++xg)
      for (int32_t zg = 0; zg < 4 * b + 2 * h; ++zg) {
        const int32_t cb = xg < 2 * b ? 0 : xg < 2 * b + 2 * w ? 1 : 2;
        const int32_t rb = zg < 2 * b ? 0 : zg < 2 * b + 2 * h ? 1 : 2;
        if (cb == 1 && rb == 1) continue;
        const int32_t r = rb == 0 ? b - 1 - zg / 2 : rb == 1 ? b + h - 1 - zg / 2 : 2 * b + h - 1 - zg / 2;
        const int32_t c = cb == 0 ? xg / 2 : cb == 1 ? xg / 2 - b : xg / 2 - b - w;
        const TXTerrainDataLite& patch = horizon.Borders().Patch(patches[rb][cb]);
        ASSERT_LT(r, patch.Rows());
        ASSERT_LT(c, patch.Cols());
        EXPECT_EQ(patch.GetTileCell(r, c).Types[size_t(xg % 2 + 2 * (1 - zg % 2))],
                  TaMarker((xg + 1) / 2, (zg + 1) / 2))
            << xg << ", " << zg;
        ++checked;
      }
    EXPECT_GT(checked, 0);
  }
}

}  // namespace
}  // namespace engine
