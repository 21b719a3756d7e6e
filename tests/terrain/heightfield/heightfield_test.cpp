// The height field's sectors, its invalidation by terrain edits, the ramp
// heights it samples and the ground layers of a cell (no GL: the builds
// themselves are tested in the gl program).
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "../grid/terrain_fixture.h"
#include "base/ground/groundgeometry.h"
#include "content/tiles/tiles.h"
#include "render/context/opengl.h"
#include "render/materials/materiallibrary.h"
#include "terrain/grid/cliffblocks.h"
#include "terrain/grid/terraindata.h"
#include "terrain/grid/terrainsets.h"
#include "terrain/heightfield/heightfieldmesh.h"

using namespace engine;
using namespace engine::test;

namespace {

// A rows x cols grid, a terrain set of the given blocks and a height field
// over both.
struct Ground {
  TXTerrainData data;
  std::vector<std::unique_ptr<TXTileBlock>> blocks;
  TXTileBlock null;
  TXTerrainSet set;
  TXHeightField field;  // after the data: unhooks itself first

  Ground(int32_t rows, int32_t cols) {
    data.SetSize(rows, cols);
    data.ResetCliffCells(-1);
    set.NULLTileBlock = &null;
    field.SetTerrainData(&data);
    field.SetTerrainSet(&set);
  }
  TXTileBlock* AddBlock(TXTileScheme scheme, TXTileType type, int32_t lib) {
    blocks.push_back(std::make_unique<TXTileBlock>());
    TXTileBlock* b = blocks.back().get();
    b->TileScheme = scheme;
    b->TileType = type;
    b->LibMatIndex = lib;
    set.AddBlock(b, nullptr);
    return b;
  }
  void Types(int32_t row, int32_t col, std::array<uint8_t, 4> types, uint8_t variant) {
    data.SetTileCell(row, col, {types, variant});
  }
  // The mesh corner GetCellLayers takes for cell (row, col).
  float CornerX(int32_t row) const { return float(row - data.Rows() / 2); }
  float CornerY(int32_t col) const { return float(data.Cols() - col - data.Cols() / 2); }
  int32_t Layers(int32_t row, int32_t col, TXHeightFieldLayers& layers) {
    int32_t count = -1;
    field.GetCellLayers(nullptr, layers, count, CornerX(row), CornerY(col));
    return count;
  }
  std::set<std::pair<int32_t, int32_t>> DirtySectors() const {
    std::set<std::pair<int32_t, int32_t>> out;
    for (int32_t i = 0; i < field.SectorRows(); ++i)
      for (int32_t j = 0; j < field.SectorCols(); ++j)
        if (field.Sector(i, j)->Dirty) out.insert({i, j});
    return out;
  }
  void CleanSectors() {
    field.CreateSectors();
    for (int32_t i = 0; i < field.SectorRows(); ++i)
      for (int32_t j = 0; j < field.SectorCols(); ++j) field.Sector(i, j)->Dirty = false;
  }
};

void ExpectCorners(const std::array<TTexPoint, 4>& got, const std::array<TTexPoint, 4>& want, const char* what) {
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_FLOAT_EQ(got[k].x, want[k].x) << what << " slot " << k;
    EXPECT_FLOAT_EQ(got[k].y, want[k].y) << what << " slot " << k;
  }
}

}  // namespace

TEST(HeightFieldSectors, WholeSectorsOnlyAndTheirBounds) {
  Ground g(40, 40);
  EXPECT_TRUE(g.field.SectorsInvalid());
  g.field.CreateSectors();
  EXPECT_FALSE(g.field.SectorsInvalid());
  ASSERT_EQ(g.field.SectorRows(), 2);
  ASSERT_EQ(g.field.SectorCols(), 2);
  const TXHeightFieldSector* s = g.field.Sector(1, 1);
  EXPECT_EQ(s->X0, -4);
  EXPECT_EQ(s->X1, 12);
  EXPECT_EQ(s->Y0, -12);
  EXPECT_EQ(s->Y1, 4);
  EXPECT_EQ(g.field.Sector(2, 0), nullptr);
  struct Case {
    float at;
    int32_t sector;
  };
  for (const Case& c : {Case{-20, 0}, Case{-4.5f, 0}, Case{-4, 1}, Case{19.9f, 1}, Case{100, 1}, Case{-100, 0}}) {
    EXPECT_EQ(g.field.SectorRowOf(c.at), c.sector) << c.at;
    EXPECT_EQ(g.field.SectorColOf(c.at), c.sector) << c.at;
  }
  // The last 8 rows and columns belong to no sector: changes there mark
  // nothing.
  g.CleanSectors();
  g.field.InvalidateAround(36, 36);
  g.field.InvalidateAround(36, 5);
  EXPECT_EQ(g.DirtySectors(), (std::set<std::pair<int32_t, int32_t>>{}));
  g.field.InvalidateAround(31, 5);  // reaches row 32: only sector (1, 0)
  EXPECT_EQ(g.DirtySectors(), (std::set<std::pair<int32_t, int32_t>>{{1, 0}}));

  // A new grid size drops the sectors.
  g.data.SetSize(16, 16);
  EXPECT_TRUE(g.field.SectorsInvalid());
  g.field.CreateSectors();
  EXPECT_EQ(g.field.SectorRows(), 1);
}

TEST(HeightFieldSectors, EditsMarkTheSectorsAroundTheChangedCellsOnly) {
  Ground g(64, 64);
  std::vector<std::pair<float, float>> rebuilt;
  g.field.OnCellRebuilt = [&](float x, float z) { rebuilt.emplace_back(x, z); };
  // A vertex brush off-centre, where vertex and cell columns differ.
  g.CleanSectors();
  const Snapshot before(g.data);
  g.data.RaiseHeights(-15, 18, 1, 3, true);
  const std::set<Cell> vertices = Snapshot::ChangedVertices(before, Snapshot(g.data));
  ASSERT_FALSE(vertices.empty());
  // Every sector under a cell that touches a changed vertex must be built
  // again; none more than two cells away from one.
  std::set<std::pair<int32_t, int32_t>> needed, reachable;
  for (const Cell& v : vertices)
    for (int32_t r = v.first - 3; r <= v.first + 2; ++r)
      for (int32_t c = 64 - v.second - 3; c <= 64 - v.second + 2; ++c) {
        if (r < 0 || r >= 64 || c < 0 || c >= 64) continue;
        const bool touches = r >= v.first - 1 && r <= v.first && c >= 64 - v.second - 1 && c <= 64 - v.second;
        if (touches) needed.insert({r / 16, c / 16});
        reachable.insert({r / 16, c / 16});
      }
  const auto dirty = g.DirtySectors();
  for (const auto& s : needed) EXPECT_TRUE(dirty.count(s)) << "sector " << s.first << ", " << s.second;
  for (const auto& s : dirty) EXPECT_TRUE(reachable.count(s)) << "sector " << s.first << ", " << s.second;
  EXPECT_LT(dirty.size(), 16u);
  ASSERT_FALSE(rebuilt.empty());

  // A cell edit: the sectors of its 3 x 3 cells.
  g.CleanSectors();
  rebuilt.clear();
  TXTerrainCliffCell cell = g.data.GetCliffCell(47, 16);
  cell.Levels = {1, 1, 1, 1};
  g.data.SetCliffCell(47, 16, cell);
  EXPECT_EQ(g.DirtySectors(), (std::set<std::pair<int32_t, int32_t>>{{2, 0}, {2, 1}, {3, 0}, {3, 1}}));
  ASSERT_EQ(rebuilt.size(), 1u);
  EXPECT_EQ(rebuilt[0], std::make_pair(15.0f, -16.0f));
}

TEST(HeightFieldSectors, NothingIsBuiltWithoutMultitextureOrAMaterialLibrary) {
  const bool saved = GLCaps.ARB_multitexture;
  GLCaps.ARB_multitexture = false;
  Ground g(32, 32);
  TKRTMaterialLibrary materials;
  g.field.SetMaterialLibrary(&materials);
  g.field.RebuildSector(0, 0);
  EXPECT_EQ(g.field.SectorsBuilt, 0);
  EXPECT_TRUE(g.field.Sector(0, 0)->Dirty);
  GLCaps.ARB_multitexture = saved;
}

// ---------------------------------------------------------------------------
// Quarter levels and sampled heights

TEST(HeightFieldSampling, RampQuartersBesideAHigherMarkedQuarterRiseHalfALevel) {
  Ground g(8, 8);
  // Mesh point (x, y) = (-1, 1): vertex (3, 5), cell (3, 3), quarter (6, 6).
  g.data.SetVertexHeight(3, 5, 0.25f);
  auto cellAt = [&](int32_t row, int32_t col, std::array<int8_t, 4> levels, std::array<uint8_t, 4> ramps) {
    TXTerrainCliffCell cell = g.data.GetCliffCell(row, col);
    cell.Levels = levels;
    cell.Ramps = ramps;
    g.data.SetCliffCell(row, col, cell);
  };
  struct Case {
    const char* what;
    std::array<uint8_t, 4> ownRamps;
    std::array<int8_t, 4> neighbourLevels;
    std::array<uint8_t, 4> neighbourRamps;
    float height;
  };
  // The cell's levels are (1, 0, 1, 1): Levels[0] 1, MinLevel 0.
  const Case cases[] = {
      {"marked beside a marked quarter one level up", {1, 0, 0, 0}, {2, 2, 2, 2}, {1, 0, 0, 0}, 0 + 0.25f + 0.5f},
      {"not marked itself", {0, 1, 1, 1}, {2, 2, 2, 2}, {1, 1, 1, 1}, 1 + 0.25f},
      {"the neighbour not marked", {1, 0, 0, 0}, {2, 2, 2, 2}, {0, 1, 1, 1}, 1 + 0.25f},
      {"the neighbour two levels up", {1, 0, 0, 0}, {3, 3, 3, 3}, {1, 0, 0, 0}, 1 + 0.25f},
  };
  g.field.CreateSectors();
  for (const Case& c : cases) {
    cellAt(3, 3, {1, 0, 1, 1}, c.ownRamps);
    cellAt(2, 4, c.neighbourLevels, c.neighbourRamps);  // the diagonal neighbour
    EXPECT_FLOAT_EQ(g.field.GetSurfaceHeight(-1, 1), c.height) << c.what;
    EXPECT_EQ(g.field.GetQuarterLevel(6, 6), c.height == 0.75f ? 1 : 0) << c.what;
  }
  // Before the sectors exist no quarter is derived.
  g.field.FreeSectors();
  cellAt(2, 4, {2, 2, 2, 2}, {1, 0, 0, 0});
  cellAt(3, 3, {1, 0, 1, 1}, {1, 0, 0, 0});
  EXPECT_FLOAT_EQ(g.field.GetSurfaceHeight(-1, 1), 1.25f);
  EXPECT_EQ(g.field.GetQuarterLevel(-1, 0), 0);
}

TEST(HeightFieldSampling, DominantTileBlockTakesTheMostQuartersAndTheLowerOnATie) {
  Ground g(8, 8);
  for (int i = 0; i < 4; ++i) g.AddBlock(TXTileScheme::tsSingle, TXTileType::ttUsual, i);
  g.field.CreateSectors();
  // World (x, z) = (-1, 2): cell (3, 6).
  struct Case {
    std::array<uint8_t, 4> types;
    int32_t block;
  };
  const Case cases[] = {{{2, 1, 2, 1}, 1}, {{3, 3, 0, 1}, 3}, {{0, 1, 2, 3}, 0}, {{2, 2, 2, 2}, 2}};
  for (const Case& c : cases) {
    g.Types(3, 6, c.types, 0);
    EXPECT_EQ(g.field.GetDominantTileBlock(-1, 2), g.blocks[size_t(c.block)].get());
  }
  EXPECT_EQ(g.field.GetDominantTileBlock(-4, 0), nullptr);
  EXPECT_EQ(g.field.GetDominantTileBlock(0, 4.5f), nullptr);
}

// ---------------------------------------------------------------------------
// Ground layers

TEST(HeightFieldLayers, OneTextureBlocksTakeTheirMaskTilesAndTheLowestCoversTheCell) {
  Ground g(40, 40);
  g.AddBlock(TXTileScheme::tsSingle, TXTileType::ttUsual, 300);  // material 300: its low byte, 44
  g.AddBlock(TXTileScheme::tsSingle, TXTileType::ttUsual, 7);
  g.AddBlock(TXTileScheme::tsTriple, TXTileType::ttUsual, 9);
  TXHeightFieldLayers layers;
  // Four equal types: one layer with the full mask, tile 15 for an odd
  // variant: pixels (192, 192) of 256, second coordinates flipped.
  g.Types(13, 17, {1, 1, 1, 1}, 3);
  ASSERT_EQ(g.Layers(13, 17, layers), 1);
  EXPECT_EQ(layers[0].Material, 7);
  ExpectCorners(layers[0].Set0, {TTexPoint{0.75f, 0.25f}, {1, 0.25f}, {1, 0}, {0.75f, 0}}, "full");
  // Two types: the lower whole (mask 15, tile 0 for an even variant), the
  // other on quarters 1 and 3 (mask 2 + 1 = 3, tile 12: pixels (192, 0)).
  g.Types(13, 17, {0, 1, 0, 1}, 4);
  ASSERT_EQ(g.Layers(13, 17, layers), 2);
  EXPECT_EQ(layers[0].Material, 44);
  ExpectCorners(layers[0].Set0, {TTexPoint{0, 1}, {0.25f, 1}, {0.25f, 0.75f}, {0, 0.75f}}, "lower");
  EXPECT_EQ(layers[1].Material, 7);
  ExpectCorners(layers[1].Set0, {TTexPoint{0.75f, 1}, {1, 1}, {1, 0.75f}, {0.75f, 0.75f}}, "upper");
  // A scheme that is not drawn emits nothing.
  g.Types(13, 17, {2, 2, 2, 1}, 0);
  ASSERT_EQ(g.Layers(13, 17, layers), 1);
  EXPECT_EQ(layers[0].Material, 7);
  // Outside the grid: nothing.
  EXPECT_EQ(g.Layers(40, 17, layers), 0);
}

TEST(HeightFieldLayers, TwoTextureBlocksTakeTheCellPlaceAndTheEdgeMask) {
  Ground g(40, 40);
  for (int i = 0; i < 2; ++i) g.AddBlock(TXTileScheme::tsSingle, TXTileType::ttUsual, i);
  TXTileBlock* low = g.AddBlock(TXTileScheme::tsDouble, TXTileType::ttExtended, 4);
  low->XOffset = low->YOffset = 1 / 256.0f;
  g.AddBlock(TXTileScheme::tsSingle, TXTileType::ttUsual, 5);
  g.AddBlock(TXTileScheme::tsSingle, TXTileType::ttUsual, 5);
  TXTileBlock* high = g.AddBlock(TXTileScheme::tsDouble, TXTileType::ttExtended, 6);
  high->XOffset = high->YOffset = 1 / 256.0f;
  // Cell (13, 17): corner (x, y) = (-7, 3); its place in the 8 x 8 texture
  // is ((20 - 7) mod 8, (20 + 3) mod 8) = (5, 7): pixels (320, 448) of 512.
  g.Types(13, 17, {2, 2, 2, 5}, 1);
  TXHeightFieldLayers layers;
  ASSERT_EQ(g.Layers(13, 17, layers), 2);
  const std::array<TTexPoint, 4> place = {TTexPoint{0.625f, 1}, {0.75f, 1}, {0.75f, 0.875f}, {0.625f, 0.875f}};
  struct Case {
    int32_t material;
    std::array<TTexPoint, 4> mask;
  };
  const float d = 1 / 256.0f;
  const Case cases[] = {
      // The lowest type: mask 0, entry 16 for an odd variant: pixels (256, 0)
      // of 512 x 256, inset by the block's offsets.
      {4, {TTexPoint{0.625f - d, 0.75f + d}, {0.5f + d, 0.75f + d}, {0.5f + d, 1 - d}, {0.625f - d, 1 - d}}},
      // Type 5 on quarter 3 alone: mask 1, entry 18: pixels (256, 128), no
      // inset.
      {6, {TTexPoint{0.625f, 0.25f}, {0.5f, 0.25f}, {0.5f, 0.5f}, {0.625f, 0.5f}}},
  };
  for (int32_t n = 0; n < 2; ++n) {
    EXPECT_EQ(layers[size_t(n)].Material, cases[n].material);
    ExpectCorners(layers[size_t(n)].Set0, place, "place");
    ExpectCorners(layers[size_t(n)].Set1, cases[n].mask, "mask");
  }
}

TEST(HeightFieldLayers, BuiltCliffsCoverTheirCellAndLendTheirSetToTheQuartersBeside) {
  Ground g(40, 40);
  for (int i = 0; i < 4; ++i) g.AddBlock(TXTileScheme::tsSingle, TXTileType::ttUsual, 10 + i);
  TXCliffBlock block;
  TXCliffProxy proxy;
  proxy.SetMasterObject(&block);
  TXTerrainCliffCell cliff = g.data.GetCliffCell(13, 18);
  cliff.CliffSet = 3;
  g.data.SetCliffCell(13, 18, cliff);
  g.data.SetCliffProxy(13, 18, &proxy);
  g.Types(13, 18, {0, 0, 0, 0}, 0);
  g.Types(13, 17, {0, 0, 0, 0}, 0);
  TXHeightFieldLayers layers;
  EXPECT_EQ(g.Layers(13, 18, layers), 0);
  // Cell (13, 17): its quarters 1 and 3 lie on the cliff's side.
  ASSERT_EQ(g.Layers(13, 17, layers), 2);
  EXPECT_EQ(layers[0].Material, 10);
  EXPECT_EQ(layers[1].Material, 13);
  // A proxy that shows nothing does not count.
  proxy.SetMasterObject(nullptr);
  EXPECT_EQ(g.Layers(13, 17, layers), 1);
  EXPECT_EQ(g.Layers(13, 18, layers), 1);
  g.data.ClearProxies();
}
