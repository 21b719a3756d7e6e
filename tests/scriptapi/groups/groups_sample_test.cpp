// The group family on the sample game's start map (sample_objects.h):
// picking Aldric's Guard in the game and in the editor, and the Men's muster
// that lines the Guard up and readies it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "../sample_objects.h"
#include "base/classes/classes.h"
#include "movement/groups/group.h"
#include "movement/track/trackpoint.h"
#include "objects/gameobject.h"
#include "project/managers/gamemanager.h"
#include "project/managers/pickedobjects.h"
#include "project/players/armies.h"
#include "script/statemachine.h"
#include "script/symbols/handles.h"

using namespace engine;
using engine::test::SampleObjects;

namespace {

class SampleGroups : public SampleObjects {
 protected:
  void SetUp() override {
    SampleObjects::SetUp();
    guard = dynamic_cast<TXFormationGroup*>(aldric->Groups().FindByName("Guard"));
    ASSERT_NE(guard, nullptr);
    ASSERT_GE(guard->CountGameObjects(), 1);
  }
  static std::string H(const TXGroup* g) { return std::to_string(GroupHandleEncode(g)); }
  using SampleObjects::H;
  TXFormationGroup* guard = nullptr;
};

TEST_F(SampleGroups, PickingAGroupReachesTheGameManagersSetOnlyWhileTheGameRuns) {
  TXGameManager& manager = project->GameManager();
  manager.SetPlayer(aldric);
  TXPickedObjects& picked = manager.PickedObjects();
  TXGameObject* member = guard->GetGameObject(0);
  const std::string pick = "GroupSetPickedByHandle(" + H(guard) + ", True);";
  const std::string unpick = "GroupSetPickedByHandle(" + H(guard) + ", False);";

  project->SetMode(TXProjectMode::pmEdit);
  picked.Clear();
  Lines(pick);
  EXPECT_TRUE(guard->Picked());
  EXPECT_TRUE(member->Picked) << "the mark goes to every member";
  EXPECT_EQ(picked.GetCount(), 0) << "the editor's mode leaves the set alone";
  Lines(unpick);
  EXPECT_FALSE(guard->Picked());
  EXPECT_EQ(picked.GetCount(), 0);

  project->SetMode(TXProjectMode::pmRun);
  picked.Clear();
  Lines(pick);
  EXPECT_TRUE(picked.Contains(guard));
  EXPECT_EQ(Line("BoolToStr(GroupGetPickedByHandle(" + H(guard) + "))"), "True");
  picked.Remove(guard);    // the set lowers the mark ...
  guard->SetPicked(true);  // ... which the group gets back outside the set
  Lines(pick);
  EXPECT_FALSE(picked.Contains(guard)) << "picked already: the call does nothing";
  Lines(unpick);
  EXPECT_FALSE(guard->Picked());
  EXPECT_FALSE(picked.Contains(guard));
}

// A group's stretch-brush material is named from the brush's library (the
// sample's brush materials, data/gui/brushmaterials.txt: arrowstrip, ring,
// stretchrect, ...), kept as its index there; a name the library does not
// hold keeps none.
TEST_F(SampleGroups, AGroupsStretchMaterialIsNamedFromTheBrushsLibrary) {
  const std::string set = "SetGroupStretchBrushMatName(" + H(guard) + ", ";
  const std::string get = "'[' + GetGroupStretchBrushMatName(" + H(guard) + ") + ']'";
  const struct {
    const char* name;
    int32_t index;
    const char* read;
  } cases[] = {{"ring", 1, "[ring]"}, {"stretchrect", 2, "[stretchrect]"}, {"nosuch", -1, "[]"}, {"", -1, "[]"}};
  for (const auto& c : cases) {
    Lines(set + "'" + c.name + "');");
    EXPECT_EQ(guard->StretchMatIndex, c.index) << c.name;
    EXPECT_EQ(Line(get), c.read) << c.name;
  }
}

// The Men's muster (data/scripts/men.txt), a state of Aldric's machine: the
// Guard is lined up as a line of three, two units apart, where its
// formation lies (the map sent it to its row on the hill, facing Sylva's
// grove), and its group state "Ready" runs two game seconds later.
TEST_F(SampleGroups, TheMensMusterLaysTheGuardOutAsALineAndReadiesItTwoGameSecondsLater) {
  project->SetMode(TXProjectMode::pmRun);
  const std::string h = H(guard);
  ASSERT_EQ(guard->CountGameObjects(), 3);
  EXPECT_EQ(guard->GameObjectsGrid().GridCols(), 2) << "as the map lays it";
  EXPECT_EQ(Line("GetGroupDelayExecuteStateNameByHandle(" + h + ")"), "");
  TXStateMachine& men = aldric->GlobalStateMachine();
  ASSERT_GE(men.IndexOfState("Muster"), 0);
  men.OwnerObject = aldric;
  men.ExecuteStateByName("Muster");
  // A recorded state runs at the end of the frame, from its recorded bytes.
  project->RecordManager()->ProcessFrame({0, project->NewTime});
  EXPECT_EQ(Line("IntToStr(GroupGameObjectsGridGetColumnsByHandle(" + h + "))"), "3");
  EXPECT_EQ(Line("IntToStr(GroupGameObjectsGridGetRowsByHandle(" + h + "))"), "1");
  EXPECT_EQ(Line("GroupGameObjectsGridGetGridFormatByHandle(" + h + ")"), "gfLine");
  EXPECT_EQ(Line("GetGroupDelayExecuteStateNameByHandle(" + h + ")"), "Ready");
  TXStateMachine* machine = guard->GetStateMachine();
  ASSERT_NE(machine, nullptr);

  // The countdown follows game time: not yet at 1.9 s, done by 2.1 s.
  for (int32_t i = 0; i < 19; ++i) Frame(0.1);
  EXPECT_EQ(machine->GetIntValueByName("Ready"), 0);
  EXPECT_GT(guard->DirectDelayExecuteTime, 0);
  Frame(0.1);
  Frame(0.1);
  EXPECT_EQ(machine->GetIntValueByName("Ready"), 1);
  EXPECT_EQ(Line("GetGroupDelayExecuteStateNameByHandle(" + h + ")"), "");
  EXPECT_EQ(guard->DirectDelayExecuteTime, -1);
  EXPECT_EQ(guard->DirectDelayExecuteState, -1);
  EXPECT_EQ(machine->GetCurrentStateName(), "Idle") << "the state idles on when it has run";

  // Every cell's member walks to its place on the line, left to right
  // across the facing: the last point of its track; meanwhile it stays on
  // the ground.
  const TVec3f f = guard->FormationDirection, c = guard->FormationPosition;
  const TVec3f across{-f.z, 0, f.x};
  auto place = [&](int32_t col) {
    return TVec3f{c.x + across.x * 2.0f * float(col - 1), 0, c.z + across.z * 2.0f * float(col - 1)};
  };
  auto trackEnd = [](const TXGameObject* member) {
    auto* track = dynamic_cast<TXMovingTrackPoint*>(member->TrackPoint());
    return track && track->GetPointCount() > 0 ? track->GetPoint(track->GetPointCount() - 1) : TVec3f{1e9f, 0, 1e9f};
  };
  for (int32_t col = 0; col < 3; ++col) {
    SCOPED_TRACE(col);
    const std::string handle =
        Line("IntToStr(GetGroupGameObjectHandleByGridColRow(" + h + ", " + std::to_string(col) + ", 0))");
    TXGameObject* member = CheckScriptHandle<TXGameObject>(std::stoi(handle));
    ASSERT_NE(member, nullptr);
    EXPECT_GE(guard->IndexOfGameObject(member), 0);
    const TVec3f end = trackEnd(member);
    EXPECT_NEAR(end.x, place(col).x, 1e-3);
    EXPECT_NEAR(end.z, place(col).z, 1e-3);
    const TVec3f at = member->Position().GetAsAffine();
    ASSERT_NE(member->GetGround(), nullptr);
    EXPECT_NEAR(at.y, member->GetGround()->GetGroundHeight(at.x, -at.z) + member->GetOffsetY(), 1e-3)
        << "on the ground";
  }

  // Saved and loaded again, the line stands as it was laid.
  TMemoryStream map;
  project->SaveGameMapToStream(&map);
  map.SetPosition(0);
  ASSERT_TRUE(project->LoadGameMapFromStream(&map, "", false));
  TXPlayer* aldricBack = project->Players().FindPlayerByName("Aldric");
  ASSERT_NE(aldricBack, nullptr);
  auto* back = dynamic_cast<TXFormationGroup*>(aldricBack->Groups().FindByName("Guard"));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->DirectDelayExecuteTime, -1);
  ASSERT_EQ(back->GameObjectsGrid().GridCols(), 3);
  for (int32_t col = 0; col < 3; ++col) {
    const TXGameObject* member = back->GameObjectsGrid().GetObject(0, col);
    ASSERT_NE(member, nullptr) << col;
    EXPECT_NEAR(trackEnd(member).x, place(col).x, 1e-3) << col;
    EXPECT_NEAR(trackEnd(member).z, place(col).z, 1e-3) << col;
  }
}

// A group made by a script and never given columns has an empty grid (one
// row of no columns) whatever its members: sent behind itself (it faces +x),
// the move mirrors that grid and must still end where it was sent.
TEST_F(SampleGroups, AGroupWithoutColumnsSentBehindItselfMovesThere) {
  TXGameObject* knight = Find(aldric, "Knight");
  ASSERT_NE(knight, nullptr);
  project->SetMode(TXProjectMode::pmRun);
  const std::vector<std::string> lines = Lines(
      "var g: Integer;\nvar x, z: Float;\n"
      "g := CreateGroup('Aldric', 'Loose');\n"
      "GroupAddGameObjectByHandle(g, " +
      H(archer) +
      ");\n"
      "GroupAddGameObjectByHandle(g, " +
      H(knight) +
      ");\n"
      "GroupGameObjectsGridRebuildByHandle(g);\n"
      "GroupSetDesignTimeByHandle(g, False);\n"
      "GroupCalcCentralPositionByHandle(g);\n"
      "x := GroupGetCentralPositionXByHandle(g) - 6;\n"
      "z := GroupGetCentralPositionZByHandle(g);\n"
      "GroupSetPositionByHandle(g, x, 0, z);\n"
      "ConsoleWriteln(IntToStr(GetGroupCountGameObjectsByHandle(g)));\n"
      "ConsoleWriteln(IntToStr(GroupGameObjectsGridGetColumnsByHandle(g)));\n"
      "ConsoleWriteln(FloatToStr(GroupGetPositionXByHandle(g) - x));\n"
      "ConsoleWriteln(FloatToStr(GroupGetPositionZByHandle(g) - z));\n");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "2");
  EXPECT_EQ(lines[1], "0") << "never set";
  EXPECT_NEAR(std::stof(lines[2]), 0, 0.5f) << "the formation ends where it was sent";
  EXPECT_NEAR(std::stof(lines[3]), 0, 0.5f);
}

// The Wardens (data/scripts/elves.txt, groups.txt, unit.txt): Sylva's two
// new rangers, one behind the other, whose group state weighs up the enemy
// groups within 50 and, when Aldric's Guard comes nearer than 20, alerts
// them row by row: the first row a second later, the second half a second
// after it. Each ranger's Alert counts itself and turns it towards the
// Guard; the test notes the game time at which each one's count rose.
TEST_F(SampleGroups, TheWardensAreAlertedRowByRowWhenTheGuardComesNear) {
  auto* wardens = dynamic_cast<TXFormationGroup*>(sylva->Groups().FindByName("Wardens"));
  ASSERT_NE(wardens, nullptr) << "formed by the Elves' start";
  ASSERT_TRUE(sylva->IsEnemy(aldric));
  ASSERT_EQ(wardens->CountGameObjects(), 2);
  ASSERT_EQ(wardens->GameObjectsGrid().GridRows(), 2);
  ASSERT_NE(wardens->GetStateMachine(), nullptr);
  EXPECT_EQ(wardens->GetStateMachine()->GetCurrentStateName(), "Ward");
  project->SetMode(TXProjectMode::pmRun);

  // The Guard stands where it is sent, its tracks emptied.
  const std::string g = H(guard);
  auto standGuardAt = [&](float x, float z) {
    std::string text = "SetGroupGameObjectsTrackPointClearByHandle(" + g + ");";
    for (int32_t i = 0; i < guard->CountGameObjects(); ++i)
      text += "SetGameObjectPositionByHandle(" + H(guard->GetGameObject(i)) + ", " + std::to_string(x + 1.5f * i) +
              ", 0, " + std::to_string(z) + ");";
    Lines(text);
  };
  TXStateMachine& ward = *wardens->GetStateMachine();
  auto alerts = [](TXGameObject* m) { return m->GetStateMachine()->GetIntValueByName("Alerts"); };
  TXGameObject* const rows[2] = {wardens->GameObjectsGrid().GetObject(0, 0),
                                 wardens->GameObjectsGrid().GetObject(1, 0)};
  ASSERT_TRUE(rows[0] && rows[1]);

  // Far off (about 25 away): weighed up, no alert.
  standGuardAt(-12, 12);
  for (int32_t i = 0; i < 40; ++i) Frame(0.05);
  EXPECT_GE(wardens->EnemyGroupData().Count(), 1) << "the Guard is within 50";
  EXPECT_EQ(ward.GetIntValueByName("Alerted"), 0);
  EXPECT_EQ(alerts(rows[0]) + alerts(rows[1]), 0);

  // Near (under 10 away): the watch fires once, the rows follow.
  standGuardAt(2, -2);
  double fired = -1, ran[2] = {-1, -1};
  for (int32_t i = 0; i < 80; ++i) {
    Frame(0.05);
    if (fired < 0 && ward.GetIntValueByName("Alerted") == 1) fired = now;
    for (int32_t r = 0; r < 2; ++r)
      if (ran[r] < 0 && alerts(rows[r]) > 0) ran[r] = now;
  }
  ASSERT_GE(fired, 0) << "the Guard came nearer than 20";
  EXPECT_NEAR(ran[0] - fired, 1.0, 0.051) << "the first row";
  EXPECT_NEAR(ran[1] - fired, 1.5, 0.051) << "the row behind";
  for (TXGameObject* m : rows) {
    EXPECT_EQ(alerts(m), 1) << "once while the Guard stays near";
    EXPECT_EQ(m->GetStateMachine()->GetIntValueByName("Threat"), GroupHandleEncode(guard));
    // It faces the Guard.
    guard->FastCalcCentralPosition();
    const TVec3f at = m->Position().GetAsAffine(), facing = m->GetTransformedVirtualDirection();
    const float tx = guard->CentralPosition.x - at.x, tz = guard->CentralPosition.z - at.z;
    EXPECT_GT((facing.x * tx + facing.z * tz) / std::hypot(tx, tz) / std::hypot(facing.x, facing.z), 0.99f);
  }

  // Gone and back: alerted anew.
  standGuardAt(-12, 12);
  for (int32_t i = 0; i < 20; ++i) Frame(0.05);
  EXPECT_EQ(ward.GetIntValueByName("Alerted"), 0);
  standGuardAt(2, -2);
  for (int32_t i = 0; i < 60; ++i) Frame(0.05);
  EXPECT_EQ(alerts(rows[0]), 2);
  EXPECT_EQ(alerts(rows[1]), 2);
}

// Sylva's start (data/scripts/elves.txt) orders her groups as a computer
// player's script does: the Grove alone in her stretch collection, the
// Wardens added, the line logic run at (5, -6) facing +z (True: every group
// placed), the Wardens kept one behind the other, the layout applied and
// each group's Move run (groups.txt). Over real frames both walk to their
// places on the line; her army, built at the start, holds both and keeps
// the value the script noted through a saved and loaded map; built again,
// it still holds both.
TEST_F(SampleGroups, SylvasStartLinesHerGroupsUpAndBuildsHerArmy) {
  auto* grove = dynamic_cast<TXFormationGroup*>(sylva->Groups().FindByName("Grove"));
  auto* wardens = dynamic_cast<TXFormationGroup*>(sylva->Groups().FindByName("Wardens"));
  ASSERT_TRUE(grove && wardens);
  EXPECT_EQ(sylva->GlobalStateMachine().GetIntValueByName("Lined"), 1) << "the line logic placed both";
  EXPECT_EQ(wardens->GameObjectsGrid().GridRows(), 2);
  EXPECT_EQ(wardens->GetStateMachine()->GetCurrentStateName(), "Ward") << "back to its watch";
  EXPECT_EQ(grove->GetStateMachine()->GetCurrentStateName(), "Idle");
  for (TXFormationGroup* g : {grove, wardens}) {
    SCOPED_TRACE(g->Name);
    EXPECT_EQ(g->StateTargetPosition.x, g->StretchPosition.x) << "applied";
    EXPECT_NEAR(g->FormationPosition.x, g->StretchPosition.x, 1e-3) << "sent there";
    EXPECT_NEAR(g->FormationPosition.z, g->StretchPosition.z, 1e-3);
    EXPECT_NEAR(g->StretchPosition.z, -6, 2.5) << "on the line";
  }
  EXPECT_GE(std::fabs(grove->StretchPosition.x - wardens->StretchPosition.x), 0.99f) << "side by side";

  project->SetMode(TXProjectMode::pmRun);
  double stopped = -1;
  for (int32_t i = 0; i < 200 && stopped < 0; ++i) {
    Frame(0.1);
    if (now > 0.5 && grove->MovementGameObjects == 0 && wardens->MovementGameObjects == 0) stopped = now;
  }
  ASSERT_GE(stopped, 0) << "still walking";
  for (TXFormationGroup* g : {grove, wardens})
    for (TXGameObject* member : g->GameObjects()) {
      SCOPED_TRACE(g->Name);
      auto* track = dynamic_cast<TXMovingTrackPoint*>(member->TrackPoint());
      ASSERT_TRUE(track && track->GetPointCount() > 0);
      const TVec3f place = track->GetPoint(track->GetPointCount() - 1), at = member->Position().GetAsAffine();
      EXPECT_LT(std::hypot(place.x - g->StretchPosition.x, place.z - g->StretchPosition.z), 2.5f) << "its place";
      EXPECT_LT(std::hypot(at.x - place.x, at.z - place.z), 0.5f) << "stands there";
    }

  const std::string s = H(sylva);
  auto armyHolds = [&](TXPlayer* player) {
    TXArmies& armies = player->Armies();
    if (armies.GetArmyCount() != 1 || armies.GetGroupCountInArmy(0) != 2) return false;
    return armies.GetArmy(0)->Groups[0]->Name == "Grove" && armies.GetArmy(0)->Groups[1]->Name == "Wardens";
  };
  EXPECT_TRUE(armyHolds(sylva));
  EXPECT_EQ(Line("GetPlayerArmyValueByHandle(" + s + ", 0, False, 'Task')"), "Hold the grove");
  EXPECT_GE(sylva->EnemyArmies().GetArmyCount(), 1) << "Aldric's groups";

  TMemoryStream map;
  project->SaveGameMapToStream(&map);
  map.SetPosition(0);
  ASSERT_TRUE(project->LoadGameMapFromStream(&map, "", false));
  sylva = project->Players().FindPlayerByName("Sylva");
  ASSERT_NE(sylva, nullptr);
  EXPECT_TRUE(armyHolds(sylva));
  EXPECT_EQ(Line("GetPlayerArmyValueByHandle(" + H(sylva) + ", 0, False, 'Task')"), "Hold the grove");
  Lines("PlayerCalcGroupsInArmiesByHandle(" + H(sylva) + ", False);");
  EXPECT_TRUE(armyHolds(sylva)) << "built again";
}

}  // namespace
