// Scripts place, turn and send groups of the movement layer on a 32 x 32
// unit world (64 x 64 cells, x and z in [-16, 16)): compass angles, the
// footprint of a formation, move orders and the flags they leave, walks
// towards another group's facing, and the movement options, the state
// target, collecting, the flagman and the track positions.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "../world_groups_fixture.h"
#include "movement/groups/group.h"
#include "movement/track/trackpoint.h"
#include "objects/gameobject.h"
#include "objects/world/tracknodes.h"
#include "objects/world/world.h"
#include "script/statemachine.h"

namespace engine {
namespace {

// Builds a one-player world in which script calls act on formation groups, then checks what those
// calls return and what they leave in the native group. Each test stands members in a grid,
// splices the group's handle as text into a script line, runs it on the machine and compares the
// printed numbers, mostly as whole thousandths. Native fields are set or read directly where a
// script result needs an independent source. The grid must be rebuilt and applied before central
// values are read, and the record gates log orders and track changes as they pass.
class ScriptGroupMoves : public test::ScriptWorldGroupsTest {
 protected:
  void SetUp() override {
    ScriptWorldGroupsTest::SetUp();
    // The host is in place before the first player and its groups are made.
    players.SetHost(&worldHost);
    // The state prints its own name, so a test can tell from the console text that it ran and how
    // many times.
    for (const char* state : {"Gathered"})
      machine.AddScriptState(state, std::string("ConsoleWriteln('") + state + " ran');");
    red = players.AddPlayer();
    red->PlayerName = "Red";
    // The groups' states are looked up in this machine, so a state name given to a group by script
    // must be one added above.
    red->SetGroupsStateMachine(&machine);
    red->RandomKey = 11;
    group = NewGroup();
    // Scripts take the group as a number; its decimal text is kept here because each test pastes
    // it into script source.
    h = std::to_string(GroupHandleEncode(group));
  }
  TXFormationGroup* NewGroup() {
    // The cast is unchecked: it relies on this player's AddGroup making formation groups.
    auto* g = static_cast<TXFormationGroup*>(red->AddGroup());
    // Random offsets would shift the members off their grid places, and the tests compare
    // positions to the thousandth.
    g->SetRandomOffset(false);
    g->UseArrowAngle = false;
    return g;
  }
  // n members in cols columns, spaced one unit, standing in formation at p
  // facing d.
  std::vector<TXGameObject*> Stand(TXFormationGroup* g, int32_t n, int32_t cols, const TVec3f& p, const TVec3f& d) {
    std::vector<TXGameObject*> made;
    for (int32_t i = 0; i < n; ++i) {
      auto object = std::make_unique<TXGameObject>();
      object->SetOwnProperties(std::make_unique<TXProperties>());
      object->Properties()->MainProperty()->Enabled = true;
      // Every member starts on the same point p; their separate places come from the formation
      // applied below, not from here.
      object->Position().SetPoint(p.x, 0, p.z);
      objects.push_back(std::move(object));
      // The raw pointers stay valid when the vector grows, since growth moves the unique_ptrs and
      // not the objects they own.
      made.push_back(objects.back().get());
      g->AddGameObject(made.back());
    }
    g->GameObjectsGrid().SetColumns(cols);
    // The member count and the columns have both changed by now, so the grid is rebuilt before the
    // spacing and the layout use it.
    g->GameObjectsGrid().RebuildIfChanged();
    g->SetMinX(1);
    g->SetMinY(1);
    g->FormationPosition = p;
    g->FormationDirection = d;
    // Design time is on just for the Apply call; leaving it on would carry that mode into the
    // orders the tests give later.
    g->DesignTime = true;
    g->Apply();
    g->DesignTime = false;
    // Comes last, so that the central position and facing are taken from the formation as it now
    // stands.
    g->CalcCentralPositionAndDirection();
    return made;
  }
  // Marks a rectangle of cells as occupied, both ends included. A cell is half a unit, so column c
  // starts at x = c / 2 - 16: column 36 starts at x = 2. Blocks add up over a test until the cell
  // states are cleared.
  void Block(int32_t col0, int32_t col1, int32_t row0, int32_t row1) {
    for (int32_t row = row0; row <= row1; ++row)
      for (int32_t col = col0; col <= col1; ++col) world.SetCellState(row, col, 100);
    // The path search has its own view of the cells; without this refresh, of the whole map, it
    // could still route through the new block.
    world.RefreshAStarRect(0, world.Width() - 1, 0, world.Height() - 1);
  }
  // A Float expression in thousandths.
  static std::string Milli(const std::string& expression) { return "IntToStr(Round(1000 * " + expression + "))"; }
  // The two or three Float var results of a procedure, in thousandths.
  std::string Vars(const std::string& procedure, const std::string& args, int count) {
    // The variables start at 7.5, so a procedure that leaves a result untouched shows up as 7500
    // and cannot pass for one that wrote 0. The third variable is declared even when two are asked
    // for.
    std::string text = "var a, b, c: Float; a := 7.5; b := 7.5; c := 7.5; " + procedure + "(" + args + ", a, b";
    text += count == 3 ? ", c); " : "); ";
    text += "ConsoleWriteln(IntToStr(Round(1000 * a)) + ' ' + IntToStr(Round(1000 * b))";
    text += count == 3 ? " + ' ' + IntToStr(Round(1000 * c)));" : ");";
    // Run gives the raw console text, so expected values end in a line break, unlike those
    // compared with Line.
    return Run(text);
  }

  std::vector<std::unique_ptr<TXGameObject>> objects;  // freed after the players
  TXStateMachine machine;
  TXPlayer* red = nullptr;
  TXFormationGroup* group = nullptr;
  std::string h;
};

// ---------------------------------------------------------------------------
// Direction and angles

TEST_F(ScriptGroupMoves, CompassAnglesOfTheDirectionAndItsSetters) {
  struct Case {
    std::string direction;
    std::string angle, inverted;
  };
  // The compass runs from -z at 0 through -x at 90 and +z at 180 to +x at 270. The inverted angle
  // is half a turn on, wrapped at 360: for 1, 0, 0 it is 270 + 180 - 360 = 90. The zero vector
  // gives 0 for both, with no half turn added.
  const Case cases[] = {
      {"-1, 0, 0", "90000", "270000"}, {"0, 0, 1", "180000", "0"}, {"1, 0, 0", "270000", "90000"},
      {"0, 0, -1", "0", "180000"},     {"0, 0, 2", "180000", "0"},  // stored unnormalised
      {"0, 0, 0", "0", "0"},                                        // no length: no angle rather than a non-number
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.direction);
    Run("GroupSetDirectionByHandle(" + h + ", " + c.direction + ");");
    ExpectTexts({
        {Milli("GetAngleViaDirectionByHandle(" + h + ")"), c.angle},
        {Milli("GetInvertAngleViaDirectionByHandle(" + h + ")"), c.inverted},
        {Milli("GroupGetInvertAngleViaCentralDirectionByHandle(" + h + ")"), c.inverted},
    });
  }
  // The last case wrote a zero vector, and it must have reached the formation's own direction
  // rather than being dropped.
  EXPECT_EQ(group->FormationDirection.z, 0);
  Run("GroupSetDirectionByHandle(" + h + ", 0, 0, 2);");
  EXPECT_EQ(Line("FloatToStr(GroupGetDirectionZByHandle(" + h + "))"), "2");

  // The angle setter writes (-cos a, 0, -sin a) and leaves the members'
  // mean facing, which the central angle reads.
  group->Direction = {0, 0, 1};
  // This angle is not the one the getter reports: 0 writes (-1, 0, 0), which the table above reads
  // as 90. The central angle still gives 180, from the facing of (0, 0, 1) set by hand.
  Run("GroupSetDirectionViaAngleByHandle(" + h + ", 0);");
  ExpectTexts({
      {Milli("GroupGetDirectionXByHandle(" + h + ")"), "-1000"},
      {Milli("GroupGetDirectionZByHandle(" + h + ")"), "0"},
      {Milli("GroupGetAngleViaCentralDirectionByHandle(" + h + ")"), "180000"},
  });
  EXPECT_EQ(Vars("GetGroupCenterDirectionByHandle", h, 3), "0 0 1000\r\n");
  // At 90 the sine is 1, so z becomes -1, which the table above reads as angle 0.
  Run("GroupSetDirectionViaAngleByHandle(" + h + ", 90);");
  EXPECT_EQ(Line(Milli("GroupGetDirectionZByHandle(" + h + ")")), "-1000");

  // Failure defaults of their own.
  ExpectTexts({
      {Milli("GetInvertAngleViaDirectionByHandle(0)"), "180000"},
      {Milli("GroupGetInvertAngleViaCentralDirectionByHandle(0)"), "180000"},
      {Milli("GetAngleViaDirectionByHandle(0)"), "0"},
  });
  // With no group the procedure still writes all three results, giving the +x direction instead of
  // zeros.
  EXPECT_EQ(Vars("GetGroupCenterDirectionByHandle", "0", 3), "1000 0 0\r\n");
}

// ---------------------------------------------------------------------------
// Footprint

TEST_F(ScriptGroupMoves, FootprintOfAThreeByFourFormation) {
  // Twelve members in three columns: rows 0..3 and columns 0..2 used, one
  // unit apart, standing round (2, 3) facing +z. Half extents 1.5 along
  // the facing and 1 to the side, which is (1, 0, 0).
  Stand(group, 12, 3, {2, 0, 3}, {0, 0, 1});
  // The corners are measured from the centre the group itself calculated, because that centre need
  // not fall exactly on the formation position; the two loose checks further down tie it to (2, 3)
  // within half the footprint.
  const float cx = group->CentralPosition.x, cz = group->CentralPosition.z;
  // The native counterpart of Milli, so both sides of a comparison are rounded to thousandths
  // before they meet.
  auto at = [](float v) { return std::to_string(std::lround(1000 * v)); };
  // Facing +z, left is towards +x, so the left corners have the larger x. The radius is the half
  // diagonal, the root of 2.25 + 1, about 1.803. Width and height count whole places, 3 columns
  // and 4 rows, and so are one unit more than the 2 and 3 units between opposite corners.
  ExpectTexts({
      {Milli("GroupGetTopLeftCoordXByHandle(" + h + ")"), at(cx + 1)},
      {Milli("GroupGetTopLeftCoordZByHandle(" + h + ")"), at(cz + 1.5f)},
      {Milli("GroupGetTopRightCoordXByHandle(" + h + ")"), at(cx - 1)},
      {Milli("GroupGetTopRightCoordZByHandle(" + h + ")"), at(cz + 1.5f)},
      {Milli("GroupGetBottomLeftCoordXByHandle(" + h + ")"), at(cx + 1)},
      {Milli("GroupGetBottomLeftCoordZByHandle(" + h + ")"), at(cz - 1.5f)},
      {Milli("GroupGetBottomRightCoordXByHandle(" + h + ")"), at(cx - 1)},
      {Milli("GroupGetBottomRightCoordZByHandle(" + h + ")"), at(cz - 1.5f)},
      {Milli("GroupGetRadiusByHandle(" + h + ")"), at(std::sqrt(1.5f * 1.5f + 1.0f))},
      {Milli("GroupGetAbsoluteWidthByHandle(" + h + ")"), "3000"},
      {Milli("GroupGetAbsoluteHeightByHandle(" + h + ")"), "4000"},
      {Milli("GroupGetPositionXByHandle(" + h + ")"), "2000"},
      {Milli("GroupGetPositionZByHandle(" + h + ")"), "3000"},
  });
  EXPECT_NEAR(cx, 2, 1.01f);
  EXPECT_NEAR(cz, 3, 1.51f);
  EXPECT_EQ(Line(Milli("GroupGetCentralPositionXByHandle(" + h + ")")), at(cx));

  // The first and last rows and columns, as pairs and one by one.
  const TVec3f first = group->GetFirstRowCenter(), last = group->GetLastRowCenter();
  // The script's pair is compared with the native row centre, and the distance between the two
  // rows is checked separately, so an error shared by both paths would still show.
  EXPECT_EQ(Vars("GroupGetCenterFirstRowByHandle", h, 2), at(first.x) + " " + at(first.z) + "\r\n");
  EXPECT_EQ(Vars("GroupGetCenterLastRowByHandle", h, 2), at(last.x) + " " + at(last.z) + "\r\n");
  EXPECT_NEAR(std::hypot(first.x - last.x, first.z - last.z), 3, 1e-3f) << "rows 0 and 3, one unit apart";
  ExpectTexts({
      {Milli("GroupGetCenterFirstRowXByHandle(" + h + ")"), at(first.x)},
      {Milli("GroupGetCenterLastRowZByHandle(" + h + ")"), at(last.z)},
  });
  const TVec3f left = group->GetFirstColCenter(), right = group->GetLastColCenter();
  EXPECT_EQ(Vars("GroupGetCenterFirstColByHandle", h, 2), at(left.x) + " " + at(left.z) + "\r\n");
  EXPECT_EQ(Vars("GroupGetCenterLastColByHandle", h, 2), at(right.x) + " " + at(right.z) + "\r\n");
  EXPECT_NEAR(std::hypot(left.x - right.x, left.z - right.z), 2, 1e-3f) << "columns 0 and 2";
  // A null handle must overwrite the starting 7.5 with zeros.
  for (const char* procedure : {"GroupGetCenterFirstRowByHandle", "GroupGetCenterLastRowByHandle",
                                "GroupGetCenterFirstColByHandle", "GroupGetCenterLastColByHandle"})
    EXPECT_EQ(Vars(procedure, "0", 2), "0 0\r\n") << procedure;

  // One member: its corners stand on its centre.
  TXFormationGroup* single = NewGroup();
  // With one row and one column the half extents are (1 - 1) / 2 = 0, so no corner may be offset
  // from the centre.
  Stand(single, 1, 1, {-4, 0, 5}, {0, 0, 1});
  const std::string s = std::to_string(GroupHandleEncode(single));
  EXPECT_EQ(Line(Milli("GroupGetTopLeftCoordXByHandle(" + s + ")") + " + ' ' + " +
                 Milli("GroupGetCentralPositionXByHandle(" + s + ")")),
            "-4000 -4000");
}

// ---------------------------------------------------------------------------
// Move orders

TEST_F(ScriptGroupMoves, MoveOrdersLimitTheTargetAndResetTheirFlags) {
  Stand(group, 4, 2, {0, 0, 0}, {0, 0, -1});
  // Any value other than 1 will do here; it makes the reset by the move order visible.
  group->SetCollectingIndex(5);
  // Both coordinates lie far outside the map and are brought back to its edges, 16 and -16, before
  // the order is given.
  Run("GroupSetPositionByHandle(" + h + ", 100, 0, -100);");
  ExpectTexts({
      {"IntToStr(GetGroupCollectingIndexByHandle(" + h + "))", "1"},
      {"IntToStr(Round(GroupGetPositionXByHandle(" + h + ")))", "16"},  // the map's edge
      {"IntToStr(Round(GroupGetPositionZByHandle(" + h + ")))", "-16"},
      {"BoolToStr(GroupGetFindPathByHandle(" + h + "))", "True"},  // the route the order found
  });
  // An assertion and not an expectation, because the next lines index the first target.
  ASSERT_EQ(records.moveTargets.size(), 1u) << "the order went through its record gate";
  EXPECT_LE(records.moveTargets[0].x, 16.25f);
  EXPECT_GE(records.moveTargets[0].x, 15.5f);

  // No free cell within ten: no order, both flags cleared, the index 1.
  world.ClearCellStates();
  // Column 30 ends at x = -0.5, so the nearest free column, 31, is 19 cells from the target's
  // column 12, well beyond the search.
  Block(0, 30, 0, 63);  // x below -0.5
  // Both flags are raised first, so that finding them False proves the failed order cleared them.
  group->FindPath = group->DirectPath = true;
  group->SetCollectingIndex(4);
  Run("GroupSetPositionByHandle(" + h + ", -10, 0, 0);");
  // Still the one target of the first order: the second never reached the gate.
  EXPECT_EQ(records.moveTargets.size(), 1u) << "no order given";
  ExpectTexts({
      {"BoolToStr(GroupGetFindPathByHandle(" + h + ")) + BoolToStr(GroupGetDirectPathByHandle(" + h + "))",
       "FalseFalse"},
      {"IntToStr(GetGroupCollectingIndexByHandle(" + h + "))", "1"},
  });
}

// The same order takes two forms. With a free line it becomes a direct path of two points; with a
// wall between, it goes through the nodes and the direct flag drops. The cancel option acts on
// collecting in the direct case and leaves it alone in the other.
TEST_F(ScriptGroupMoves, TrackNodeOrderGoesStraightWhenFreeElseOverTheNodes) {
  TXTrackNodeList* road = world.TrackNodes().AddList();
  TXTrackNode* north = road->AddNode("", {11, 0, 6}, 0, false);
  TXTrackNode* gap = road->AddNode("", {11, 0, 0}, 0, false);
  TXTrackNode* south = road->AddNode("", {11, 0, -6}, 0, false);
  // The nodes form a chain north to south at x = 11, and neighbours must be connected for a route
  // to run along them.
  road->Connect(north, gap);
  road->Connect(gap, south);
  Stand(group, 4, 2, {0, 0, 8}, {0, 0, -1});

  // A free line: two points, straight; the cancel flag drops collecting.
  Run("GroupSetDirectPathColPointCancel(" + h + ", True); GroupSetPositionTrackNodesByHandle(" + h + ", 0, 0, 2);");
  ExpectTexts({
      {"BoolToStr(GroupGetFindPathByHandle(" + h + ")) + BoolToStr(GroupGetDirectPathByHandle(" + h + "))", "TrueTrue"},
      {"BoolToStr(GetGroupMakeCollectingPointsByHandle(" + h + "))", "False"},
      {"BoolToStr(GroupGetDirectPathColPointCancel(" + h + "))", "True"},
  });
  ASSERT_EQ(records.moveRoutes.size(), 1u);
  EXPECT_EQ(records.moveRoutes[0].size(), 2u);

  // A wall with a gap at its east end: over the nodes.
  Block(0, 49, 30, 31);
  // Collecting is switched on again because the direct order above dropped it; the cancel option
  // is still set, so True afterwards shows that a route over the nodes does not use it.
  Run("SetGroupMakeCollectingPointsByHandle(" + h + ", True); GroupSetPositionTrackNodesByHandle(" + h +
      ", 0, 0, -8);");
  ExpectTexts({
      {"BoolToStr(GroupGetFindPathByHandle(" + h + ")) + BoolToStr(GroupGetDirectPathByHandle(" + h + "))",
       "TrueFalse"},
      {"BoolToStr(GetGroupMakeCollectingPointsByHandle(" + h + "))", "True"},
  });
  ASSERT_EQ(records.moveRoutes.size(), 2u);
  // More than the two ends means at least one node lies in between; the exact number is left to
  // the route search.
  EXPECT_GE(records.moveRoutes[1].size(), 3u);
}

TEST_F(ScriptGroupMoves, TurnPositionsWalkAlongTheOtherGroupsFacing) {
  Stand(group, 1, 1, {0, 0, 0}, {0, 0, 1});
  TXFormationGroup* leader = NewGroup();
  Stand(leader, 1, 1, {5, 0, 5}, {1, 0, 0});
  // Length 2 is deliberate: without normalising, each step along it would be twice as long and the
  // results below would not fit.
  leader->Direction = {2, 0, 0};  // the mean facing, normalised before the walk
  worldHost.now = 2;              // the fast calculation keeps what was set
  leader->CentralStamp = 2;
  group->CentralStamp = 2;
  const std::string l = std::to_string(GroupHandleEncode(leader));
  struct Case {
    std::string procedure, args;
    std::string expected;
  };
  // The walk is the product of the two numbers, 1.5 * 2 = 3 units, begun at 0.1: 0.1 + 3 = 3.1, or
  // -3.1 when inverted. For 0.2 * 1 the one sample is at 0.1 + 0.2 / 2 = 0.2. If either group is
  // not found, both results are 0.
  const Case cases[] = {
      // Three steps of one unit from a tenth past the centre.
      {"GroupTurnPositionToGroupByHandle", h + ", " + l + ", 1.5, 2", "3100 0\r\n"},
      {"GroupInvertTurnPositionToGroupByHandle", h + ", " + l + ", 1.5, 2", "-3100 0\r\n"},
      // Shorter than half a unit: its middle only.
      {"GroupTurnPositionToGroupByHandle", h + ", " + l + ", 0.2, 1", "200 0\r\n"},
      {"GroupTurnPositionToGroupByHandle", h + ", 12345, 1, 1", "0 0\r\n"},
      {"GroupInvertTurnPositionToGroupByHandle", "0, " + l + ", 1, 1", "0 0\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Vars(c.procedure, c.args, 2), c.expected) << c.procedure << " " << c.args;

  // Blocked from x = 2 on: the walk stops before; blocked at its first
  // sample, the central position.
  Block(36, 40, 28, 35);
  EXPECT_EQ(Vars("GroupTurnPositionToGroupByHandle", h + ", " + l + ", 1.5, 2", 2), "1100 0\r\n");
  // Columns 32 and 33 cover x from 0 to 1, which catches the first sample of both walks, 0.2 and
  // 0.1; the result falls back to the group's centre at 0.
  Block(32, 33, 31, 32);
  EXPECT_EQ(Vars("GroupTurnPositionToGroupByHandle", h + ", " + l + ", 0.2, 1", 2), "0 0\r\n");
  EXPECT_EQ(Vars("GroupTurnPositionToGroupByHandle", h + ", " + l + ", 1.5, 2", 2), "0 0\r\n");
}

// ---------------------------------------------------------------------------
// Options, the state target, collecting and the flagman

TEST_F(ScriptGroupMoves, MovementModeNamesTheStateTargetAndTheCollectingIndex) {
  struct Case {
    std::string set, expected;
  };
  // Names match whatever their case and read back in their proper spelling. An unknown name sets
  // mmNone; it does not keep the mode from the case before.
  const Case modes[] = {
      {"mmdotrackonce", "mmDoTrackOnce"},
      {"MMDOTRACKLISTLOOP", "mmDoTrackListLoop"},
      {"mmDoTrackPosition", "mmDoTrackPosition"},
      {"TrackOnce", "mmNone"},
  };
  for (const Case& c : modes) {
    Run("GroupSetMovementModeByHandle(" + h + ", '" + c.set + "');");
    EXPECT_EQ(Line("GroupGetMovementModeByHandle(" + h + ")"), c.expected) << c.set;
  }
  // The brackets make an empty result visible in the printed line.
  EXPECT_EQ(Line("'[' + GroupGetMovementModeByHandle(0) + ']'"), "[]");

  // The index starts at 1, so zero and negative values are raised to it.
  const Case indices[] = {{"0", "1"}, {"-4", "1"}, {"3", "3"}};
  for (const Case& c : indices) {
    Run("SetGroupCollectingIndexByHandle(" + h + ", " + c.set + ");");
    EXPECT_EQ(Line("IntToStr(GetGroupCollectingIndexByHandle(" + h + "))"), c.expected) << c.set;
  }

  // The state target: a group handle first, then a game object's.
  std::vector<TXGameObject*> men = Stand(group, 2, 2, {0, 0, 0}, {0, 0, 1});
  TXFormationGroup* other = NewGroup();
  const std::string o = std::to_string(GroupHandleEncode(other));
  const std::string man = std::to_string(men[1]->ScriptId.Handle());
  // Type 1 is a group, 2 a game object and 0 nothing. A null handle after a valid one clears both
  // the type and the handle, and a number that belongs to neither also ends as 0 0.
  const Case targets[] = {{o, "1 " + o}, {man, "2 " + man}, {"0", "0 0"}, {"12345", "0 0"}};
  for (const Case& c : targets) {
    Run("SetGroupSTOHandleByHandle(" + h + ", " + c.set + ");");
    EXPECT_EQ(
        Line("IntToStr(GetGroupSTOTypeByHandle(" + h + ")) + ' ' + IntToStr(GetGroupSTOHandleByHandle(" + h + "))"),
        c.expected)
        << c.set;
  }
  // The fractions are halves, exact in binary, so FloatToStr prints them without rounding noise.
  Run("SetGroupStateTargetPositionByHandle(" + h + ", 1.5, 2, -3); SetGroupSTArrowAngleByHandle(" + h + ", 45);");
  EXPECT_EQ(Line("FloatToStr(GetGroupStateTargetPositionXByHandle(" + h +
                 ")) + ' ' + "
                 "FloatToStr(GetGroupStateTargetPositionYByHandle(" +
                 h + ")) + ' ' + FloatToStr(GetGroupStateTargetPositionZByHandle(" + h + ")) + ' ' + " +
                 "FloatToStr(GetGroupSTArrowAngleByHandle(" + h + "))"),
            "1.5 2 -3 45");
  Run("SetGroupCollisionPriorityByHandle(" + h + ", 120);");
  EXPECT_EQ(Line("IntToStr(GetGroupCollisionPriorityByHandle(" + h + "))"), "120");
}

TEST_F(ScriptGroupMoves, FlagmanCollectingAndTheAlignExtremes) {
  std::vector<TXGameObject*> men = Stand(group, 3, 3, {0, 0, 0}, {0, 0, 1});
  TXFormationGroup* other = NewGroup();
  std::vector<TXGameObject*> others = Stand(other, 1, 1, {6, 0, 6}, {0, 0, 1});
  auto handle = [](const TXGameObject* o) { return std::to_string(o->ScriptId.Handle()); };
  const std::string flagman = "IntToStr(GetGroupFlagmanHandleByHandle(" + h + "))";
  Run("SetGroupFlagmanHandleByHandle(" + h + ", " + handle(men[1]) + ");");
  EXPECT_EQ(Line(flagman), handle(men[1]));
  // The flagman must be a member of this same group; a stranger's handle leaves the earlier
  // choice, while 0 below clears it.
  Run("SetGroupFlagmanHandleByHandle(" + h + ", " + handle(others[0]) + ");");
  EXPECT_EQ(Line(flagman), handle(men[1])) << "another group's member is ignored";
  Run("SetGroupFlagmanHandleByHandle(" + h + ", 0);");
  EXPECT_EQ(Line(flagman), "0");

  // Cancelling a collecting group runs its state once.
  Run("SetGroupOnStateCollectingPointReachedByHandle(" + h + ", 'Gathered');");
  // The collecting is set up by hand, as if two members were still counted, so that the cancel has
  // something to end.
  group->MakeCollectingPoints = true;
  group->CollectingCount = 2;
  // The first cancel clears the flag and the counter, so the second finds nothing to cancel and
  // the state's line appears once.
  EXPECT_EQ(Run("SetGroupCancelCollectingByHandle(" + h + "); SetGroupCancelCollectingByHandle(" + h + ");"),
            "Gathered ran\r\n");
  EXPECT_EQ(Line("IntToStr(GetGroupStateCollectingCounterByHandle(" + h + ")) + ' ' + " +
                 "BoolToStr(GetGroupMakeCollectingPointsByHandle(" + h + "))"),
            "0 False");

  // Align distances 2, 5, 2 (first to last): visited from the last, the
  // first 2 keeps the last one as the minimum.
  const float distances[] = {2, 5, 2};
  for (size_t i = 0; i < men.size(); ++i) {
    auto* track = new TXMovingTrackPoint(men[i]);
    men[i]->SetOwnTrackPoint(track);
    track->MoveDistanceToAlign = distances[i];
  }
  const std::string both = "GetGroupUnitsMinMaxDistanceByHandle";
  // Before any calculation the getter answers False and writes zeros over the sevens; it does not
  // work out the distances itself.
  EXPECT_EQ(Run("var a, b: Float; a := 7; b := 7; ConsoleWriteln(BoolToStr(" + both + "(" + h +
                ", a, b)) + ' ' + FloatToStr(a) + ' ' + FloatToStr(b));"),
            "False 0 0\r\n");
  // This call does the calculation and stores the two members in the group, which is what lets the
  // getter answer True afterwards.
  EXPECT_EQ(Vars("CalcGroupUnitsMinMaxDistanceByHandle", h, 2), "2000 5000\r\n");
  EXPECT_EQ(group->UnitMinAlign, men[2]);
  EXPECT_EQ(group->UnitMaxAlign, men[1]);
  EXPECT_EQ(Run("var a, b: Float; ConsoleWriteln(BoolToStr(" + both + "(" + h +
                ", a, b)) + ' ' + FloatToStr(a) + ' ' + FloatToStr(b));"),
            "True 2 5\r\n");
  EXPECT_EQ(Vars("CalcGroupUnitsMinMaxDistanceByHandle", "0", 2), "0 0\r\n");
}

// ---------------------------------------------------------------------------
// Track positions

TEST_F(ScriptGroupMoves, TrackPositionsAreSnapshotsOfTheStretchTarget) {
  Stand(group, 4, 2, {1, 0, 2}, {0, 0, -1});
  // A script template with HANDLE as its placeholder. The variables start at 7, so that a zero in
  // the output is one the procedure wrote.
  const std::string target =
      "var x, z, a: Float; var c: Integer; x := 7; z := 7; a := 7; c := 7; "
      "GetGroupTrackTargetProp(HANDLE, x, z, a, c); ConsoleWriteln(FloatToStr(x) + ' ' + "
      "FloatToStr(z) + ' ' + FloatToStr(a) + ' ' + IntToStr(c));";
  auto targetOf = [&](const std::string& handle) {
    std::string text = target;
    text.replace(text.find("HANDLE"), 6, handle);
    return Run(text);
  };
  // Without entries: the place, the facing's compass angle, the columns.
  EXPECT_EQ(targetOf(h), "1 2 0 2\r\n");
  EXPECT_EQ(Line("BoolToStr(GetGroupIsTrackMode(" + h + "))"), "False");
  // The stretch track-mode flag: what a formation logic copied from its
  // collection's additive mode.
  EXPECT_EQ(Line("BoolToStr(GetGroupStretchBrushTrackMode(" + h + "))"), "False");
  // Set natively, as this test has no formation logic to copy it; it is put back so the track
  // checks start from the plain state.
  group->StretchAdditive = true;
  EXPECT_EQ(Line("BoolToStr(GetGroupStretchBrushTrackMode(" + h + "))"), "True");
  group->StretchAdditive = false;

  const struct {
    float x, z, angle;
    int32_t cols;
  } stops[] = {{4, -3, 30, 2}, {-6, 5, 90, 3}};
  // Each add copies the current stretch fields. The second pass overwrites those fields, so
  // reading entry 0 later as 4 -3 30 2 shows that the entry does not follow them.
  for (const auto& s : stops) {
    group->StretchPosition = {s.x, 0, s.z};
    group->StretchArrowAngle = s.angle;
    group->StretchCols = s.cols;
    Run("GroupAddTrackPosition(" + h + ");");
  }
  EXPECT_EQ(Line("IntToStr(GroupGetTrackPositionCount(" + h + ")) + BoolToStr(GetGroupIsTrackMode(" + h + "))"),
            "2True");
  // Once there are entries, the target is the last one added, no longer the formation's own place.
  EXPECT_EQ(targetOf(h), "-6 5 90 3\r\n");
  const std::string entry =
      "var x, z, a: Float; var c: Integer; x := 7; z := 7; a := 7; c := 7; ConsoleWriteln("
      "BoolToStr(GroupGetTrackPositionByIndex(HANDLE, INDEX, x, z)) + BoolToStr(GroupGetTrackAngleByIndex(HANDLE, "
      "INDEX, a)) + BoolToStr(GroupGetTrackColsByIndex(HANDLE, INDEX, c)) + ' ' + FloatToStr(x) + ' ' + "
      "FloatToStr(z) + ' ' + FloatToStr(a) + ' ' + IntToStr(c));";
  auto entryOf = [&](const std::string& handle, const std::string& index) {
    std::string text = entry;
    // The placeholders occur three times each, so they are replaced until none is left; the loop
    // ends because the numbers put in never contain the words.
    for (size_t at; (at = text.find("HANDLE")) != std::string::npos;) text.replace(at, 6, handle);
    for (size_t at; (at = text.find("INDEX")) != std::string::npos;) text.replace(at, 5, index);
    return Run(text);
  };
  const struct {
    std::string handle, index, expected;
  } entries[] = {
      {h, "0", "TrueTrueTrue 4 -3 30 2\r\n"},    {h, "1", "TrueTrueTrue -6 5 90 3\r\n"},
      {h, "2", "FalseFalseFalse 0 0 0 0\r\n"},   {h, "-1", "FalseFalseFalse 0 0 0 0\r\n"},
      {"0", "0", "FalseFalseFalse 0 0 0 0\r\n"},
  };
  // Two past entries are read back, then an index one past the end, a negative one and a null
  // handle, each of which must return False and zero its results.
  for (const auto& e : entries) EXPECT_EQ(entryOf(e.handle, e.index), e.expected) << e.handle << " " << e.index;
  EXPECT_EQ(targetOf("0"), "0 0 0 0\r\n");

  // Index 5 is out of range and removes nothing; deleting 0 then moves the second entry down to
  // index 0.
  Run("GroupDeleteTrackByIndex(" + h + ", 5); GroupDeleteTrackByIndex(" + h + ", 0);");
  EXPECT_EQ(entryOf(h, "0"), "TrueTrueTrue -6 5 90 3\r\n");
  Run("GroupClearTrackPosition(" + h + ");");
  EXPECT_EQ(Line("IntToStr(GroupGetTrackPositionCount(" + h + "))"), "0");
  const std::vector<std::string> asked = {"add", "add", "delete 5", "delete 0", "clear"};
  std::vector<std::string> trackAsks;
  // The record holds what other gates were asked as well, so the track changes are picked out by
  // name, in order. The out-of-range delete 5 is among them: the gate is asked before the index is
  // checked.
  for (const std::string& a : records.asked)
    if (a == "add" || a == "clear" || a.rfind("delete", 0) == 0) trackAsks.push_back(a);
  EXPECT_EQ(trackAsks, asked) << "each change through its record gate";

  // Refused by the gate (a replay): the list stays.
  records.allow = false;
  Run("GroupAddTrackPosition(" + h + ");");
  EXPECT_EQ(Line("IntToStr(GroupGetTrackPositionCount(" + h + "))"), "0");

  // No material library on the stretch brush: no index, no name.
  group->StretchMatIndex = 4;
  Run("SetGroupStretchBrushMatName(" + h + ", 'Banner');");
  EXPECT_EQ(group->StretchMatIndex, -1);
  EXPECT_EQ(Line("'[' + GetGroupStretchBrushMatName(" + h + ") + ']'"), "[]");
}

}  // namespace
}  // namespace engine
