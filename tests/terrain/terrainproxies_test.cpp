// The terrain's cell proxies: shape codes, the cliff and water proxies made
// for them under the space partition, their rebuilding after height edits,
// and their life with the partition and the map.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "render/renderpools.h"
#include "render/shaderlod.h"
#include "terrain/grid/cliffblocks.h"
#include "terrain/space/spacepartition.h"
#include "terrainobject_fixture.h"
#include "terrainpaint_fixture.h"

using namespace engine;
using namespace engine::test;

namespace {

TXTerrainCliffCell CliffCell(std::array<int8_t, 4> levels, int8_t water = -1, std::array<uint8_t, 4> ramps = {}) {
  TXTerrainCliffCell cell;
  cell.Levels = levels;
  cell.Ramps = ramps;
  cell.WaterType = water;
  cell.WaterLevel = 2;
  cell.Changed = 1;
  return cell;
}

}  // namespace

TEST(TerrainProxies, UpdateTerrainWithoutCliffsMakesOneWaterProxyPerWaterCell) {
  PaintWorld w(8);
  const int32_t wet[][2] = {{0, 0}, {3, 5}, {7, 7}};
  for (const auto& c : wet) {
    TXTerrainCliffCell cell = CliffCell({1, 1, 1, 1}, 0);
    cell.WaterLevel = 3;
    w.SetCell(c[0], c[1], cell);
  }
  w.terrain.UpdateTerrain();
  EXPECT_EQ(w.CliffProxies(), 0);
  EXPECT_EQ(w.WaterProxies(), 3);
  EXPECT_EQ(w.space->GetChildCount(), 3);
  EXPECT_TRUE(w.ChangedCells().empty());
  TXWaterProxy* proxy = w.Data().GetWaterProxy(3, 5);
  ASSERT_NE(proxy, nullptr);
  EXPECT_EQ(proxy->Parent(), w.space.get());
  EXPECT_EQ(proxy->Terrain, &w.terrain);
  EXPECT_EQ(proxy->GetWaterManager(), &w.water);
  // At the cell's low corner (cell 3 covers X -1..0, cell 5 covers Z 1..2),
  // at its water level.
  EXPECT_EQ(proxy->Position().X(), -1);
  EXPECT_EQ(proxy->Position().Y(), 3);
  EXPECT_EQ(proxy->Position().Z(), 1);
  // Filed in the water manager's pool item, drawn at hook 100.
  ASSERT_NE(w.water.PoolItem(), nullptr);
  EXPECT_EQ(TXSpaceChild::Of(proxy)->MeshPool, w.water.PoolItem());
  EXPECT_EQ(w.water.PoolItem()->RenderOrder, 100);
  // A second update replaces every proxy.
  w.terrain.UpdateTerrain();
  EXPECT_EQ(w.WaterProxies(), 3);
  EXPECT_EQ(w.space->GetChildCount(), 3);
}

TEST(TerrainProxies, OnOddSizedMapsProxiesStandOnTheirCells) {
  // A 5 x 3 map: cell (0, 0) covers X -2..-1 and Z -1..0, as the ground.
  PaintWorld w(5);
  w.terrain.SetSize(5, 3);
  w.SetCell(0, 0, CliffCell({0, 0, 1, 0}, 0));
  w.terrain.UpdateTerrain();
  for (TKRTBaseSceneObject* proxy : {static_cast<TKRTBaseSceneObject*>(w.Data().GetCliffProxy(0, 0)),
                                     static_cast<TKRTBaseSceneObject*>(w.Data().GetWaterProxy(0, 0))}) {
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->Position().X(), -2);
    EXPECT_EQ(proxy->Position().Z(), -1);
  }
}

TEST(TerrainProxies, ShapeCodesOfOneCell) {
  struct Case {
    const char* what;
    TXTerrainCliffCell cell;
    const char* shown;  // "-": no cliff proxy; "": a proxy without block
    bool water;
  };
  const Case cases[] = {
      {"flat", CliffCell({2, 2, 2, 2}), "-", false},
      {"flat with water", CliffCell({0, 0, 0, 0}, 1), "-", true},
      {"levels 1 0 1 0", CliffCell({1, 0, 1, 0}), "BBAA", false},
      {"quarters 0 2 1 3 read in that order", CliffCell({3, 2, 4, 2}, 0), "BCAA", true},
      {"all ramps", CliffCell({1, 0, 0, 0}, -1, {1, 1, 1, 1}), "", false},
      {"three ramps", CliffCell({1, 0, 0, 0}, -1, {1, 1, 0, 1}), "BAAA", false},
      {"a spread of three", CliffCell({3, 0, 0, 0}), "", false},
  };
  for (const Case& c : cases) {
    PaintWorld w(4);
    // An old cliff with water in the cell goes first.
    w.SetCell(1, 2, CliffCell({0, 1, 1, 1}, 0));
    w.terrain.UpdateCellCliffCode(1, 2);
    ASSERT_EQ(w.Shown(1, 2), "ABBB");
    w.SetCell(1, 2, c.cell);
    w.terrain.UpdateCellCliffCode(1, 2);
    EXPECT_EQ(w.Shown(1, 2), c.shown) << c.what;
    EXPECT_EQ(w.Data().GetWaterProxy(1, 2) != nullptr, c.water) << c.what;
    EXPECT_EQ(w.space->GetChildCount(), w.CliffProxies() + w.WaterProxies()) << c.what;
    EXPECT_EQ(w.Cell(1, 2).Changed, 0) << c.what;
  }
}

TEST(TerrainProxies, ACliffStandsAtTheCellsLowestLevelFittedToItsCorners) {
  PaintWorld w(4);
  w.SetCell(3, 0, CliffCell({2, 3, 2, 2}));
  // Corners: vertex (3, 4), (4, 4), (3, 3), (4, 3).
  w.Data().SetVertexHeight(3, 4, 0.5f);
  w.Data().SetVertexHeight(4, 3, 1.5f);
  w.terrain.UpdateCellCliffCode(3, 0);
  TXCliffProxy* proxy = w.Data().GetCliffProxy(3, 0);
  ASSERT_NE(proxy, nullptr);
  EXPECT_EQ(proxy->Position().X(), 1);
  EXPECT_EQ(proxy->Position().Y(), 2);
  EXPECT_EQ(proxy->Position().Z(), -2);
  auto* block = dynamic_cast<TXCliffBlock*>(proxy->MasterObject());
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->IDString, "AABA");
  EXPECT_EQ(block->Corners().x, 0.5f);
  EXPECT_EQ(block->Corners().y, 0);
  EXPECT_EQ(block->Corners().z, 0);
  EXPECT_EQ(block->Corners().w, 1.5f);
  EXPECT_EQ(block->CountOfClients, 1);
  // A cell whose corners are all 0 shows the kind's shared base block.
  w.SetCell(0, 0, CliffCell({2, 3, 2, 2}));
  w.terrain.UpdateCellCliffCode(0, 0);
  EXPECT_EQ(w.Data().GetCliffProxy(0, 0)->MasterObject(),
            w.cliffs.GetBaseBlock(KindIndexOf("AABA"), w.Cell(0, 0).Variant % 2));
}

TEST(TerrainProxies, TwoCellRampsTakeTheirPairCodeOrFallBackToTheirOwn) {
  struct Case {
    std::array<int8_t, 4> cell, partner;
    const char *shownCell, *shownPartner;
  };
  // Ramp marks on quarters 0 and 1 of cell (1, 1) and its partner (1, 2).
  const Case cases[] = {
      {{0, 1, 0, 0}, {0, 0, 0, 0}, "LAHA1", "LAHA0"},  // quarter 1 of the cell raised
      {{0, 0, 0, 0}, {1, 0, 0, 0}, "HALA1", "HALA0"},  // quarter 0 of the partner raised
      {{1, 1, 0, 0}, {0, 0, 0, 0}, "BABA", "-"},       // no pair code: each cell its own
      {{0, 0, 0, 0}, {2, 2, 2, 2}, "-", "-"},          // two flat cells: left as they are
  };
  for (const Case& c : cases) {
    PaintWorld w(4);
    w.SetCell(1, 1, CliffCell(c.cell, -1, {1, 1, 0, 0}));
    w.SetCell(1, 2, CliffCell(c.partner, -1, {1, 1, 0, 0}));
    w.terrain.UpdateCellCliffCode(1, 1);
    EXPECT_EQ(w.Shown(1, 1), c.shownCell) << c.shownCell;
    EXPECT_EQ(w.Shown(1, 2), c.shownPartner) << c.shownCell;
  }
}

TEST(TerrainProxies, SetCellCliffActsOnChangedCellsOrForTheEmptyCode) {
  PaintWorld w(4);
  w.SetCell(2, 2, CliffCell({1, 0, 0, 0}, 0));
  w.terrain.UpdateCellCliffCode(2, 2);
  TXCliffProxy* before = w.Data().GetCliffProxy(2, 2);
  ASSERT_NE(before, nullptr);
  ASSERT_EQ(w.Cell(2, 2).Changed, 0);
  w.terrain.SetCellCliff(2, 2, "ABAB");
  EXPECT_EQ(w.Data().GetCliffProxy(2, 2), before);
  // The empty code needs no change mark: the proxies are made again, the
  // cliff without block.
  w.terrain.SetCellCliff(2, 2, "");
  EXPECT_EQ(w.Shown(2, 2), "");
  EXPECT_NE(w.Data().GetWaterProxy(2, 2), nullptr);
  EXPECT_EQ(w.space->GetChildCount(), 2);
  // Outside the grid nothing happens.
  w.terrain.SetCellCliff(4, 0, "");
  w.terrain.SetCellCliff(-1, 0, "");
  w.terrain.UpdateCellCliffCode(0, 4);
  w.terrain.RebuildCellProxies(0, -1);
  EXPECT_EQ(w.space->GetChildCount(), 2);
}

TEST(TerrainProxies, UniformCodes) {
  struct Case {
    const char* code;
    bool uniform;
  };
  const Case cases[] = {{"AAAA0", true}, {"AAAA", true},  {"CCCC", true},  {"", false},
                        {"AAA", false},  {"AABA", false}, {"HLAA0", false}};
  for (const Case& c : cases) EXPECT_EQ(TXTerrain::IsUniformCode(c.code), c.uniform) << c.code;
}

TEST(TerrainProxies, AHeightEditFitsTheCliffsAroundItAgain) {
  PaintWorld w(8);
  w.SetCell(4, 3, CliffCell({0, 1, 0, 0}, 0));
  w.SetCell(6, 6, CliffCell({0, 1, 0, 0}));
  w.terrain.UpdateTerrain();
  ASSERT_NE(w.Data().GetCliffProxy(4, 3), nullptr);
  TKRTBaseSceneObject* base = w.Data().GetCliffProxy(4, 3)->MasterObject();
  TXCliffProxy* far = w.Data().GetCliffProxy(6, 6);
  // Vertex (0, 0) from the centre is vertex (4, 4): the high-Z, low-X
  // corner of cell (4, 3), its third.
  w.terrain.RaiseTerrain(0, 0, false, 0, 2);
  TXCliffProxy* fitted = w.Data().GetCliffProxy(4, 3);
  ASSERT_NE(fitted, nullptr);
  EXPECT_NE(fitted->MasterObject(), base);
  auto* block = dynamic_cast<TXCliffBlock*>(fitted->MasterObject());
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->IDString, "AABA");
  EXPECT_EQ(block->Corners().x, 0);
  EXPECT_EQ(block->Corners().z, 2);
  EXPECT_EQ(block->CountOfClients, 1);
  EXPECT_NE(w.Data().GetWaterProxy(4, 3), nullptr);
  EXPECT_EQ(w.Cell(4, 3).Changed, 0);
  // Cells out of the brush's reach keep their proxies.
  EXPECT_EQ(w.Data().GetCliffProxy(6, 6), far);
  EXPECT_EQ(w.space->GetChildCount(), 3);
}

TEST(TerrainProxies, ProxiesFollowTheMapAndThePartition) {
  auto w = std::make_unique<PaintWorld>(8);
  w->SetCell(1, 1, CliffCell({0, 1, 0, 0}, 0));
  w->terrain.UpdateTerrain();
  ASSERT_EQ(w->space->GetChildCount(), 2);
  // A map loaded in its place: the old proxies go, the map's come.
  TMemoryStream stream;
  w->terrain.SaveToStream(stream);
  w->SetCell(5, 5, CliffCell({0, 0, 0, 2}));
  w->terrain.UpdateTerrain();
  ASSERT_EQ(w->space->GetChildCount(), 3);
  stream.SetPosition(0);
  w->terrain.LoadFromStream(stream);
  EXPECT_EQ(w->space->GetChildCount(), 2);
  EXPECT_EQ(w->Shown(1, 1), "AABA");
  // A new size leaves no proxies.
  w->terrain.SetSize(6, 6);
  EXPECT_EQ(w->space->GetChildCount(), 0);
  // Freed first, the partition takes the proxies along and the terrain
  // forgets them.
  w->SetCell(1, 1, CliffCell({0, 1, 0, 0}, 0));
  w->terrain.UpdateTerrain();
  ASSERT_EQ(w->space->GetChildCount(), 2);
  w->space.reset();
  EXPECT_EQ(w->terrain.ParentSceneObject(), nullptr);
  EXPECT_EQ(w->CliffProxies() + w->WaterProxies(), 0);
  w->terrain.UpdateTerrain();
  EXPECT_EQ(w->CliffProxies() + w->WaterProxies(), 0);
}

TEST(TerrainProxies, CliffProxiesSitInTheShaderLODPoolOfTheirMaterial) {
  PaintWorld w(4);
  w.SetCell(0, 0, CliffCell({0, 1, 0, 0}));
  w.SetCell(3, 3, CliffCell({1, 1, 0, 0}));
  w.terrain.UpdateTerrain();
  TXSpaceChild* a = TXSpaceChild::Of(w.Data().GetCliffProxy(0, 0));
  TXSpaceChild* b = TXSpaceChild::Of(w.Data().GetCliffProxy(3, 3));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(a->RSLODPool, nullptr);
  EXPECT_EQ(a->RSLODPool, b->RSLODPool);
  EXPECT_EQ(a->RSLODPool->ShaderLODList(), &w.terrain.CliffLODs());
  EXPECT_EQ(w.space->RSLPoolCollection.LODListCount(), 1);
  // Blocks without material keep the cliffs' distance.
  EXPECT_EQ(w.terrain.CliffLODs().MaxDist.Value, 60);
}
