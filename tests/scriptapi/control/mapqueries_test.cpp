// Scripts measure the map: its size, heights and slopes sampled about a map
// point and over a rectangle, tiles, the pond, the river map, game objects
// and decals around a point, unique ids and the destroy list, and the
// launch angle of an arrow. On the sample game's start map
// (sample_objects.h), whose terrain the tests reshape.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../sample_objects.h"
#include "content/tiles/tiles.h"
#include "project/map/map.h"
#include "project/map/waterfields.h"
#include "scriptapi/control/mappoints.h"
#include "scriptapi/frame/arrays.h"
#include "terrain/grid/terraindata.h"
#include "terrain/grid/terrainsets.h"
#include "terrain/space/spacepartition.h"
#include "terrain/terrain.h"

using namespace engine;

namespace {

struct Case {
  std::string expression, expected;
};

class MapQueryScripts : public test::SampleObjects {
 protected:
  // Each expression's text, one line each.
  void Expect(const std::vector<Case>& cases) {
    for (const Case& c : cases) EXPECT_EQ(Line(c.expression), c.expected) << c.expression;
  }
  void SetUp() override {
    test::SampleObjects::SetUp();
    terrain = project->Map().GetTerrain();
    ASSERT_TRUE(terrain && terrain->TerrainData());
    w = terrain->Width();
    h = terrain->Height();
  }
  TXTerrainData& Data() const { return *terrain->TerrainData(); }
  // Every vertex at height, then the map point (x, y) at spike.
  void Flat(float height) {
    for (int32_t r = 0; r <= w; ++r)
      for (int32_t c = 0; c <= h; ++c) Data().SetVertexHeight(r, c, height);
  }
  void Spike(int32_t x, int32_t y, float height) {
    const scriptapi::TMapVertex v = scriptapi::MapPointVertex(w, h, x, y);
    Data().SetVertexHeight(v.Row, v.Column, height);
  }
  // Handles written as the integer array holds them.
  static std::vector<int32_t> Array() { return scriptapi::ScriptIntegerArray(); }

  TXTerrain* terrain = nullptr;
  int32_t w = 0, h = 0;
};

TEST_F(MapQueryScripts, WithoutAProjectTheRowsAnswerTheirDefaults) {
  IScriptProjectLink* link = DMScriptInstance().GetProject();
  DMScriptInstance().SetProject(nullptr);
  const std::vector<std::string> lines = Lines(
      "var a, b: Float;\n"
      "a := 7.5; b := 7.5; GetMapMinMaxHeight(0, 0, 2.0, a, b);\n"
      "ConsoleWriteln(IntToStr(GetMapWidth) + ' ' + IntToStr(GetMapHeight) + ' ' +\n"
      "  BoolToStr(GetRiverMapValue(3, 3)) + ' ' + BoolToStr(GetWater(3, 3)) + ' ' +\n"
      "  IntToStr(GetClimaticZoneIndexByParams(0)) + ' ' + IntToStr(GetPresetByParams(0, 0.0, 1.0, 0.0)) + ' ' +\n"
      "  IntToStr(FindUniqIdByGameObject(" +
      H(archer) +
      ")) + ' ' + FloatToStr(a) + ' ' + FloatToStr(b) + ' [' +\n"
      "  GetMapMostFrequentTile(0, 0, 3.0) + '] ' + IntToStr(GetGameObjectListCount));");
  DMScriptInstance().SetProject(link);
  EXPECT_EQ(lines, (std::vector<std::string>{"1 1 True False -1 -1 -1 0 0 [] 0"}));
}

// ---------------------------------------------------------------------------
// Heights and slopes

// Every vertex at 1, the map point (3, 5) at 10: the point is the vertex
// (x + W div 2, H div 2 - y), so that (3, -5) and (5, 3) read flat ground.
TEST_F(MapQueryScripts, CirclesSampleTheVerticesWithinTheRadiusOnTheMap) {
  ASSERT_EQ(w, 32);
  Flat(1);
  Spike(3, 5, 10);
  const std::vector<std::string> lines = Lines(
      "var a, b: Float;\n"
      "GetMapMinMaxHeight(3, 5, 1.5, a, b);\n"
      "ConsoleWriteln(FloatToStr(GetMapAverageHeight(3, 5, 0.0)) + ' ' + FloatToStr(GetMapAverageHeight(3, 5, 1.0)) +\n"
      "  ' ' + FloatToStr(GetMapAverageHeight(3, 5, 1.5)) + ' ' + FloatToStr(GetMapMaxHeight(3, -5, 0.0)) + ' ' +\n"
      "  FloatToStr(GetMapMaxHeight(5, 3, 2.0)) + ' ' + FloatToStr(a) + ' ' + FloatToStr(b));\n"
      "ConsoleWriteln(FloatToStr(GetMapAverageHeight(17, 0, 3.0)) + ' ' + FloatToStr(GetMapMinHeight(0, -17, 3.0)) +\n"
      "  ' [' + GetMapMostFrequentTile(17, 0, 2.0) + '] ' + FloatToStr(GetMapMaxHeight(3, 5, -1.0)) + ' ' +\n"
      "  FloatToStr(GetMapMaxHeight(0, 0, 1000000000.0)) + ' ' + FloatToStr(GetMapMinHeight(16, 16, 1.0)));");
  // rad 0: one vertex; 1: five; 1.5: nine (i*i + j*j <= 2.25).
  EXPECT_EQ(lines, (std::vector<std::string>{"10 2.79999995231628 2 1 1 1 10", "0 0 [] 0 10 1"}));
}

TEST_F(MapQueryScripts, RectanglesSampleWholeMapPointsOnTheMap) {
  Flat(1);
  Spike(3, 5, 10);
  Spike(-16, -16, -4);
  const std::vector<std::string> lines = Lines(
      "var a, b: Float;\n"
      "GetMapMinMaxHeightInRect(2.5, 4.5, 3.5, 5.5, a, b);\n"
      "ConsoleWriteln(FloatToStr(a) + ' ' + FloatToStr(b) + ' ' +\n"
      "  FloatToStr(GetMapAverageHeightInRect(3.0, 5.0, 3.0, 5.0)) + ' ' +\n"
      "  FloatToStr(GetMapMinHeightInRect(-40.0, -40.0, -15.5, -15.5)) + ' ' +\n"
      "  FloatToStr(GetMapMinHeightInRect(100.0, 100.0, 200.0, 200.0)) + ' ' +\n"
      "  FloatToStr(GetMapMaxHeightInRect(-100000000.0, -100000000.0, 100000000.0, 100000000.0)));\n"
      "GetMapMinMaxHeightInRect(40.0, 0.0, 50.0, 1.0, a, b);\n"
      "ConsoleWriteln(FloatToStr(a) + ' ' + FloatToStr(b) + ' ' + FloatToStr(GetMapAverageHeightInRect(3.0, 0.0, 2.0, "
      "1.0)));");
  EXPECT_EQ(lines, (std::vector<std::string>{"1 10 10 -4 0 10", "0 0 0"}));
}

// A plane rising one unit per unit along x has slopes of 45 degrees; a flat
// one none.
TEST_F(MapQueryScripts, SlopesAreTheSteeperTriangleOfEachSample) {
  Flat(2);
  EXPECT_EQ(Line("FloatToStr(GetMapAverageAngle(0, 0, 3.0))"), "0");
  for (int32_t r = 0; r <= w; ++r)
    for (int32_t c = 0; c <= h; ++c) Data().SetVertexHeight(r, c, float(r));
  EXPECT_EQ(Line("IntToStr(Round(GetMapAverageAngle(0, 0, 3.0) * 1000))"), "45000");
  // Along z only the column runs: 45 again.
  for (int32_t r = 0; r <= w; ++r)
    for (int32_t c = 0; c <= h; ++c) Data().SetVertexHeight(r, c, float(c) * 2);
  EXPECT_EQ(Line("IntToStr(Round(GetMapAverageAngle(0, 0, 0.0) * 1000))"),
            std::to_string(int(std::lround(std::atan(2.0) * 180 / M_PI * 1000))));
  EXPECT_EQ(Line("FloatToStr(GetMapAverageAngle(40, 0, 3.0))"), "0") << "outside the map";
}

// ---------------------------------------------------------------------------
// Tiles, water, rivers

TEST_F(MapQueryScripts, TilesAreReadByTerrainIndexAndCountedInCircles) {
  const TXTerrainSet* set = terrain->TerrainSet();
  ASSERT_TRUE(set && set->GetTileBlockCount() >= 2);
  const std::string first = set->GetTileBlock(0)->TileBlockName, second = set->GetTileBlock(1)->TileBlockName;
  for (int32_t r = 0; r < w; ++r)
    for (int32_t c = 0; c < h; ++c) {
      TXTerrainCell cell = Data().GetTileCell(r, c);
      cell.Types[0] = 0;
      Data().SetTileCell(r, c, cell);
    }
  // Five cells of the second tile around the map point (3, 5): the cell
  // (19, 11) and its four neighbours.
  for (auto [r, c] : {std::pair{19, 11}, {18, 11}, {20, 11}, {19, 10}, {19, 12}}) {
    TXTerrainCell cell = Data().GetTileCell(r, c);
    cell.Types[0] = 1;
    Data().SetTileCell(r, c, cell);
  }
  Expect({
      {"IntToStr(GetTileIndex(19, 11))", "1"},
      {"IntToStr(GetTileIndex(11, 19))", "0"},
      {"GetTileName(19, 11)", second},
      {"IntToStr(GetTileIndex(-1, 0)) + '[' + GetTileName(32, 0) + ']'", "0[]"},
      {"GetMapMostFrequentTile(3, 5, 1.0)", second},  // five of five
      {"GetMapMostFrequentTile(3, 5, 1.5)", second},  // five of nine
      {"GetMapMostFrequentTile(3, 5, 2.0)", first},   // eight of thirteen
      {"GetMapMostFrequentTile(3, -5, 0.0)", first},
  });
}

// The pond covers x 2 to 6 and z 2 to 5 (bounds included); its surface
// stands above ground at -1 and below ground at 1.
TEST_F(MapQueryScripts, WaterCoversTheCellsOfItsFieldBelowItsSurface) {
  TXWaterField* pond = project->Map().WaterFields().GetFieldAt(0);
  ASSERT_NE(pond, nullptr);
  ASSERT_EQ(pond->Name, "Pond");
  const float surface = pond->Level();
  ASSERT_GT(surface, -1.0f);
  ASSERT_LT(surface, 1.0f);
  Flat(-1);
  // The cell of map point (x, y) is (x + 16, 16 - y).
  Expect({
      {"BoolToStr(GetWater(18, 14))", "True"},   // (2, 2): a corner
      {"BoolToStr(GetWater(22, 11))", "True"},   // (6, 5): the other
      {"BoolToStr(GetWater(17, 14))", "False"},  // (1, 2)
      {"BoolToStr(GetWater(18, 10))", "False"},  // (2, 6)
      {"BoolToStr(GetWater(-1, 0))", "False"},
      {"BoolToStr(GetRiverMapValue(-1, 0))", "True"},
      {"BoolToStr(GetRiverMapValue(0, 32))", "True"},
  });
  const std::vector<std::string> lines = Lines(
      "var o: Float;\n"
      "o := 7.5; ConsoleWriteln(BoolToStr(GetWaterExt(4.0, 3.5, o)) + ' ' + IntToStr(Round(o * 1000)));\n"
      "o := 7.5; ConsoleWriteln(BoolToStr(GetWaterExt(16.0, 3.5, o)) + ' ' + FloatToStr(o));\n"
      "o := 7.5; ConsoleWriteln(BoolToStr(GetWaterExt(0.0, 0.0, o)) + ' ' + FloatToStr(o));");
  EXPECT_EQ(lines,
            (std::vector<std::string>{"True " + std::to_string(std::lround(surface * 1000)), "False 0", "False 0"}));
  Flat(1);
  EXPECT_EQ(Line("BoolToStr(GetWater(18, 14))"), "False") << "the ground stands above the surface";
}

// ---------------------------------------------------------------------------
// Objects around a point

TEST_F(MapQueryScripts, AreaSearchesFillTheIntegerArray) {
  const TVec3f at = archer->Position().GetAsAffine();
  const std::string x = std::to_string(int(std::floor(at.x))), y = std::to_string(int(std::floor(at.z)));
  // Every game object within 40 of the map's middle, of every player, by
  // the space partition.
  Lines("GetGameObjectsInArea(0, 0, 40.0, 'Nobody');");
  const std::vector<int32_t> everyone = Array();
  Lines("GetGameObjectsInArea(0, 0, 40.0, 'aldric');");
  const std::vector<int32_t> aldrics = Array();
  Lines("GetGameObjectsInAreaFloat(0.0, 0.0, 40.0, 'Nobody');");
  EXPECT_TRUE(Array().empty()) << "the Float form lists none for an unknown name";
  Lines("GetGameObjectsInAreaByHandle(0.0, 0.0, 40.0, " + H(aldric) + ");");
  const std::vector<int32_t> byHandle = Array();
  EXPECT_EQ(byHandle.size(), aldrics.size());
  EXPECT_GT(everyone.size(), aldrics.size());
  bool rangerListed = false;
  for (int32_t handle : everyone) rangerListed |= handle == ranger->ScriptId.Handle();
  EXPECT_TRUE(rangerListed);
  for (int32_t handle : aldrics) {
    auto* o = CheckScriptHandle<TXGameObject>(handle);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->GetPlayerName(), "Aldric");
  }
  Lines("GetGameObjectsInArea(" + x + ", " + y + ", 0.5, 'Aldric');");
  bool archerFound = false;
  for (int32_t handle : Array()) archerFound |= handle == archer->ScriptId.Handle();
  EXPECT_TRUE(archerFound) << "the centre is the point's cell's middle";
  scriptapi::ScriptIntegerArray() = {1, 2, 3};
  Lines("GetDecalsInArea(0, 0, 40.0);");
  for (int32_t handle : Array()) EXPECT_NE(handle, archer->ScriptId.Handle()) << "decals only";
}

// Around the archer, Sylva's enemies are Aldric's; a source that is no
// player leaves the six relation flags aside.
TEST_F(MapQueryScripts, TheRadiusListFiltersByRelationsToASourcePlayer) {
  ASSERT_TRUE(sylva->IsEnemy(aldric));
  const TVec3f at = archer->Position().GetAsAffine();
  const std::string centre = std::to_string(at.x) + ", " + std::to_string(at.z);
  auto listed = [&](const std::string& flags) {
    Lines("GetGameObjectsInRadius(" + centre + ", 40.0, False, False, 0, -1, " + flags + ");");
    std::vector<TXGameObject*> objects;
    const int32_t count = std::stoi(Line("IntToStr(GetGameObjectListCount)"));
    for (int32_t i = 0; i < count; ++i)
      objects.push_back(CheckScriptHandle<TXGameObject>(
          std::stoi(Line("IntToStr(GetGameObjectListByIndex(" + std::to_string(i) + "))"))));
    return objects;
  };
  const std::vector<TXGameObject*> enemies = listed(H(sylva) + ", True, False, False, False, False, False");
  ASSERT_FALSE(enemies.empty());
  for (TXGameObject* o : enemies) {
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->GetPlayerName(), "Aldric");
  }
  const std::vector<TXGameObject*> all = listed("0, True, False, False, False, False, False");
  const std::vector<TXGameObject*> none = listed("0, False, False, False, False, False, False");
  EXPECT_EQ(all.size(), none.size()) << "a bad source ignores the flags";
  EXPECT_GT(all.size(), enemies.size());
  const std::vector<TXGameObject*> notEnemies = listed(H(sylva) + ", False, False, False, True, False, False");
  EXPECT_EQ(notEnemies.size() + enemies.size(), all.size());
  EXPECT_EQ(Line("IntToStr(GetGameObjectListByIndex(-1)) + IntToStr(GetGameObjectListByIndex(1000))"), "00");

  // The list keeps handles: the farm, listed, then freed through the
  // destroy list, reads 0 and the others still read.
  listed("0, False, False, False, False, False, False");
  const std::string before = Line("IntToStr(GetGameObjectListCount)");
  int32_t farmAt = -1;
  for (int32_t i = 0; i < std::stoi(before); ++i)
    if (Line("IntToStr(GetGameObjectListByIndex(" + std::to_string(i) + "))") == H(farm)) farmAt = i;
  ASSERT_GE(farmAt, 0);
  Lines("AddObjectToDestroyList(" + H(farm) + "); AddObjectToDestroyList(" + H(aldric) + ");");
  Frame(0.05);
  farm = nullptr;
  EXPECT_EQ(Line("IntToStr(GetGameObjectListByIndex(" + std::to_string(farmAt) + "))"), "0");
  EXPECT_EQ(Line("IntToStr(GetGameObjectListCount)"), before);
  EXPECT_NE(project->Players().FindPlayerByName("Aldric"), nullptr) << "a player is no world object";
}

// ---------------------------------------------------------------------------
// Unique ids, circles and sizes

TEST_F(MapQueryScripts, UniqueIdsCirclesAndTheMapsSize) {
  TXSpacePartition* space = project->SpacePartition();
  ASSERT_NE(space, nullptr);
  const int32_t id = space->FindUniqueIdOf(archer);
  ASSERT_GT(id, 0);
  const TVec3f at = archer->Position().GetAsAffine();
  const std::string cx = std::to_string(at.x - 0.5f), cz = std::to_string(at.z - 0.5f);
  Expect({
      {"IntToStr(FindUniqIdByGameObject(" + H(archer) + "))", std::to_string(id)},
      {"IntToStr(FindUniqIdByGameObject(12345)) + IntToStr(FindUniqIdByGameObject(0))", "-1-1"},
      {"IntToStr(FindGameObjectByUniqId(" + std::to_string(id) + "))", H(archer)},
      {"IntToStr(FindGameObjectByUniqId(0)) + IntToStr(FindGameObjectByUniqId(-3))", "00"},
      {"BoolToStr(IsChildInCircle(" + cx + ", " + cz + ", 0.5, 'aldric', 'Archer'))", "True"},
      {"BoolToStr(IsChildInCircle(" + cx + ", " + cz + ", 0.5, 'Sylva', 'Archer'))", "False"},
      {"BoolToStr(IsChildInCircle(" + cx + ", " + cz + ", 0.5, 'Nobody', 'Archer'))", "False"},
      {"IntToStr(GetMapWidth) + ' ' + IntToStr(GetMapHeight)", "32 32"},
      {"BoolToStr(IsPositionInMapWorld(16.0, 99.0, -16.0))", "True"},
      {"BoolToStr(IsPositionInMapWorld(16.5, 0.0, 0.0))", "False"},
      {"BoolToStr(IsPositionInMapWorld(0.0, 0.0, -16.01))", "False"},
  });
  float height = 0;
  project->TerrainHeightAt(height, at.x, at.z);
  EXPECT_EQ(Line("IntToStr(Round(RayCastHeight(" + std::to_string(at.x) + ", " + std::to_string(at.z) + ") * 1000))"),
            std::to_string(std::lround(height * 1000)));
}

// Degrees from the start, at the speed, under gravity 9.8.
TEST_F(MapQueryScripts, ArrowAnglesFollowTheLaunchFormula) {
  Expect({
      {"FloatToStr(GetArrowAngle(1.0, 2.0, 3.0, 1.0, 2.0, 3.0, 20.0))", "90"},
      {"FloatToStr(GetArrowAngle(0.0, 0.0, 0.0, 100.0, 0.0, 0.0, 5.0))", "45"},
      {"IntToStr(Round(GetArrowAngle(0.0, 0.0, 0.0, 10.0, 0.0, 0.0, 20.0) * 100))", "709"},
      {"IntToStr(Round(GetArrowAngle(0.0, 0.0, 0.0, 10.0, 5.0, 0.0, 20.0) * 100))", "3263"},
      // Downhill the check fails and the angle's sign turns.
      {"IntToStr(Round(GetArrowAngle(0.0, 0.0, 0.0, 10.0, -5.0, 0.0, 20.0) * 100))", "-1660"},
  });
}

}  // namespace
