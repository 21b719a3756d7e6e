// The castle of a generated map: tower heights brought within their
// blocks' allowed difference, the plateau drawn from the scheme picture,
// wall corridors in the masks, the smoothing circles and the whole castle
// smoothing on small hand-built castles; and a whole generation of the
// sample's keep through the project.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "base/files/log.h"
#include "content/mapgendata.h"
#include "mapgen/castles/castles.h"
#include "mapgen/castles/wallconstructor.h"
#include "mapgen/generator/mapgenerator.h"
#include "mapgen/patterns/patterns.h"
#include "objects/gameobject.h"
#include "project/map/map.h"
#include "project/players/players.h"
#include "project/project.h"
#include "terrain/decals/decalmanager.h"
#include "terrain/grid/terraindata.h"
#include "terrain/terrain.h"
#include "tests/mapgen/mapgen_fixture.h"

namespace engine {
namespace {

// A flat 16 x 16 terrain without a border ring, the generator's grids
// sized over it, and a castle of hand-made blocks whose castle blocks
// come from one colour map of the current castle type.
struct CtCastle {
  TXTerrain terrain;
  TXMapGenerator g;
  TXWallConstructor constructor;
  TXCastleItem* castle = nullptr;
  TXCastleColorMapItem* colors = nullptr;
  TXCastleBlockSet* set = nullptr;
  TXCastleTypeItem* type = nullptr;
  std::vector<std::unique_ptr<TXMainWallBlockItem>> typeBlocks;

  CtCastle() {
    terrain.SetSize(16, 16);
    g.TargetTerrain = &terrain;
    g.TargetWallConstructor = &constructor;
    g.SetupSizes();
    castle = constructor.AddCastle("Hand");
    colors = g.CastleGenerator().CastleColorMaps.Add();
    colors->CastleBlockSetList.Sets.push_back(std::make_unique<TXCastleBlockSet>());
    set = colors->CastleBlockSetList.Sets.back().get();
    type = g.CastleGenerator().CastleTypes.Add();
    type->CastleColorMap = colors;
    g.CastleGenerator().CurrentCastleType = type;
  }
  // The castle block every item named name takes.
  TXCastleBlock* Block(const std::string& name) {
    typeBlocks.push_back(std::make_unique<TXMainWallBlockItem>());
    typeBlocks.back()->Name = name;
    set->Blocks.push_back(std::make_unique<TXCastleBlock>());
    set->Blocks.back()->MainBlock = typeBlocks.back().get();
    return set->Blocks.back().get();
  }
  TXMainWallBlockItem* Item(const std::string& name, TXBlockType kind, TVec3f at) {
    TXMainWallBlockItem* item = castle->MainWallBlocks().AddBlock();
    item->Name = name;
    item->BlockType = kind;
    item->Position = at;
    return item;
  }
  TXTerrainData& Data() { return *terrain.TerrainData(); }
  // Vertex height at world (x, z).
  float H(int32_t x, int32_t z) { return Data().GetVertexHeight(x + 8, 8 - z); }
  void SetH(int32_t x, int32_t z, float h) { Data().SetVertexHeight(x + 8, 8 - z, h); }
  std::vector<float> All() {
    std::vector<float> v;
    for (int32_t r = 0; r <= 16; ++r)
      for (int32_t c = 0; c <= 16; ++c) v.push_back(Data().GetVertexHeight(r, c));
    return v;
  }
  // A bumpy ground: every vertex a different height.
  void Bumpy() {
    for (int32_t r = 0; r <= 16; ++r)
      for (int32_t c = 0; c <= 16; ++c) Data().SetVertexHeight(r, c, float((r * 7 + c * 13) % 11));
  }
};

TEST(CastleSmoothing, SmoothCircleAveragesOnlyInsideItsRadiusAndNeverTheOuterVertices) {
  struct Case {
    const char* name;
    int32_t x, z;
    float radius;
    std::vector<std::pair<int32_t, int32_t>> changed;  // world vertices expected to change
  };
  const Case cases[] = {
      {"radius 0", 0, 0, 0, {}},
      {"radius below 1: the centre alone", 0, 0, 0.5f, {{0, 0}}},
      {"radius 1.5: the centre and its eight neighbours",
       2,
       -1,
       1.5f,
       {{1, -2}, {1, -1}, {1, 0}, {2, -2}, {2, -1}, {2, 0}, {3, -2}, {3, -1}, {3, 0}}},
      {"on the outer edge: only the inner vertices", -8, 0, 1.5f, {{-7, -1}, {-7, 0}, {-7, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CtCastle t;
    t.Bumpy();
    const std::vector<float> before = t.All();
    t.g.SmoothCircle(c.x, c.z, 1, c.radius);
    int32_t changes = 0;
    for (int32_t x = -8; x <= 8; ++x)
      for (int32_t z = -8; z <= 8; ++z)
        if (t.H(x, z) != before[size_t((x + 8) * 17 + (8 - z))]) ++changes;
    int32_t expected = 0;
    for (const auto& [x, z] : c.changed) {
      // A vertex equal to its neighbours' mean keeps its height.
      const float mean = (before[size_t((x + 8) * 17 + (8 - z))] + before[size_t((x + 7) * 17 + (8 - z))] +
                          before[size_t((x + 9) * 17 + (8 - z))] + before[size_t((x + 8) * 17 + (9 - z))] +
                          before[size_t((x + 8) * 17 + (7 - z))]) /
                         5;
      if (mean != before[size_t((x + 8) * 17 + (8 - z))]) ++expected;
    }
    EXPECT_LE(changes, int32_t(c.changed.size()));
    EXPECT_GE(changes, expected > 0 ? 1 : 0);
    for (int32_t x = -8; x <= 8; ++x)
      for (int32_t z = -8; z <= 8; ++z) {
        bool listed = false;
        for (const auto& p : c.changed) listed = listed || (p.first == x && p.second == z);
        if (!listed) {
          EXPECT_EQ(t.H(x, z), before[size_t((x + 8) * 17 + (8 - z))]) << x << ", " << z;
        }
      }
  }
}

TEST(CastleSmoothing, MaskedPointsKeepTheirHeightAndFreedGridsMaskNothing) {
  CtCastle t;
  t.Bumpy();
  t.g.MarkSmoothMask(0, 0, 0, 0.5f);
  const float centre = t.H(0, 0), neighbour = t.H(1, 0);
  t.g.SmoothCircle(0, 0, 3, 2);
  EXPECT_EQ(t.H(0, 0), centre);
  EXPECT_NE(t.H(1, 0), neighbour);
  // After a generation the work grids are gone: the script's smoothing
  // still works, on every point.
  t.g.FreeWork();
  t.g.SmoothCircle(0, 0, 1, 0.5f);
  EXPECT_NE(t.H(0, 0), centre);
}

TEST(CastleSmoothing, OfTwoOverlappingPlateausTheNearerWinsAndTheEarlierAtEqualDistance) {
  CtCastle t;
  t.g.OffsetX.Fill(3.4e38f);
  t.g.PlateauCircle(0, 0, 3, 1);
  t.g.PlateauCircle(2, 0, 3, 2);
  EXPECT_EQ(t.H(-1, 0), 1);  // nearer the first
  EXPECT_EQ(t.H(1, 0), 1);   // as near to both: the first keeps it
  EXPECT_EQ(t.H(2, 0), 2);   // nearer the second
  EXPECT_EQ(t.H(4, 0), 2);   // only the second reaches it
  EXPECT_EQ(t.H(6, 0), 0);   // neither
}

TEST(CastleSmoothing, AWallPieceOnGroundWithinItsBandLeavesTheGroundAlone) {
  struct Case {
    const char* name;
    float ground;
    bool changes;
  };
  // The piece stands at height 2 and allows ground from 1.5 to 3.
  const Case cases[] = {{"ground within the band", 2.5f, false},
                        {"ground on the band's lower edge", 1.5f, false},
                        {"ground below the band", 0.0f, true},
                        {"ground above the band", 5.0f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CtCastle t;
    for (int32_t x = -8; x <= 8; ++x)
      for (int32_t z = -8; z <= 8; ++z) t.SetH(x, z, c.ground);
    TXCastleBlock* wall = t.Block("Wall");
    wall->MinHeight = -0.5f, wall->MaxHeight = 1;
    wall->PlateauRadiusFactor = 1, wall->SmoothRadiusFactor = 1, wall->SmoothPasses = 1;
    t.Item("Wall", TXBlockType::btWall, {0, 2, 0});
    const std::vector<float> before = t.All();
    // Only the band's pass runs: the plateau pass is left out by a fill
    // of the distance map that no plateau can beat.
    t.g.OffsetX.Free();
    t.g.SmoothCastleTerrain();
    EXPECT_EQ(t.All() != before, c.changes);
    if (c.changes) {
      EXPECT_NE(t.H(0, 0), c.ground) << "the ground under the piece";
    }
  }
}

TEST(CastleSmoothing, WallPlateausStayThroughTheFinalSmoothingAndTowerRimsAreSmoothedLast) {
  CtCastle t;
  t.Bumpy();
  TXCastleBlock* wall = t.Block("Wall");
  wall->PlateauRadius = 2, wall->FinalSmoothMinRadius = 1, wall->FinalSmoothMaxRadius = 4, wall->FinalSmoothPasses = 2;
  TXCastleBlock* tower = t.Block("Tower");
  tower->PlateauRadius = 1, tower->SmoothRadius = 3, tower->SmoothPasses = 1;
  t.Item("Wall", TXBlockType::btWall, {-3, 4, 0});
  t.Item("Tower", TXBlockType::btTower, {3, 6, 0});
  const float farAway = t.H(-8 + 1, 7);
  t.g.SmoothCastleTerrain();
  // Within the final pass's inner radius the wall's plateau height stays.
  for (const auto& [x, z] : {std::pair{-3, 0}, {-2, 0}, {-4, 0}, {-3, 1}, {-3, -1}}) EXPECT_EQ(t.H(x, z), 4);
  // Beyond it, within the wall's plateau, the final pass smoothed.
  EXPECT_NE(t.H(-1, 0), 4);
  // The tower's centre holds its plateau only until its rim is smoothed:
  // its neighbours pull it toward the ground around.
  EXPECT_LT(t.H(3, 0), 6);
  EXPECT_EQ(t.H(-7, 7), farAway);
}

TEST(CastleTerrain, LinkedTowersEndWithinTheSmallerDeltaHeight) {
  CtCastle t;
  TXCastleBlock* tall = t.Block("Tall");
  tall->DeltaHeight = 2;
  TXCastleBlock* low = t.Block("Low");
  low->DeltaHeight = 1;
  TXCastleGenerator& cg = t.g.CastleGenerator();
  // A chain 0 - 1 - 2 and an unlinked tower 3.
  const float heights[] = {0, 5, 9, 30};
  const char* names[] = {"Tall", "Low", "Tall", "Tall"};
  for (int32_t i = 0; i < 4; ++i) {
    cg.SchemeTowers.Add();
    t.Item(names[i], TXBlockType::btTower, {float(i), heights[i], 0});
  }
  cg.SchemeTowers.GetItem(0)->ConnectedTowers.Add(cg.SchemeTowers.GetItem(1));
  cg.SchemeTowers.GetItem(2)->ConnectedTowers.Add(cg.SchemeTowers.GetItem(1));
  t.g.AdjustTowerHeights();
  auto y = [&](int32_t i) { return t.castle->MainWallBlocks().GetBlock(i)->Position.y; };
  EXPECT_EQ(y(0), 0);
  EXPECT_EQ(y(1), 1);  // the smaller of 2 and 1 above the lower
  EXPECT_EQ(y(2), 2);
  EXPECT_EQ(y(3), 30);
}

TEST(CastleTerrain, TheSchemePictureDrawsTheGroundTowardTheTowersPlateau) {
  struct Case {
    const char* name;
    int32_t pixelGreen, schemeGreen;
    float factor;
    float expected;  // at world (-4, -4), far from both towers; -1: the old height
  };
  // Towers at heights 2 and 4; plateau height 1; old ground 0.
  const Case cases[] = {
      {"white picture", 255, 0, 1, -1},
      {"black picture, scheme green 0, equal weights", 0, 0, 1, 3 + 1},
      {"green 128 of 255: half way", 128, 0, 1, (255 - 128) / 255.0f * 4},
      {"scheme green 255: every darker pixel whole", 200, 255, 1, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CtCastle t;
    TXCastleGenerator& cg = t.g.CastleGenerator();
    TXCastleScheme scheme;
    scheme.Green = c.schemeGreen, scheme.PlateauHeight = 1;
    cg.CurrentCastleScheme = &scheme;
    cg.SchemeScale = 1;
    cg.BitMap.Resize(32, 32, SchemeColor(0, c.pixelGreen, 0));
    t.g.GlobalParams.CastlePlateauFactor = c.factor;
    const float towerY[] = {2, 4};
    for (int32_t i = 0; i < 2; ++i) {
      TXSchemeTower* tower = cg.SchemeTowers.Add();
      tower->BMPPosX = float(2 * i), tower->BMPPosY = 0;
      tower->CastleBlock = t.Item("Tower", TXBlockType::btTower, {float(2 * i), towerY[i], 0});
    }
    cg.SchemeTowers.GetItem(0)->ConnectedTowers.Add(cg.SchemeTowers.GetItem(1));
    t.g.SchemeTerrain();
    EXPECT_NEAR(t.H(-4, -4), c.expected < 0 ? 0 : c.expected, 1e-5f);
    // A vertex on a tower takes that tower's height alone.
    if (c.pixelGreen == 0) {
      EXPECT_FLOAT_EQ(t.H(2, 0), 4 + 1);
    }
  }
}

TEST(CastleTerrain, ACorridorMarksEveryCellWithinItsRadiusOfTheWallAndNoOther) {
  CtCastle t;
  t.g.MarkCorridor(1, {-5.5f, 0, -2.5f}, {4.5f, 0, 3.5f});
  for (int32_t i = 0; i < t.g.IntersectMask.SizeX(); ++i)
    for (int32_t j = 0; j < t.g.IntersectMask.SizeY(); ++j) {
      // Distance of the cell's corner point (world i - 8, j - 8) grid
      // from the segment, in cells: every cell the walk passes has its
      // corner within 1 + the cell's diagonal of the segment.
      const double x = i - 8 + 0.5, z = j - 8 + 0.5;
      const double ax = -5.5, az = -2.5, bx = 4.5, bz = 3.5;
      const double t0 = std::clamp(
          ((x - ax) * (bx - ax) + (z - az) * (bz - az)) / ((bx - ax) * (bx - ax) + (bz - az) * (bz - az)), 0.0, 1.0);
      const double d = std::hypot(x - (ax + t0 * (bx - ax)), z - (az + t0 * (bz - az)));
      const bool marked = t.g.IntersectMask.Get(i, j) != 0;
      EXPECT_EQ(marked, t.g.OccupancyMask.Get(i, j) != 0);
      if (d < 0.5) {
        EXPECT_TRUE(marked) << i << ", " << j;  // on the wall
      }
      if (d > 2.3) {
        EXPECT_FALSE(marked) << i << ", " << j;  // beyond radius and cell
      }
    }
  // Next to the masks' edge: the cells outside are skipped.
  t.g.MarkCorridor(3, {-8, 0, -8}, {-8, 0, 7.9f});
  t.g.MarkCastleCell(-100, 100);
  EXPECT_EQ(t.g.IntersectMask.Get(0, 0), 1);
}

// The sample's keep on a generated 64 x 64 map: the log's stages in order,
// the towers where the scheme puts them, walls between them, road decals,
// no pattern on the castle, and the same castle from the same key.
TEST(CastleGeneration, TheSampleKeepStandsOnItsPlateauWithWallsAndRoads) {
  test::SampleProject sample;
  TXProject& project = *sample.project;
  auto* g = dynamic_cast<TXMapGenerator*>(&project.MapGen());
  ASSERT_NE(g, nullptr);
  auto generate = [&] {
    project.GenerateMap("", "Temperate", "Mixed", 64, 64, 4, 424242, project.Map().SeasonSet, 0, "", "", "", "", "", "",
                        "", "", "", "Keep", true, "");
  };
  std::string log;
  {
    test::GenerationLog logged;
    generate();
    log = logged.Text();
  }
  size_t at = 0;
  for (const char* line : {"Castle type: Keep", "Castle scheme: data\\castles\\keep.bmp", "Recognizing castle scheme",
                           "Modify tower positions", "Adding castle patterns", "Adding walls", "Adding castle roads",
                           "Adding patterns", "Smoothing castle terrain", "Generation finished"}) {
    const size_t next = log.find(line, at);
    EXPECT_NE(next, std::string::npos) << line << "\n" << log;
    if (next != std::string::npos) at = next;
  }
  auto* constructor = dynamic_cast<TXWallConstructor*>(&project.WallConstructor());
  ASSERT_NE(constructor, nullptr);
  ASSERT_EQ(constructor->Castles.Count(), 1);
  TXCastleItem* castle = constructor->Castles.GetCastle(0);
  EXPECT_EQ(castle->PlayerName, "castle");
  int32_t towers = 0, gates = 0, walls = 0;
  std::vector<TVec3f> wallPieces;
  for (int32_t i = 0; i < castle->MainWallBlocks().Count(); ++i) {
    const TXMainWallBlockItem* block = castle->MainWallBlocks().GetBlock(i);
    towers += block->BlockType == TXBlockType::btTower;
    gates += block->BlockType == TXBlockType::btGates;
    if (block->BlockType == TXBlockType::btWall) ++walls, wallPieces.push_back(block->Position);
  }
  EXPECT_EQ(towers, 4);
  EXPECT_EQ(gates, 1);
  EXPECT_GT(walls, 8);
  TXPlayer* keep = project.Players().FindPlayerByName("castle");
  ASSERT_NE(keep, nullptr);
  EXPECT_GE(keep->GetGameObjectCount(), castle->MainWallBlocks().Count());
  EXPECT_GT(project.Map().DecalManager().Count(), 0) << "the castle's roads";
  // No zone pattern that claims ground stands on a wall: the stone rings
  // (groves claim no cells) keep the corridor's width from every piece.
  const TXClimaticZoneItem* zone = g->ClimaticZonesCollection.CurrentZone();
  ASSERT_NE(zone, nullptr);
  const int32_t ring = g->RingWidth();
  int32_t rings = 0;
  for (const auto& placed : g->Placements) {
    if (zone->PatternCovers[size_t(placed.Cover)]->Pattern->Name != "StoneRing") continue;
    ++rings;
    const float x = float(placed.X - ring - 1 - 32), z = float(placed.Z - ring - 1 - 32);
    for (const TVec3f& w : wallPieces)
      EXPECT_GE(std::hypot(x - w.x, z - w.z), float(g->CastleGenerator().WallMaskRadius)) << x << ", " << z;
  }
  EXPECT_GT(rings, 0);
  // The same key, the same castle and ground.
  auto terrainHeights = [&] {
    std::vector<float> v;
    const TXTerrainData& data = *dynamic_cast<TXTerrain*>(project.Terrain())->TerrainData();
    for (int32_t r = 0; r <= data.Rows(); ++r)
      for (int32_t c = 0; c <= data.Cols(); ++c) v.push_back(data.GetVertexHeight(r, c));
    return v;
  };
  const std::vector<float> first = terrainHeights();
  TMemoryStream firstCastles;
  constructor->Castles.WriteToStream(&firstCastles);
  auto keyAfterCastle = [&] {
    for (const auto& entry : g->Ledger)
      if (entry.Stage == "castle") return entry.KeyAfter;
    return int64_t(-1);
  };
  const int64_t firstKeyAfterCastle = keyAfterCastle();
  EXPECT_NE(firstKeyAfterCastle, -1);
  generate();
  EXPECT_EQ(terrainHeights(), first);
  TMemoryStream secondCastles;
  constructor->Castles.WriteToStream(&secondCastles);
  ASSERT_EQ(firstCastles.Size(), secondCastles.Size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(firstCastles.Memory()), size_t(firstCastles.Size())),
            std::string(reinterpret_cast<const char*>(secondCastles.Memory()), size_t(secondCastles.Size())));
  EXPECT_EQ(keyAfterCastle(), firstKeyAfterCastle);
}

}  // namespace
}  // namespace engine
