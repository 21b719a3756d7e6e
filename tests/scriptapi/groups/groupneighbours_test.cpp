// Scripts read a group's surroundings and act on its members: the enemy
// and friend tables filled by one call and read by index, quarter and
// distance; quarters, distances and the groups between; proposals; areas
// gathered from the space partition's sectors; and the broadcasts that run
// states on every member, at once, staggered row by row or paired with
// another group's members. Groups stand by hand on a free 32 x 32 unit
// world; red's enemy is blue, its friend green.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "../world_groups_fixture.h"
#include "content/properties/objectproperties.h"
#include "movement/groups/group.h"
#include "movement/track/trackpoint.h"
#include "objects/gameobject.h"
#include "objects/world/world.h"
#include "script/statemachine.h"
#include "scriptapi/scriptapi.h"
#include "terrain/grid/terraindata.h"
#include "terrain/terrain.h"

namespace engine {
namespace {

class ScriptNeighbours : public test::ScriptWorldGroupsTest {
 protected:
  void SetUp() override {
    ScriptWorldGroupsTest::SetUp();
    RegisterMovingTrackPoint();
    players.SetHost(&worldHost);
    space.SetGeometry(32, 32, 2, 2);
    red = players.AddPlayer();
    blue = players.AddPlayer();
    green = players.AddPlayer();
    red->AddEnemy(blue);
    red->AddFriend(green);
    red->RandomKey = 11;
  }
  // cols x rows members of owner in the space partition, all on centre c,
  // facing d, slots one unit apart; each member has a state machine with
  // the states "Alert" and "Other", which write the member's place in the
  // group and the state's name.
  TXFormationGroup* Placed(TXPlayer* owner, TVec3f c, TVec3f d = {0, 0, 1}, int32_t cols = 2, int32_t rows = 2) {
    auto* g = static_cast<TXFormationGroup*>(owner->AddGroup());
    g->SetRandomOffset(false);
    for (int32_t i = 0; i < cols * rows; ++i) {
      TXGameObject* object = SpaceMember(owner, c, d);
      TXStateMachineProperty* sm = object->Properties()->StateMachineProperty();
      sm->Enabled = sm->Active = true;
      sm->StateMachineProgressOption = TXStateMachineProgressOption::smpoAlways;
      const std::string me = std::to_string(i);
      for (const char* state : {"Alert", "Other", "Hit"}) {
        std::string code = "ConsoleWriteln('" + me + " " + state + "');";
        if (std::string(state) == "Hit") code = "ConsoleWriteln('" + me + " ' + IntToStr(IntRegister0));";
        sm->GetStateMachine()->AddScriptState(state, code);
      }
      g->AddGameObject(object);
    }
    StandFormed(g, cols, c, d);
    return g;
  }
  static std::string H(const TXGroup* g) { return std::to_string(GroupHandleEncode(g)); }
  // A Float expression in thousandths; one that stands for 3.4e38 reads
  // 340000000 in units of 1e30.
  static std::string Milli(const std::string& e) { return "IntToStr(Round(1000 * " + e + "))"; }
  static std::string Huge(const std::string& e) {
    return "IntToStr(Round(" + e + " / 1000000000000000000000000000000.0))";
  }
  static std::string I(const std::string& e) { return "IntToStr(" + e + ")"; }
  static std::string B(const std::string& e) { return "BoolToStr(" + e + ")"; }
  // The Float var results of a procedure, in thousandths.
  std::string Vars(const std::string& procedure, const std::string& args, int count) {
    std::string text = "var a, b, c: Float; a := 7.5; b := 7.5; c := 7.5; " + procedure + "(" + args + ", a, b";
    text += count == 3 ? ", c); " : "); ";
    text += "ConsoleWriteln(IntToStr(Round(1000 * a)) + ' ' + IntToStr(Round(1000 * b))";
    text += count == 3 ? " + ' ' + IntToStr(Round(1000 * c)));" : ");";
    return Run(text);
  }

  TXPlayer *red = nullptr, *blue = nullptr, *green = nullptr;
};

// ---------------------------------------------------------------------------
// Tables

TEST_F(ScriptNeighbours, TablesAreFilledOnceAFrameAndReadByIndexQuarterAndDistance) {
  TXFormationGroup* self = Placed(red, {0, 0, 0});
  TXFormationGroup* own = Placed(red, {0, 0, 4});
  TXFormationGroup* ally = Placed(green, {0, 0, -4});
  TXFormationGroup* foeNear = Placed(blue, {4, 0, 0});
  TXFormationGroup* foeTwin = Placed(blue, {-4, 0, 0});
  TXFormationGroup* foeFar = Placed(blue, {-10, 0, 0});
  Placed(blue, {0, 0, 6})->Enabled = false;
  blue->AddGroup();  // no members
  const std::string h = H(self);
  auto entry = [&h](const char* what, const std::string& index) {
    return "GetGroupEnemyGroupData" + std::string(what) + "ByHandle(" + h + ", " + index + ")";
  };

  Run("GroupCalcEnemyGroupDataByHandle(" + h + ", 5);");
  ExpectTexts({
      {I("GetGroupCountOfEnemyGroupByHandle(" + h + ")"), "2"},
      {I(entry("Handle", "0")), H(foeNear)},
      {Milli(entry("Dist", "0")), "3000"},
      {I(entry("MyRQ", "0")), "3"},  // +x is the +90 degree flank: 1 is the -90 degree side for groups
      {I(entry("HisRQ", "0")), "1"},
      // Outside the table, negative included.
      {Huge(entry("Dist", "-1")), "340000000"},
      {Huge(entry("Dist", "2")), "340000000"},
      {I(entry("Handle", "2")), "0"},
      {I(entry("MyRQ", "-1")), "0"},
      {I(entry("HisRQ", "2")), "0"},
      // Searches: equal distances give the first entry.
      {I("GetGroupMinDistIndexToEnemyGroupByHandle(" + h + ")"), "0"},
      {Milli("GetGroupMinDistToEnemyGroupByHandle(" + h + ")"), "3000"},
      {I("GetGroupMinDistHandleToEnemyGroupByHandle(" + h + ")"), H(foeNear)},
      {I("GetGroupNearestEnemyIndexInDistByHandle(" + h + ", 5)"), "0"},
      {I("GetGroupNearestEnemyIndexInQuarterByHandle(" + h + ", 5, 1)"), "1"},
      {I("GetGroupNearestEnemyIndexInQuarterByHandle(" + h + ", 5, 2)"), "-1"},
      {I("GetGroupEnemyCountInQuarterByHandle(" + h + ", 5, 3)"), "1"},
      {B("GetGroupExistEnemyInQuarterByHandle(" + h + ", 5, 0)"), "False"},
      {B("GetGroupExistEnemyInDistByHandle(" + h + ", 2)"), "False"},
      {B("GetGroupExistEnemyInDistByHandle(" + h + ", 3)"), "True"},
  });
  Run("GroupCalcEnemyGroupDataByHandle(" + h + ", 100);");
  EXPECT_EQ(Line(I("GetGroupCountOfEnemyGroupByHandle(" + h + ")")), "2") << "the same game time keeps the first";
  worldHost.now += 1;
  Run("GroupCalcEnemyGroupDataByHandle(" + h + ", 100); GroupCalcFriendGroupDataByHandle(" + h + ", 100);");
  ExpectTexts({
      {I("GetGroupCountOfEnemyGroupByHandle(" + h + ")"), "3"},
      {I(entry("Handle", "1")), H(foeTwin)},
      {I(entry("Handle", "2")), H(foeFar)},
      {I("GetGroupCountOfFriendGroupByHandle(" + h + ")"), "2"},
      {I("GetGroupFriendGroupDataHandleByHandle(" + h + ", 0)"), H(own)},  // own groups first
      {I("GetGroupFriendGroupDataHandleByHandle(" + h + ", 1)"), H(ally)},
      {Milli("GetGroupFriendGroupDataDistByHandle(" + h + ", 1)"), "3000"},
      {I("GetGroupFriendGroupDataMyRQByHandle(" + h + ", 0)"), "2"},
      {I("GetGroupFriendGroupDataHisRQByHandle(" + h + ", 0)"), "0"},
      {I("GetGroupNearestFriendIndexInQuarterByHandle(" + h + ", 100, 0)"), "1"},
      {I("GetGroupFriendCountInQuarterByHandle(" + h + ", 100, 2)"), "1"},
      {B("GetGroupExistFriendInQuarterByHandle(" + h + ", 3, 0)"), "True"},
      {B("GetGroupExistFriendInDistByHandle(" + h + ", 2.9)"), "False"},
      {I("GetGroupNearestFriendIndexInDistByHandle(" + h + ", 100)"), "0"},
      {I("GetGroupMinDistIndexToFriendGroupByHandle(" + h + ")"), "0"},
      {I("GetGroupMinDistHandleToFriendGroupByHandle(" + h + ")"), H(own)},
  });

  // A computation that finds nothing keeps the old index, which the
  // queries check against the count; a player without enemies has none.
  worldHost.now += 1;
  const std::string a = H(ally);
  Run("GroupCalcEnemyGroupDataByHandle(" + h + ", 0.5); GroupCalcEnemyGroupDataByHandle(" + a + ", 100);");
  for (const std::string& g : {h, a})
    ExpectTexts({
        {I("GetGroupCountOfEnemyGroupByHandle(" + g + ")"), "0"},
        {Huge("GetGroupMinDistToEnemyGroupByHandle(" + g + ")"), "340000000"},
        {I("GetGroupMinDistHandleToEnemyGroupByHandle(" + g + ")"), "0"},
        {I("GetGroupNearestEnemyIndexInDistByHandle(" + g + ", 100)"), "-1"},
        {I("GetGroupNearestEnemyIndexInFrontByHandle(" + g + ", 100)"), "-1"},
    });
}

// A group freed after the table was filled reads as missing at its place.
TEST_F(ScriptNeighbours, AFreedGroupReadsAsMissingInTheTableAndTheGroupList) {
  TXFormationGroup* self = Placed(red, {0, 0, 0});
  Placed(blue, {4, 0, 0});
  const std::string h = H(self);
  Run("GroupCalcEnemyGroupDataByHandle(" + h + ", 10); GetGroupsListInArea(0, 0, 30, 30);");
  // The list met blue's group first (the sectors are walked from the last
  // column back).
  EXPECT_EQ(Line(I("GetGroupsListGroupHandleByIndex(1)")), h);
  blue->Groups().Delete(0);
  ExpectTexts({
      {I("GetGroupCountOfEnemyGroupByHandle(" + h + ")"), "1"},
      {I("GetGroupEnemyGroupDataHandleByHandle(" + h + ", 0)"), "0"},
      {Huge("GetGroupEnemyGroupDataDistByHandle(" + h + ", 0)"), "340000000"},
      {I("GetGroupNearestEnemyIndexInDistByHandle(" + h + ", 10)"), "-1"},
      {I("GetGroupMinDistHandleToEnemyGroupByHandle(" + h + ")"), "0"},
      {I("GetGroupsListCount"), "2"},
      {I("GetGroupsListGroupHandleByIndex(0)"), "0"},
      {I("GetGroupsListGroupHandleByIndex(1)"), h},
  });
}

// ---------------------------------------------------------------------------
// Quarters, distances, between, proposals

TEST_F(ScriptNeighbours, QuartersDistancesAndTheGroupsBetween) {
  TXFormationGroup* self = Placed(red, {0, 0, 0});  // facing +z
  // Touching self's footprint from behind, its long box clear of the way
  // ahead.
  TXFormationGroup* crossing = Placed(blue, {0, 0, -2}, {1, 0, 0}, 4, 2);
  TXFormationGroup* east = Placed(blue, {6, 0, 0});
  TXFormationGroup* ahead = Placed(blue, {0.3f, 0, 10});
  TXFormationGroup* inWay = Placed(blue, {0, 0, 5}, {1, 0, 0}, 4, 2);
  TXFormationGroup* friendInWay = Placed(green, {0, 0, 7}, {1, 0, 0}, 4, 2);
  const std::string h = H(self);
  worldHost.now += 1;
  Run("GroupCalcEnemyGroupDataByHandle(" + h + ", 100); GroupCalcFriendGroupDataByHandle(" + h + ", 100);");
  // Points one unit out: the point codes put 1 on the +90 degree side (+x).
  struct PointCase {
    const char* where;
    float x, z, fov;
    const char* quarter;
  };
  const PointCase points[] = {
      {"ahead", 0, 1, 45, "2"},
      {"behind", 0, -1, 45, "0"},
      {"+90", 1, 0, 45, "1"},
      {"-90", -1, 0, 45, "3"},
      {"60 degrees off, FOV 90", 0.866f, 0.5f, 90, "1"},
      {"60 degrees off, FOV 180 acts as 90", 0.866f, 0.5f, 180, "1"},
      {"the centre itself", 0, 0, 45, "2"},
  };
  for (const PointCase& p : points)
    EXPECT_EQ(Line(I("GetGroupRelativeQuarterPointExtByHandle(" + h + ", " + std::to_string(p.x) + ", " +
                     std::to_string(p.z) + ", " + std::to_string(p.fov) + ")")),
              p.quarter)
        << p.where;
  ExpectTexts({
      {I("GetGroupRelativeQuarterExtByHandle(" + h + ", " + H(east) + ", 45)"), "3"},
      {I("GetGroupRelativeQuarterExtByHandle(" + H(east) + ", " + h + ", 45)"), "1"},
      {I("GetGroupRelativeQuarterExtByHandle(" + h + ", 0, 45)"), "0"},
      {Milli("GroupGetDistanceByHandle(" + h + ", " + H(crossing) + ")"), "0"},  // the footprints overlap
      {Milli("GroupGetDistanceByHandle(" + h + ", " + H(east) + ")"), "5000"},
      {Milli("GetGroupFastDistanceToGroupByHandle(" + h + ", " + H(east) + ")"), "6000"},
      {Huge("GetGroupFastDistanceToGroupByHandle(" + h + ", 0)"), "340000000"},
      {Milli("GroupGetAngleToGroup(" + h + ", " + H(east) + ")"), "270000"},
      {B("GroupGetIsEnemyByHandle(" + h + ", " + H(east) + ")"), "True"},
      {B("GroupGetIsEnemyByHandle(" + h + ", " + H(friendInWay) + ")"), "False"},
      // The line to the group ahead crosses the long boxes of the enemy at
      // z 5 and of the friend at z 7 (sides 1.5 either way of their
      // centres); the segment search asks the enemy table first.
      {I("GetEnemyGroupBetweenGroupLineByHandle(" + h + ", " + H(ahead) + ")"), H(inWay)},
      {I("GetGroupFriendGroupBetweenGroupLineByHandle(" + h + ", " + H(ahead) + ")"), H(friendInWay)},
      {I("GetGroupBetweenCoordsHandle(" + h + ", 0, 0, 0, 8)"), H(inWay)},
      {I("GetGroupBetweenCoordsHandle(" + h + ", -5, 7, 5, 7)"), H(friendInWay)},
      {I("GetGroupBetweenCoordsHandle(" + h + ", 5, -5, 5, -10)"), "0"},
      {I("GetEnemyGroupBetweenGroupInMyFOVByHandle(" + h + ", " + H(ahead) + ", 10)"), H(inWay)},
      {I("GetEnemyGroupBetweenGroupByHandle(" + h + ", " + H(ahead) + ")"), "0"},
      {I("GetEnemyGroupBetweenGroupByHandle(" + h + ", 0)"), "0"},
      {B("GetGroupInFrontOfGroupByHandle(" + H(ahead) + ", " + h + ")"), "True"},
      {B("GetGroupInFrontOfGroupByHandle(" + h + ", " + H(ahead) + ")"), "False"},
      {B("GetGroupDirectPathToGroup(" + h + ", " + H(ahead) + ")"), "True"},
      {B("GetGroupCheckLineToGroup(" + h + ", " + H(ahead) + ", 0)"), "False"},
      {B("GetGroupCheckLineToGroup(" + h + ", " + H(ahead) + ", 50)"), "True"},
  });
  // Lines of sight over real ground: flat, then ridges three units high
  // across the way at z 5 and 6 (and -5, -6: the vertex lines for either
  // sense of the axis).
  TXTerrain ground;
  ground.SetSize(32, 32);
  worldHost.ground = &ground;
  EXPECT_EQ(Line(B("GetGroupDirectVisibleGroupByHandle(" + h + ", " + H(ahead) + ", 1, 0)")), "True");
  for (int32_t r = 0; r <= 32; ++r)
    for (int32_t c : {10, 11, 21, 22}) ground.TerrainData()->SetVertexHeight(r, c, 3);
  EXPECT_EQ(Line(B("GetGroupDirectVisibleGroupByHandle(" + h + ", " + H(ahead) + ", 1, 0)")), "False");
  worldHost.ground = nullptr;
}

TEST_F(ScriptNeighbours, ProposalsAndTheirVarsWhenAGroupIsMissing) {
  TXFormationGroup* self = Placed(red, {0, 0, 0});
  TXFormationGroup* foe = Placed(blue, {4, 0, 0});
  const std::string h = H(self), f = H(foe);
  // The walks are the group's own (ProbeAlong's samples); the rows hand
  // their ends over.
  auto milli = [](const TVec3f& p) {
    return std::to_string(std::lround(1000 * p.x)) + " " + std::to_string(std::lround(1000 * p.z)) + "\r\n";
  };
  TVec3f evade, come;
  self->GetEvadePoint(foe, 3, evade);
  self->GetComeToGroupPoint(foe, 2, come);
  EXPECT_LT(evade.x, -2.5f);
  EXPECT_LT(come.x, 2.5f);
  EXPECT_EQ(Vars("GetGroupEvadeFromGroupByHandle", h + ", " + f + ", 3", 2), milli(evade));
  EXPECT_EQ(Vars("GetGroupComeToGroupByHandle", h + ", " + f + ", 2", 2), milli(come));
  EXPECT_EQ(Vars("GetGroupComeToGroupNoTestByHandle", h + ", " + f + ", 1.5", 2), "2500 0\r\n");
  for (const char* procedure :
       {"GetGroupEvadeFromGroupByHandle", "GetGroupComeToGroupByHandle", "GetGroupComeToGroupNoTestByHandle"}) {
    EXPECT_EQ(Vars(procedure, h + ", 0, 2", 2), "0 0\r\n") << procedure;
    EXPECT_EQ(Vars(procedure, "0, " + f + ", 2", 2), "0 0\r\n") << procedure;
  }
  // No enemy within the radius: straight back against the facing (+z);
  // the foe within it pushes the retreat to -x.
  worldHost.now += 1;
  Run("GroupCalcEnemyGroupDataByHandle(" + h + ", 100);");
  EXPECT_EQ(Vars("GetGroupRetreatVector", h + ", 1, 5", 3), "0 0 -5000\r\n");
  EXPECT_EQ(Vars("GetGroupRetreatVector", h + ", 10, 5", 3), "-5000 0 0\r\n");
  TVec3f retreat;
  self->GetRetreatVector(10, 5, retreat);
  EXPECT_FLOAT_EQ(retreat.x, -5);
  EXPECT_EQ(Vars("GetGroupRetreatVector", "0, 10, 5", 3), "0 0 0\r\n");
}

// ---------------------------------------------------------------------------
// Areas: sectors two units wide

TEST_F(ScriptNeighbours, AreasGatherWholeSectors) {
  TXFormationGroup* self = Placed(red, {2.5f, 0, 2.5f}, {0, 0, 1}, 1, 1);
  TXFormationGroup* foe = Placed(blue, {3.6f, 0, 5}, {0, 0, 1}, 1, 1);
  TXFormationGroup* friendly = Placed(green, {-5, 0, -5}, {0, 0, 1}, 1, 1);
  const std::string h = H(self);
  // The rectangle (2, 2)..(3, 3) overlaps the sector x, z in [2, 4): the
  // group's own member stands inside it.
  ExpectTexts({
      {I("GetGroupFriendGRHandleInAreaByHandle(" + h + ", 2.5, 2.5, 1, 1)"), h},
      {I("GetGroupEnemyGRHandleInAreaByHandle(" + h + ", 2.5, 2.5, 1, 1)"), "0"},
      // (3.6, 5) lies outside (2, 4.5)..(3, 5.5) by x but in its sectors.
      {I("GetGroupEnemyGRHandleInAreaByHandle(" + h + ", 2.5, 5, 1, 1)"), H(foe)},
      {I("GetGroupFriendGRHandleInAreaByHandle(" + h + ", -5, -5, 1, 1)"), H(friendly)},
  });
  Run("GroupGetNearestObjectsInAreaByHandle(" + h + ", 2.5, 2.5, 1, 1);");
  ExpectTexts({
      {I("GetGroupCountNearestObjectsByHandle(" + h + ")"), "1"},
      {I("GetGroupNearestObjectsByHandle(" + h + ", 0)"), std::to_string(self->GetGameObject(0)->ScriptId.Handle())},
      {I("GetGroupNearestObjectsByHandle(" + h + ", 1)"), "0"},
  });
  Run("GroupClearNearestObjectsByHandle(" + h + ");");
  EXPECT_EQ(Line(I("GetGroupCountNearestObjectsByHandle(" + h + ")")), "0");

  // The scripts' group list: every group with a visible object in the
  // area, once, sectors walked from the last row (the highest z) back; an
  // empty area leaves it empty.
  friendly->GetGameObject(0)->SetVisible(false);
  Run("GetGroupsListInArea(0, 0, 30, 30);");
  ExpectTexts({
      {I("GetGroupsListCount"), "2"},
      {I("GetGroupsListGroupHandleByIndex(0)"), H(foe)},
      {I("GetGroupsListGroupHandleByIndex(1)"), h},
      {I("GetGroupsListGroupHandleByIndex(2)"), "0"},
  });
  Run("GetGroupsListInArea(-12, 12, 1, 1);");
  ExpectTexts({{I("GetGroupsListCount"), "0"}, {I("GetGroupsListGroupHandleByIndex(0)"), "0"}});
}

// ---------------------------------------------------------------------------
// Broadcasts

TEST_F(ScriptNeighbours, StaggeredRunsRowByRow) {
  // Three rows of two; no noise: rows wait offset 1 plus 0.5 a row.
  TXFormationGroup* g = Placed(red, {0, 0, 0}, {0, 0, 1}, 2, 3);
  const std::string h = H(g);
  const TXGameObjectsGrid& grid = g->GameObjectsGrid();
  ASSERT_EQ(grid.GridRows(), 3);
  auto delays = [&] {
    std::string text;
    for (int32_t row = 0; row < 3; ++row)
      for (int32_t col = 0; col < 2; ++col) {
        const TXGameObject* m = grid.GetObject(row, col);
        text += m ? std::to_string(std::lround(1000 * m->DelayTime)) + " " : "- ";
      }
    return text;
  };
  Run("SetGroupGameObjectsDelayExecuteStateByHandle(" + h + ", 'Alert', 1, 0, 0.5);");
  EXPECT_EQ(delays(), "1000 1000 1500 1500 2000 2000 ") << "the last row waits longest";
  EXPECT_EQ(red->GetObjectCountdownCount(), 6);
  Run("SetGroupGameObjectsDelayExecuteStateByHandle(" + h + ", 'alert', 5, 0, 0);");
  EXPECT_EQ(delays(), "1000 1000 1500 1500 2000 2000 ") << "the same state keeps the first countdowns";
  // Another state fires the pending one at once, then waits itself.
  const std::vector<std::string> fired =
      Lines("SetGroupGameObjectsDelayExecuteStateByHandle(" + h + ", 'Other', 0, 0, 0.5);");
  ASSERT_EQ(fired.size(), 8u) << "six pending runs, and the first row's at once";
  EXPECT_EQ(fired[0].substr(fired[0].find(' ')), " Alert");
  EXPECT_EQ(fired[7].substr(fired[7].find(' ')), " Other");
  EXPECT_EQ(delays(), "-1000 -1000 500 500 1000 1000 ") << "a delay of 0 runs at once";

  // With FinalReflect the first row waits longest; one value of the
  // player's generator is drawn per member, in visiting order (first row
  // first here): noise 1 adds value - 1/2.
  g->FinalReflect = true;
  for (TXGameObject* m : g->GameObjects()) m->CancelDelayExecuteState();
  int32_t key = red->RandomKey;
  auto next = [&key] {
    key = int32_t((int64_t(key) * 9301 + 49297) % 233280);
    return float(key) / 233280.0f;
  };
  std::string expected;
  std::vector<float> visited;
  for (int32_t row = 0; row < 3; ++row)
    for (int32_t col = 0; col < 2; ++col) visited.push_back(float(2 - row) * 0.5f + 1 + next() - 0.5f);
  for (float d : visited) expected += std::to_string(std::lround(1000 * d)) + " ";
  Run("SetGroupGameObjectsDelayExecuteStateByHandle(" + h + ", 'Alert', 1, 1, 0.5);");
  EXPECT_EQ(delays(), expected);
  EXPECT_EQ(red->RandomKey, key) << "one draw per member";
}

TEST_F(ScriptNeighbours, BroadcastsReachEveryMemberWithAMachine) {
  TXFormationGroup* g = Placed(red, {0, 0, 0}, {0, 0, 1}, 3, 1);
  const std::string h = H(g);
  g->GetGameObject(1)->GetStateMachineProperty()->Enabled = false;
  g->GetGameObject(2)->CollidedTag = 7;
  // From the last member to the first; the one without a machine runs
  // nothing and takes no values.
  EXPECT_EQ(Run("SetGroupGameObjectsExecuteStateByHandle(" + h + ", 'ALERT');"), "2 Alert\r\n0 Alert\r\n");
  EXPECT_EQ(Run("SetGroupGameObjectsExecuteStateByHandle(" + h + ", 'Nowhere');"), "");
  EXPECT_EQ(Run("SetGroupGameObjectsExecuteStateByCollideTagByHandle(" + h + ", 7, 'Other');"), "2 Other\r\n");
  Run("SetGroupGameObjectsIntValueByHandle(" + h + ", 'Count', 5); SetGroupGameObjectsValueByHandle(" + h +
      ", 'Name', 'x'); SetGroupGameObjectsBoolValueByHandle(" + h + ", 'Ready', True);");
  for (int32_t i : {0, 2}) {
    TXStateMachine* m = g->GetGameObject(i)->GetStateMachine();
    EXPECT_EQ(m->GetIntValueByName("Count"), 5);
    EXPECT_EQ(m->GetValueByName("Name"), "x");
    EXPECT_TRUE(m->GetBoolValueByName("Ready"));
  }
  Run("SetGroupGameObjectsFloatValueIndByHandle(" + h + ", 0, 2.5); SetGroupGameObjectsValueIndByHandle(" + h +
      ", 1, 'y');");
  EXPECT_FLOAT_EQ(g->GetGameObject(2)->GetStateMachine()->GetFloatValueByIndex(0), 2.5f);
  EXPECT_EQ(g->GetGameObject(0)->GetStateMachine()->GetValueByName("Name"), "y");
  EXPECT_EQ(g->GetGameObject(1)->GetStateMachineProperty()->GetStateMachine()->GetVarsCount(), 0);
  Run("SetGroupCollisionStateNamesByHandle(" + h + ", 'Hit', 'Free'); SetGroupGameObjectsSwitchToStateByHandle(" + h +
      ", 'Other');");
  EXPECT_EQ(g->GetGameObject(1)->GetCollidedStateName(), "Hit");
  EXPECT_EQ(g->GetGameObject(0)->GetStateName(), "Other");

  // Every member at the last point of its track with no movement.
  EXPECT_EQ(Line(I("GetGroupEndPointsCount(" + h + ")")), "3");
  Run("SetGroupGameObjectsTrackPointClearByHandle(" + h + ");");
  EXPECT_EQ(Line(I("GetGroupEndPointsCount(" + h + ")")), "3");

  // Outer rings: nothing runs on a group laid on the grid.
  EXPECT_EQ(Run("GroupExecuteStateForCirclesByHandle(" + h + ", 'Alert');"), "");
}

TEST_F(ScriptNeighbours, PairedRunsHandTheTargetsRoundInTurn) {
  TXFormationGroup* attackers = Placed(red, {0, 0, 0}, {0, 0, 1}, 5, 1);
  TXFormationGroup* targets = Placed(blue, {0, 0, 6}, {0, 0, 1}, 2, 1);
  const std::string t0 = std::to_string(targets->GetGameObject(0)->ScriptId.Handle());
  const std::string t1 = std::to_string(targets->GetGameObject(1)->ScriptId.Handle());
  EXPECT_EQ(Run("DoGroupProcLogic0(" + H(attackers) + ", " + H(targets) +
                ", 'Hit'); ConsoleWriteln(IntToStr(IntRegister0));"),
            "0 " + t0 + "\r\n1 " + t1 + "\r\n2 " + t0 + "\r\n3 " + t1 + "\r\n4 " + t0 + "\r\n" + t0 + "\r\n");
  TXFormationGroup* empty = static_cast<TXFormationGroup*>(blue->AddGroup());
  EXPECT_EQ(Run("DoGroupProcLogic0(" + H(attackers) + ", " + H(empty) + ", 'Hit');"), "");
}

TEST_F(ScriptNeighbours, TheFamilyIsComplete) {
  for (const scriptapi::TApiFamily& family : scriptapi::ScriptApiFamilies())
    if (std::string(family.Procedure) == "RegisterGroupFunctions") {
      EXPECT_EQ(scriptapi::FamilyRows(family).size(), 338u);
      EXPECT_EQ(family.Functions, 338);
    }
}

}  // namespace
}  // namespace engine
