// Scripts set how game objects meet the ground and rays: placing on a real
// terrain (a slope rising 0.5 a unit toward +x), lining up with it now or
// on every frame change, the ray-cast settings that choose the frame hook,
// the automatic offset, the selection size, and the water and tile under an
// object.
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "../fight_fixture.h"
#include "base/maths/vectorgeometry.h"
#include "content/properties/slotproperties.h"
#include "content/tiles/tiles.h"
#include "terrain/grid/terraindata.h"
#include "terrain/grid/terrainsets.h"
#include "terrain/terrain.h"

namespace engine {
namespace {

using test::ScriptFightTest;
using Hook = TXGameObject::TFrameChangedHook;

class RayCastsTest : public ScriptFightTest {
 protected:
  void SetUp() override {
    ScriptFightTest::SetUp();
    terrain.SetSize(16, 16);
    TXTerrainData& data = *terrain.TerrainData();
    for (int32_t r = 0; r <= data.Rows(); ++r)
      for (int32_t c = 0; c <= data.Cols(); ++c) data.SetVertexHeight(r, c, 0.5f * float(r - 8));
    set.NULLTileBlock = &null;
    for (int i = 0; i < 3; ++i) {
      blocks.push_back(std::make_unique<TXTileBlock>());
      set.AddBlock(blocks.back().get(), nullptr);
    }
    terrain.SetTerrainSet(&set);
    host.ground = &terrain;
  }
  void TearDown() override {
    ScriptFightTest::TearDown();
    host.ground = nullptr;
  }
  // The cell under world (x, z) gets water of level `level`.
  void Water(float x, float z, int8_t level) {
    TXTerrainData& data = *terrain.TerrainData();
    const int32_t row = int32_t(std::floor(x)) + data.Rows() / 2, col = int32_t(std::floor(z)) + data.Cols() / 2;
    TXTerrainCliffCell cell = data.GetCliffCell(row, col);
    cell.WaterType = 0;
    cell.WaterLevel = level;
    data.SetCliffCell(row, col, cell);
  }
  std::vector<std::unique_ptr<TXTileBlock>> blocks;
  TXTileBlock null;
  TXTerrainSet set;
  TXTerrain terrain;  // after the set: lets it go first
};

TEST_F(RayCastsTest, PlacingOnTheGroundAndLiningUpWithTheSlope) {
  TXGameObject* unit = Unit(red, "Unit", 2.5f, 1.5f);
  const std::string h = H(unit);
  TXOffsetProperty& offset = *unit->Properties()->OffsetProperty();
  offset.Offset = {0, 0.25f, 0};

  // Y := ground (0.5 x 2.5) + the offset, even after the object was placed
  // this frame already.
  unit->PlacedThisFrame = true;
  Run("GameObjectDoRayCastTerrainByHandle(" + h + ");");
  EXPECT_FLOAT_EQ(unit->Position().Y(), 1.5f);
  unit->GetStateMachine()->AddScriptState("Place", "GameObjectMyDoRayCastTerrain;");
  unit->SetPosition({-3, 9, 1.5f, 1});
  unit->PlacedThisFrame = false;
  unit->ExecuteStateNow("Place");
  EXPECT_FLOAT_EQ(unit->Position().Y(), -1.25f);

  // Lined up now: the object's Z axis takes the slope's normal.
  const TVec3f n = Vec3fNormalize(TVec3f{-0.5f, 1, 0});
  auto axis = [&] { return unit->LocalMatrixRef()[2].xyz(); };
  Run("GameObjectDoRayCastNormalize(" + h + ", False);");
  EXPECT_NEAR(axis().x, n.x, 1e-5f);
  EXPECT_NEAR(axis().y, n.y, 1e-5f);
  EXPECT_NEAR(axis().z, 0, 1e-5f);

  // The frame hook: set by True, read back, removed by False.
  const std::string hook = B("GetGameObjectRayCastNormalizeFrameChangedByHandle(" + h + ")");
  EXPECT_EQ(Line(hook), "False");
  Run("SetGameObjectRayCastNormalizeFrameChangedByHandle(" + h + ", True);");
  EXPECT_EQ(unit->FrameChangedHook(), Hook::RayCastNormalize);
  EXPECT_EQ(Line(hook), "True");
  // What it runs on a frame change: lined up again where the object stands.
  unit->Direction().SetVector(0, 1, 0);
  unit->Up().SetVector(0, 0, -1);
  ASSERT_TRUE(unit->OnFrameChangedHandler);
  unit->OnFrameChangedHandler(unit);
  EXPECT_NEAR(axis().x, n.x, 1e-5f);
  unit->GetStateMachine()->AddScriptState("Hook",
                                          "SetGameObjectMyRayCastNormalizeFrameChanged(False); "
                                          "ConsoleWriteln(BoolToStr(GetGameObjectMyRayCastNormalizeFrameChanged));");
  ScriptConsoleText().clear();
  unit->ExecuteStateNow("Hook");
  EXPECT_EQ(ScriptConsoleText(), "False\r\n");
  EXPECT_EQ(unit->FrameChangedHook(), Hook::None);
  EXPECT_FALSE(unit->OnFrameChangedHandler);
}

TEST_F(RayCastsTest, TheTransformationFrameFlagSetsItsHookOnlyWhileDetectionAndRayTestsHold) {
  TXGameObject* unit = Unit(red, "Unit", 0, 0);
  const std::string h = H(unit);
  TXCollisionMeshProperty& mesh = *unit->Properties()->CollisionMeshProperty();
  struct Case {
    bool detection, intersect, tlf;
    Hook before, after;
  };
  const Case cases[] = {
      {true, true, true, Hook::None, Hook::StandingRelease},
      {true, false, true, Hook::StandingRelease, Hook::None},
      {false, true, true, Hook::None, Hook::None},
      {true, true, false, Hook::StandingRelease, Hook::None},
      {true, false, true, Hook::RayCastNormalize, Hook::None},
  };
  for (const Case& c : cases) {
    mesh.Detection = c.detection;
    unit->SetFrameChangedHook(c.before);
    Run("SetGameObjectRayCastIntersectEnabledByHandle(" + h + ", " + (c.intersect ? "True" : "False") +
        "); SetGameObjectRayCastUsingTLFByHandle(" + h + ", " + (c.tlf ? "True" : "False") + ");");
    EXPECT_EQ(mesh.RayCastIntersect, c.intersect);
    EXPECT_EQ(unit->FrameChangedHook(), c.after) << c.detection << c.intersect << c.tlf;
    EXPECT_EQ(Line(B("GetGameObjectRayCastUsingTLFByHandle(" + h + ")")), c.tlf ? "True" : "False");
    EXPECT_EQ(Line(B("GetGameObjectRayCastIntersectEnabledByHandle(" + h + ")")), c.intersect ? "True" : "False");
  }
  Run("SetGameObjectRayCastNotifyStateByHandle(" + h + ", 'Struck');");
  EXPECT_EQ(Line("GetGameObjectRayCastNotifyStateByHandle(" + h + ")"), "Struck");

  // A disabled collision-mesh property reads False and takes nothing.
  mesh.RayCastIntersect = true;
  mesh.Enabled = false;
  unit->SetFrameChangedHook(Hook::RayCastNormalize);
  Run("SetGameObjectRayCastIntersectEnabledByHandle(" + h + ", False); SetGameObjectRayCastUsingTLFByHandle(" + h +
      ", False); SetGameObjectRayCastNotifyStateByHandle(" + h + ", 'Other');");
  EXPECT_TRUE(mesh.RayCastIntersect);
  EXPECT_EQ(mesh.RayCastNotifyState, "Struck");
  EXPECT_EQ(unit->FrameChangedHook(), Hook::RayCastNormalize);
  EXPECT_EQ(Lines("ConsoleWriteln(BoolToStr(GetGameObjectRayCastIntersectEnabledByHandle(" + h +
                  ")) + ' ' + BoolToStr(GetGameObjectRayCastUsingTLFByHandle(" + h +
                  ")) + ' [' + GetGameObjectRayCastNotifyStateByHandle(" + h + ") + ']');"),
            (std::vector<std::string>{"False False []"}));
}

TEST_F(RayCastsTest, OffsetSelectionSizeWaterAndTiles) {
  TXGameObject* unit = Unit(red, "Unit", 2.5f, 1.5f);
  const std::string h = H(unit);

  // The automatic offset: True on a bad handle, False for the My form
  // outside a game object.
  EXPECT_EQ(Lines("ConsoleWriteln(BoolToStr(GetGameObjectAutoOffsetByHandle(" + h +
                  ")) + ' ' + BoolToStr(GetGameObjectAutoOffsetByHandle(0)) + ' ' + "
                  "BoolToStr(GetGameObjectMyAutoOffset()));"),
            (std::vector<std::string>{"False True False"}));
  Run("SetGameObjectAutoOffsetByHandle(" + h + ", True);");
  EXPECT_TRUE(unit->Properties()->OffsetProperty()->AutoOffset);
  unit->GetStateMachine()->AddScriptState(
      "Offset", "SetGameObjectMyAutoOffset(False); ConsoleWriteln(BoolToStr(GetGameObjectMyAutoOffset()));");
  ScriptConsoleText().clear();
  unit->ExecuteStateNow("Offset");
  EXPECT_EQ(ScriptConsoleText(), "False\r\n");

  // Selection size x the scale's X; 0.0 while the property is disabled.
  TXSelectionProperty& selection = *unit->Properties()->SelectionProperty();
  selection.SelectionSize = 2;
  unit->SetScale({1.5f, 3, 1, 0});
  const std::string size = Milli("GetGameObjectSelectionSizeByHandle(" + h + ")");
  EXPECT_EQ(Line(size), "0");
  selection.Enabled = true;
  EXPECT_EQ(Line(size), "3000");

  // Water: the cell under the object at its level plus the offset of 0.5
  // (no water manager), against the object's Y; -1.0 on dry land and on a
  // bad handle.
  const std::string water = "ConsoleWriteln(BoolToStr(GetGameObjectPositionInWaterByHandle(" + h + ")) + ' ' + " +
                            Milli("GetGameObjectDepthUnderWaterByHandle(" + h + ")") + " + ' ' + " +
                            Milli("GetGameObjectDepthUnderWaterByHandle(0)") + ");";
  struct WaterCase {
    float y;
    bool wet;
    const char* expected;
  };
  EXPECT_EQ(Lines(water), (std::vector<std::string>{"False -1000 -1000"}));
  Water(2.5f, 1.5f, 2);
  Water(1.5f, 1.5f, 9);  // the next cell west is deeper
  const WaterCase waters[] = {
      {1.0f, true, "True 1500 -1000"}, {2.5f, false, "False 0 -1000"}, {4.0f, false, "False -1500 -1000"}};
  for (const WaterCase& w : waters) {
    unit->SetPosition({2.5f, w.y, 1.5f, 1});
    EXPECT_EQ(Lines(water), (std::vector<std::string>{w.expected})) << w.y;
    EXPECT_EQ(unit->IsInWater(), w.wet);
  }
  unit->GetStateMachine()->AddScriptState("Wet",
                                          "ConsoleWriteln(BoolToStr(GetGameObjectMyPositionInWater()) + ' ' + "
                                          "IntToStr(Round(1000 * GetGameObjectMyDepthUnderWater())));");
  unit->SetPosition({2.99f, 1.25f, 1.01f, 1});
  ScriptConsoleText().clear();
  unit->ExecuteStateNow("Wet");
  EXPECT_EQ(ScriptConsoleText(), "True 1250\r\n");
  EXPECT_EQ(Line(Milli("GetGameObjectMyDepthUnderWater()")), "-1000");

  // Tiles: the block covering most quarters of the cell; 0 outside the map
  // and for types the set has no block of.
  TXTerrainData& data = *terrain.TerrainData();
  struct TileCase {
    float x, z;
    std::array<uint8_t, 4> types;
    const char* expected;
  };
  const TileCase tiles[] = {
      {-3.5f, 2.5f, {2, 1, 2, 0}, "2"},
      {-3.5f, 2.5f, {1, 1, 0, 2}, "1"},
      {-2.5f, -4.5f, {0, 2, 2, 0}, "0"},
      {-3.5f, 2.5f, {7, 7, 7, 1}, "0"},
  };
  for (const TileCase& t : tiles) {
    data.SetTileCell(int32_t(std::floor(t.x)) + 8, int32_t(std::floor(t.z)) + 8, {t.types, 0});
    unit->SetPosition({t.x, 0, t.z, 1});
    EXPECT_EQ(Line(I("GetGameObjectTileInPositionByHandle(" + h + ")")), t.expected) << t.x << " " << t.z;
  }
  unit->SetPosition({20, 0, 0, 1});
  EXPECT_EQ(Line(I("GetGameObjectTileInPositionByHandle(" + h + ")")), "0");
}

}  // namespace
}  // namespace engine
