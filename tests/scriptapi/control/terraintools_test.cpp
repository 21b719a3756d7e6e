// Scripts shape the sample map's terrain with brushes and vertex heights,
// smooth it with the map generator, stand patterns for a player (grouped or
// hung under one of their objects), lay road strips from the decal sets and
// question and break castle walls (sample_objects.h).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "../sample_objects.h"
#include "base/generalhelpers.h"
#include "mapgen/castles/wallconstructor.h"
#include "mapgen/globalmap/globalmapgenerator.h"
#include "project/map/map.h"
#include "project/players/groups.h"
#include "terrain/decals/decal.h"
#include "terrain/decals/decalmanager.h"
#include "terrain/grid/terraindata.h"
#include "terrain/terrain.h"

using namespace engine;

namespace {

// Runs short scripts against the sample project and compares what they print or change with the
// state read straight from the C++ objects. SetUp fetches the terrain and its grid once, and the
// terrain tests write heights or tiles through that grid, run a script, then read the grid back.
// Heights and Tiles take snapshots, so a test can replay one starting ground for a script and for
// the direct call. The pattern, road and wall tests instead count objects, groups, decals or walls
// before and after a script, or check the text it prints.
class TerrainScripts : public test::SampleObjects {
 protected:
  // The base SetUp has to come first, because the project read here belongs to it. A failed
  // assertion in SetUp keeps the test body from running, so the tests use both pointers without
  // checking them again.
  void SetUp() override {
    test::SampleObjects::SetUp();
    terrain = dynamic_cast<TXTerrain*>(project->Terrain());
    ASSERT_TRUE(terrain && terrain->TerrainData());
    data = terrain->TerrainData();
  }
  // Wraps the expression in a script that prints it and parses the printed text. Text that does
  // not begin with a number makes stoi throw, which fails the test.
  int32_t Int(const std::string& expression) { return std::stoi(Line("IntToStr(" + expression + ")")); }
  float Number(const std::string& expression) { return std::stof(Line("FloatToStr(" + expression + ")")); }
  // Vertices outnumber cells by one in each direction, hence the inclusive bounds. SetHeights
  // walks the grid in the same order, so the two loops must change together.
  std::vector<float> Heights() const {
    std::vector<float> h;
    for (int32_t r = 0; r <= data->Rows(); ++r)
      for (int32_t c = 0; c <= data->Cols(); ++c) h.push_back(data->GetVertexHeight(r, c));
    return h;
  }
  // Expects a vector taken by Heights from the same grid, as the index is not checked against its
  // size.
  void SetHeights(const std::vector<float>& h) {
    size_t i = 0;
    for (int32_t r = 0; r <= data->Rows(); ++r)
      for (int32_t c = 0; c <= data->Cols(); ++c) data->SetVertexHeight(r, c, h[i++]);
  }
  // Cells, unlike vertices, stop before Rows and Cols. The result is flat: type k of cell (r, c)
  // lands at (r * Cols + c) * 4 + k, which the paint test relies on to put the tiles back.
  std::vector<uint8_t> Tiles() const {
    std::vector<uint8_t> t;
    for (int32_t r = 0; r < data->Rows(); ++r)
      for (int32_t c = 0; c < data->Cols(); ++c)
        for (uint8_t type : data->GetTileCell(r, c).Types) t.push_back(type);
    return t;
  }
  // The cast to a reference throws when the project has another kind of constructor, so no null
  // check is needed.
  TXWallConstructor& Walls() const { return dynamic_cast<TXWallConstructor&>(project->WallConstructor()); }

  // Both pointers are borrowed from the project; the fixture never deletes them.
  TXTerrain* terrain = nullptr;
  TXTerrainData* data = nullptr;
};

TEST_F(TerrainScripts, VertexHeightsByMapPointAndNothingOffTheMap) {
  const int32_t w = terrain->Width(), h = terrain->Height();
  ASSERT_EQ(w, 32);
  // A map point (x, y) is the vertex (x + W/2, H/2 - y): the first index grows with x, the second
  // shrinks as y grows. On the 32 wide map (3, -2) becomes (19, 18).
  data->SetVertexHeight(w, h / 2, 2.5f);  // the map point (W/2, 0)
  data->SetVertexHeight(0, 0, -1.25f);    // (-W/2, H/2)
  data->SetVertexHeight(19, 18, 0.75f);   // (3, -2)
  // The last three points lie off the map, one step past an edge or at the far end of the integer
  // range, and must read as 0.
  const struct {
    int32_t x, y;
    float height;
  } reads[] = {{w / 2, 0, 2.5f},     {-w / 2, h / 2, -1.25f}, {3, -2, 0.75f},
               {w / 2 + 1, 0, 0.0f}, {0, -h / 2 - 1, 0.0f},   {-2147483647, 2147483647, 0.0f}};
  for (const auto& c : reads)
    EXPECT_FLOAT_EQ(Number("GetHeightData(" + std::to_string(c.x) + ", " + std::to_string(c.y) + ")"), c.height)
        << c.x << ", " << c.y;

  // The write uses the same mapping as the reads: -4 + 16 = 12 and 16 - 5 = 11.
  Lines("SetHeightData(-4, 5, 3.5);");
  EXPECT_FLOAT_EQ(data->GetVertexHeight(12, 11), 3.5f);
  // Taken after the valid write, so the comparison below covers the off-map writes alone. The edge
  // is at 16, which makes 17 the first coordinate outside.
  const std::vector<float> before = Heights();
  Lines("SetHeightData(17, 0, 9); SetHeightData(0, -17, 9); SetHeightData(-2147483647, 0, 9);");
  EXPECT_EQ(Heights(), before) << "nothing outside the map";
}

// Each brush from a script changes the terrain as the terrain's own call
// with the same values does (the random brush: the same vertices).
TEST_F(TerrainScripts, BrushesReachTheTerrainAsItsOwnCallsDo) {
  // Uneven ground, so that smoothing and levelling change it.
  for (int32_t r = 0; r <= data->Rows(); ++r)
    for (int32_t c = 0; c <= data->Cols(); ++c) data->SetVertexHeight(r, c, float((r * 7 + c * 13) % 5) * 0.3f);
  // Each script line is paired with the direct call it must equal. The size of 300 is paired with
  // 255, so a script's size is held at the top of the byte range; wrapping round would give 44
  // instead.
  const struct {
    const char* script;
    std::function<void(TXTerrain&)> own;
    bool random;
  } cases[] = {
      {"RaiseTerrain(2, -3, True, 4, 1.5);", [](TXTerrain& t) { t.RaiseTerrain(2, -3, true, 4, 1.5f); }, false},
      {"LowerTerrain(-5, 6, False, 3, 0.75);", [](TXTerrain& t) { t.LowerTerrain(-5, 6, false, 3, 0.75f); }, false},
      {"PlateauTerrain(0, 0, True, 5, True);", [](TXTerrain& t) { t.PlateauTerrain(0, 0, true, uint8_t(5), true); },
       false},
      {"SmoothTerrain(1, 1, True, 6);", [](TXTerrain& t) { t.SmoothTerrain(1, 1, true, uint8_t(6)); }, false},
      {"RaiseTerrain(0, 0, True, 300, 0.5);", [](TXTerrain& t) { t.RaiseTerrain(0, 0, true, 255, 0.5f); }, false},
      {"RandomHeightTerrain(4, 4, True, 3, 2);", [](TXTerrain& t) { t.RandomHeightTerrain(4, 4, true, 3, 2.0f); },
       true},
  };
  const std::vector<float> start = Heights();
  // Both runs begin from the same heights, since a brush's result depends on the ground beneath
  // it. The check that the direct call changed something keeps a pair of idle brushes from passing
  // as equal.
  for (const auto& c : cases) {
    SetHeights(start);
    Lines(c.script);
    const std::vector<float> scripted = Heights();
    SetHeights(start);
    c.own(*terrain);
    const std::vector<float> own = Heights();
    ASSERT_NE(own, start) << c.script << " changes the ground";
    if (!c.random) {
      EXPECT_EQ(scripted, own) << c.script;
      continue;
    }
    // Two random runs give different heights, so only the set of vertices that moved is compared.
    for (size_t i = 0; i < own.size(); ++i)
      EXPECT_EQ(scripted[i] != start[i], own[i] != start[i]) << c.script << " vertex " << i;
  }

  // The paint brush: the tile brush record as the script gives it.
  const std::vector<uint8_t> tiles = Tiles();
  // The script passes the position first and then the brush values, while the direct call below
  // takes the filled record first and the position last.
  Lines("PaintTerrain(-3.2, 2.6, 2, -1, -1, False, 2, 0, 2, True, True);");
  const std::vector<uint8_t> painted = Tiles();
  ASSERT_NE(painted, tiles);
  for (int32_t r = 0; r < data->Rows(); ++r)
    for (int32_t c = 0; c < data->Cols(); ++c) {
      // The cell is read before its types are replaced, so that its other fields are written back
      // as they are. The direct call then starts from the tile types the script started from.
      TXTerrainCell cell = data->GetTileCell(r, c);
      for (size_t k = 0; k < 4; ++k) cell.Types[k] = tiles[size_t((r * data->Cols() + c) * 4) + k];
      data->SetTileCell(r, c, cell);
    }
  TXTerrainBrushParams brush;
  brush.TileBrush = 2, brush.CliffBrush = -1, brush.WaterBrush = -1, brush.Ramp = false;
  brush.CliffApply = 2, brush.Level = 0, brush.Size = 2, brush.Round = true;
  terrain->PaintTerrain(brush, true, -3.2f, 2.6f);
  EXPECT_EQ(Tiles(), painted);
}

// The generator's smoothing from scripts: asked for a billion passes over
// a radius beyond any map, it does what 64 passes over the map do.
TEST_F(TerrainScripts, GeneratorSmoothingIsCutToSixtyFourPassesOverTheMap) {
  const std::vector<float> start = Heights();
  data->SetVertexHeight(16, 16, 12);
  data->SetVertexHeight(20, 10, -6);
  const std::vector<float> spikes = Heights();
  // The radius of 45.26 is just over the diagonal of a 32 by 32 map, about 45.25, so even a circle
  // centred on a corner would cover it all. This run is the yardstick for the oversized request.
  Lines("MapGeneratorSmoothTerrain(0, 0, 64, 45.26);");
  const std::vector<float> bounded = Heights();
  EXPECT_NE(bounded, spikes);
  EXPECT_LT(data->GetVertexHeight(16, 16), 12);
  // The second run needs the unsmoothed spikes again; smoothing the already smoothed ground would
  // give another result.
  SetHeights(spikes);
  Lines("MapGeneratorSmoothTerrain(0, 0, 1000000000, 1000000000000000000000000000000.0);");
  EXPECT_EQ(Heights(), bounded);

  SetHeights(spikes);
  // All three calls run before the single comparison, so each of them has to leave the ground
  // alone.
  Lines(
      "MapGeneratorSmoothTerrain(2000000000, -2000000000, 1000000000, 1000.0);"
      "MapGeneratorSmoothTerrain(0, 0, -5, 10.0); MapGeneratorSmoothTerrain(0, 0, 5, -1.0);");
  EXPECT_EQ(Heights(), spikes) << "a circle off the map, no passes, no radius";
  SetHeights(start);
}

// The two flags after the angle choose the result: grouping returns the new group's handle,
// attaching returns the parent object's handle, and with neither the call returns 0 even though
// the objects stand.
TEST_F(TerrainScripts, PatternsStandGroupedOrUnderOneOfTheirObjects) {
  while (sylva->Groups().GetCount() < 3) ASSERT_NE(sylva->AddGroup(), nullptr);
  // The group name and index checked below depend on there being exactly three groups beforehand.
  ASSERT_EQ(sylva->Groups().GetCount(), 3);
  const int32_t before = sylva->GetGameObjectCount();
  // The pattern is found whatever the case of its letters: it is 'stonering' here and 'StoneRing'
  // further down.
  const int32_t result = Int("StandPatternAdv(" + H(sylva) + ", 'stonering', 8, 8, 90, True, False, '', '', 0)");
  const int32_t made = sylva->GetGameObjectCount() - before;
  ASSERT_GE(made, 2) << "the ring's standards";
  ASSERT_EQ(sylva->Groups().GetCount(), 4);
  TXGroup* group = sylva->Groups().GetGroup(3);
  EXPECT_EQ(group->Name, "group.3") << "the count before the group was added";
  EXPECT_EQ(result, group->ScriptId.Handle()) << "the group's own identity";
  // New objects join the end of the player's list, so those from the old count onwards are the
  // pattern's.
  for (int32_t i = before; i < sylva->GetGameObjectCount(); ++i) EXPECT_EQ(sylva->GetGameObjectAt(i)->Group, group);

  // Hung under one of the new objects, the others keeping their places:
  // the grove's three oaks, told apart by where the pattern puts them.
  const int32_t first = sylva->GetGameObjectCount();
  // A plain stand first records where the three oaks go. The cases below repeat the same position
  // and angle, so their objects can be matched to these places.
  Lines("StandPattern(" + H(sylva) + ", 'Grove', -6, 9, 0);");
  ASSERT_EQ(sylva->GetGameObjectCount(), first + 3);
  std::vector<TVec3f> places;
  for (int32_t i = first; i < first + 3; ++i) places.push_back(sylva->GetGameObjectAt(i)->AbsolutePosition().xyz());
  // Without a base name the index picks the parent, and an index out of range, 99 or -1, falls
  // back to the first object. A matching base name overrides the index and the last match wins, so
  // 'OAK' with 0 gives object 2. A base name that matches nothing leaves the choice to the index.
  const struct {
    std::string parBase;
    int32_t parInd;
    size_t parent;  // among the new objects
  } cases[] = {{"", 99, 0}, {"", -1, 0}, {"", 1, 1}, {"OAK", 0, 2}, {"no such base", 2, 2}};
  for (const auto& c : cases) {
    const std::string tag = c.parBase + " " + std::to_string(c.parInd);
    const int32_t handle = Int("StandPatternAdv(" + H(sylva) + ", 'Grove', -6, 9, 0, False, True, '', '" + c.parBase +
                               "', " + std::to_string(c.parInd) + ")");
    auto* parent = CheckScriptHandle<TXGameObject>(handle);
    ASSERT_NE(parent, nullptr) << tag;
    const TVec3f at = parent->AbsolutePosition().xyz();
    EXPECT_FLOAT_EQ(at.x, places[c.parent].x) << tag;
    EXPECT_FLOAT_EQ(at.z, places[c.parent].z) << tag;
    int32_t children = 0;
    // Children that are not game objects are skipped. Of the three oaks one is the parent, which
    // leaves two to count.
    for (int32_t i = 0; i < parent->GetChildCount(); ++i)
      if (auto* child = dynamic_cast<TXGameObject*>(parent->GetChild(i))) {
        ++children;
        const TVec3f kept = child->AbsolutePosition().xyz();
        EXPECT_TRUE(std::abs(kept.x - places[0].x) + std::abs(kept.z - places[0].z) < 1e-4f ||
                    std::abs(kept.x - places[1].x) + std::abs(kept.z - places[1].z) < 1e-4f ||
                    std::abs(kept.x - places[2].x) + std::abs(kept.z - places[2].z) < 1e-4f)
            << tag << ": a child keeps its place";
      }
    EXPECT_EQ(children, 2) << tag;
  }

  const int32_t count = aldric->GetGameObjectCount();
  // An unknown pattern gives 0 even with both flags set.
  EXPECT_EQ(Int("StandPatternAdv(" + H(aldric) + ", 'NoSuchPattern', 0, 0, 0, True, True, '', '', 0)"), 0);
  EXPECT_EQ(Int("StandPatternWithAngleAdv(" + H(aldric) + ", 'StoneRing', 0, 0, 0, 0, 90, False, False, '', '', 0)"),
            0);
  EXPECT_GT(aldric->GetGameObjectCount(), count) << "stood, neither grouped nor attached";
}

TEST_F(TerrainScripts, RoadStripsSeedTheGlobalKeyOnlyWhenGivenOne) {
  auto& global = dynamic_cast<TXGlobalMapGenerator&>(project->GlobalMapGen());
  global.RandKey = 4242;
  // The key is not reset between rows, so the rows that must leave 4242 alone have to come before
  // those that set one. A 64-bit key counts as given only when both halves are non-zero: (0, 7)
  // and (7, 0) are ignored, (1, 2) is taken. The single-number call ignores 0 and accepts a
  // negative key.
  const struct {
    std::string call;
    int64_t key;
  } keys[] = {
      {"DecalSetManagerBuildConnections64('Road', False, False, False, 0, 7)", 4242},
      {"DecalSetManagerBuildConnections64('Road', False, False, False, 7, 0)", 4242},
      {"DecalSetManagerBuildConnections('Road', False, False, False, 0)", 4242},
      {"DecalSetManagerBuildConnections64('Road', False, False, False, 1, 2)", Int64FromParts(1, 2)},
      {"DecalSetManagerBuildConnections('Road', False, True, False, -5)", -5},
  };
  for (const auto& k : keys) {
    // The point array is emptied first, so the key is checked with no points to lay a strip
    // through.
    Lines("ArrayAffineVectorClear; " + k.call + ";");
    EXPECT_EQ(global.RandKey, k.key) << k.call;
  }

  // Through the vector array's points; the same key lays the same strip.
  TXDecalManager& decals = project->Map().DecalManager();
  auto lay = [&] {
    // Only decals added after this count are collected, which keeps the first strip out of the
    // second one's result.
    const int32_t first = decals.Count();
    Lines(
        "ArrayAffineVectorClear; ArrayAffineVectorPush(-10, 0, 8); ArrayAffineVectorPush(0, 0, 10);"
        "ArrayAffineVectorPush(10, 0, 7); DecalSetManagerBuildConnections('Road', False, False, True, 99);");
    std::vector<float> laid;
    for (int32_t i = first; i < decals.Count(); ++i)
      laid.insert(laid.end(), {decals.GetDecal(i)->Position().X(), decals.GetDecal(i)->Position().Z()});
    return laid;
  };
  const std::vector<float> a = lay(), b = lay();
  // Each decal contributes two numbers, so six means at least three decals. Without this, two
  // empty strips would compare as equal.
  EXPECT_GE(a.size(), 6u);
  EXPECT_EQ(a, b);
  // This runs as a script of its own, so the array also outlives the script that filled it. Three,
  // not six, because each lay clears the array before pushing.
  EXPECT_EQ(Int("ArrayAffineVectorGetCount"), 3) << "the script's points stay";
}

// A square ring of four walls, each reaching one unit past the corners.
TEST_F(TerrainScripts, WallQueriesOnARingOfFourWalls) {
  TXWallConstructor& walls = Walls();
  // Walls already on the sample map would shift the indices and the count expected below.
  walls.Clear();
  // The variables start at 5 to show that the query overwrites them when there are no walls, with
  // 0, 0 and index -1.
  EXPECT_EQ(Lines("var x, y: Float; var i: Integer; x := 5; y := 5; i := 5;"
                  "GetWallNearestPointAndIndex(1, 1, x, y, i);"
                  "ConsoleWriteln(FloatToStr(x) + ' ' + FloatToStr(y) + ' ' + IntToStr(i));"
                  "ConsoleWriteln(BoolToStr(IsPointInsideCastle(0, 0)));"),
            (std::vector<std::string>{"0 0 -1", "False"}));
  // The walls run along z = 3, x = 3, z = -3 and x = -3, with indices 0 to 3 in the order they are
  // added. The queries below depend on that order.
  walls.AddWall(nullptr, {-4, 0, 3}, {4, 0, 3});
  walls.AddWall(nullptr, {3, 0, -4}, {3, 0, 4});
  walls.AddWall(nullptr, {4, 0, -3}, {-4, 0, -3});
  walls.AddWall(nullptr, {-3, 0, 4}, {-3, 0, -4});
  EXPECT_EQ(Int("GetWallCount"), 4);

  // The extents come back as x and z of the start, then of the end. An index outside 0 to 3
  // returns False and clears the outputs: the four ones would sum to 4, yet 0 is printed.
  EXPECT_EQ(Lines("var a, b, c, d: Float;"
                  "ConsoleWriteln(BoolToStr(GetWallExtentsByIndex(1, a, b, c, d)) + ' ' + FloatToStr(a) + ' ' + "
                  "FloatToStr(b) + ' ' + FloatToStr(c) + ' ' + FloatToStr(d));"
                  "a := 1; b := 1; c := 1; d := 1;"
                  "ConsoleWriteln(BoolToStr(GetWallExtentsByIndex(4, a, b, c, d)) + ' ' + FloatToStr(a + b + c + d));"
                  "ConsoleWriteln(BoolToStr(GetWallExtentsByIndex(-1, a, b, c, d)));"),
            (std::vector<std::string>{"True 3 -4 3 4", "False 0", "False"}));

  // Ties go to the lowest index. From (10, 10) the end (4, 3) of wall 0 is 6 and 7 away and the
  // end (3, 4) of wall 1 is 7 and 6 away, both 85 when squared, so wall 0 is reported.
  const struct {
    float x, y;
    std::string nearest;  // x z index
  } points[] = {
      {0, 0, "0 3 0"},        // all four 3 away: the first
      {0, 2.5f, "0 3 0"},     //
      {3.5f, 0, "3 0 1"},     //
      {0, -5, "0 -3 2"},      //
      {10, 10, "4 3 0"},      // the ends of walls 0 and 1 equally far: the first
      {-10, -10, "-4 -3 2"},  // walls 2 and 3: the first of them
  };
  for (const auto& p : points) {
    const std::string at = std::to_string(p.x) + ", " + std::to_string(p.y);
    const std::vector<std::string> lines =
        Lines("var x, y: Float; var i: Integer; GetWallNearestPointAndIndex(" + at +
              ", x, y, i); ConsoleWriteln(FloatToStr(x) + ' ' + FloatToStr(y) + ' ' + IntToStr(i));"
              "GetWallNearestPoint(" +
              at + ", x, y); ConsoleWriteln(FloatToStr(x) + ' ' + FloatToStr(y));");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], p.nearest) << at;
    // The query without an index must agree with the one above, so the expected text is cut after
    // its last space: "4 3 0" becomes "4 3 ", matched by adding a space to the printed line.
    EXPECT_EQ(lines[1] + " ", p.nearest.substr(0, p.nearest.rfind(' ') + 1)) << at;
  }

  // The segment leaves the ring through wall 1 at (3, 0). A miss sets the outputs to 0, replacing
  // the sevens. The point (0, 3.5) is outside although the side walls reach z = 4, because it lies
  // beyond wall 0.
  EXPECT_EQ(Lines("var x, y: Float;"
                  "ConsoleWriteln(BoolToStr(IsSegmentWallsIntersect(0, 0, 10, 0, x, y)) + ' ' + FloatToStr(x) + ' ' + "
                  "FloatToStr(y));"
                  "x := 7; y := 7;"
                  "ConsoleWriteln(BoolToStr(IsSegmentWallsIntersect(10, 10, 12, 12, x, y)) + ' ' + FloatToStr(x) + ' ' "
                  "+ FloatToStr(y));"
                  "ConsoleWriteln(BoolToStr(IsPointInsideCastle(0, 0)) + BoolToStr(IsPointInsideCastle(1.5, -2)) + "
                  "BoolToStr(IsPointInsideCastle(0, 3.5)) + BoolToStr(IsPointInsideCastle(10, 10)));"),
            (std::vector<std::string>{"True 3 0", "False 0 0", "TrueTrueFalseFalse"}));
}

// A wall piece of the sample castle broken by its game object: its block
// goes, its walkway splits in two.
TEST_F(TerrainScripts, BreakingAWallPieceByItsObject) {
  TXWallConstructor& walls = Walls();
  TXPlayer* castle = project->Players().FindPlayerByName("castle");
  ASSERT_NE(castle, nullptr);
  TXGameObject* piece = nullptr;
  // Takes the first piece with plain wall on both sides, so that a stretch of walkway remains on
  // either side of the gap. Objects that are not wall blocks give a null block, which the
  // condition tests before looking at its neighbours.
  for (int32_t i = 0; i < castle->GetGameObjectCount() && !piece; ++i) {
    TXGameObject* o = castle->GetGameObjectAt(i);
    TXMainWallBlockItem* block = walls.FindWallBlockByGameObject(o->GetCustomName());
    if (block && block->BlockType == TXBlockType::btWall && block->NextBlock() && block->PreviousBlock() &&
        block->NextBlock()->BlockType == TXBlockType::btWall &&
        block->PreviousBlock()->BlockType == TXBlockType::btWall)
      piece = o;
  }
  ASSERT_NE(piece, nullptr) << "a wall piece between two others";
  const int32_t count = walls.WallCount();
  // The archer is no wall piece, so breaking it must do nothing; the count below, up by exactly
  // one, covers that as well.
  Lines("BreakWallByGOHandle(" + H(piece) + "); BreakWallByGOHandle(" + H(archer) + "); PrepareSpaceChildren;");
  EXPECT_EQ(walls.FindWallBlockByGameObject(piece->GetCustomName()), nullptr);
  EXPECT_EQ(walls.WallCount(), count + 1);
}

}  // namespace
