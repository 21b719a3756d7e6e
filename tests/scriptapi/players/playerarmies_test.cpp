// Scripts reason about a player's armies on a free 32 x 32 unit world:
// red's groups, blue's (red's enemy) and green's stand by hand, one member
// each, so that a group's first row is its member's place. The rebuilds
// and their marks, the armies made and changed by hand, directions,
// distances, sides and lines between armies, groups and points, the
// values scripts note on an army, and what every row answers when its
// player or army is missing.
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../world_groups_fixture.h"
#include "content/properties/objectproperties.h"
#include "movement/groups/group.h"
#include "movement/track/trackpoint.h"
#include "objects/gameobject.h"
#include "objects/world/world.h"
#include "project/players/armies.h"
#include "script/varstack.h"
#include "scriptapi/scriptapi.h"

namespace engine {
namespace {

// Checks the script calls about a player's armies by placing groups at known points, running a
// script and comparing the printed numbers with values worked out by hand. Red holds two separate
// sets: its own armies and, in EnemyArmies, those of its enemies; the Boolean argument of many
// calls picks the set, True being the enemy one. Some tests let the game gather the groups into
// armies, others fill the lists directly from C++. Calls that rest on an army's rectangle need the
// rectangles worked out after the groups are in place.
class ScriptArmies : public test::ScriptWorldGroupsTest {
 protected:
  // The host, the geometry and the track point type are set before the tests place their first
  // group. Only red names blue an enemy; blue gets no enemy in return, and the rebuild test relies
  // on that.
  void SetUp() override {
    ScriptWorldGroupsTest::SetUp();
    RegisterMovingTrackPoint();
    players.SetHost(&worldHost);
    space.SetGeometry(32, 32, 2, 2);
    red = players.AddPlayer();
    blue = players.AddPlayer();
    red->AddEnemy(blue);
  }
  // A group of one member of owner at (x, 0, z), facing +z.
  TXFormationGroup* Placed(TXPlayer* owner, float x, float z) {
    // The cast is unchecked and holds only while the player makes formation groups.
    auto* g = static_cast<TXFormationGroup*>(owner->AddGroup());
    // With a random offset the member would not stand exactly on its point, and the distances in
    // thousandths would no longer be exact.
    g->SetRandomOffset(false);
    g->AddGameObject(SpaceMember(owner, {x, 0, z}, {0, 0, 1}));
    // Given the same point and facing as the member, so that the group's formation and its member
    // agree from the start.
    StandFormed(g, 1, {x, 0, z}, {0, 0, 1});
    return g;
  }
  // The short helpers build script text. This one and the next give a handle as the decimal number
  // a script can use as an argument.
  static std::string H(const TXPlayer* p) { return std::to_string(p->ScriptId.Handle()); }
  static std::string G(const TXGroup* g) { return std::to_string(GroupHandleEncode(g)); }
  static std::string I(const std::string& e) { return "IntToStr(" + e + ")"; }
  static std::string B(const std::string& e) { return "BoolToStr(" + e + ")"; }
  // Prints a float as a whole number of thousandths, so 0.25 becomes 250 and a distance of 3.5
  // becomes 3500. That keeps small rounding differences out of the compared text.
  static std::string Milli(const std::string& e) { return "IntToStr(Round(1000 * " + e + "))"; }
  // The three Float var results of a procedure whose call, up to its
  // last three arguments, is head; each in thousandths, the vars starting
  // at 7.5.
  std::string Vars3(const std::string& head) {
    // The head comes without its closing bracket, as the three variables are added here. The start
    // value of 7.5 shows what a procedure left alone: 7500 in the output means that variable was
    // not written.
    return Run("var a, b, c: Float; a := 7.5; b := 7.5; c := 7.5; " + head +
               ", a, b, c); ConsoleWriteln(IntToStr(Round(1000 * a)) + ' ' + IntToStr(Round(1000 * b)) + ' ' + "
               "IntToStr(Round(1000 * c)));");
  }
  // Two armies of red made by hand, one group each.
  void TwoArmies(TXGroup* first, TXGroup* second) {
    // Fills the lists directly, so the groups' ArmyIndex is not touched. The first group becomes
    // army 0 and the second army 1, whatever armies were there before.
    TXArmies& armies = red->Armies();
    armies.Clear();
    armies.AddArmy()->Groups = {first};
    armies.AddArmy()->Groups = {second};
  }

  TXPlayer *red = nullptr, *blue = nullptr;
};

// ---------------------------------------------------------------------------
// Rebuilds

TEST_F(ScriptArmies, RebuildsMarkTheGroupsThatTookPartAndNumberOnlyTheOwnSet) {
  // The first two groups stand 3 apart and form one army, while the one at (-12, -12) is far
  // enough off to form its own. The fourth stands close to the first two, so only its TagControl
  // can keep it out.
  TXFormationGroup* near0 = Placed(red, 2, 2);
  TXFormationGroup* near1 = Placed(red, 5, 2);
  TXFormationGroup* far = Placed(red, -12, -12);
  TXFormationGroup* out = Placed(red, 3, 4);
  // Must be set before the rebuild, which reads it when it gathers the groups.
  out->TagControl = GroupTagControlExcluded;
  TXFormationGroup* foe0 = Placed(blue, 12, 10);
  TXFormationGroup* foe1 = Placed(blue, 12, 13);
  // A value that the rebuild does not write, so that a changed mark can be told from one that was
  // left alone.
  for (TXGroup* g : {near0, near1, far, out, foe0, foe1}) g->Tag = 5;
  // Preset for the same reason: the 9 must still be there after the enemy set is built.
  foe0->ArmyIndex = foe1->ArmyIndex = 9;
  const std::string r = H(red);

  // Builds red's own set, with near0 and near1 as army 0 and far as army 1.
  Run("PlayerCalcGroupsInArmiesByHandle(" + r + ", False);");
  // Looking up a name ignores case, as 'ARMY2' finds Army2 at index 1. A group index past the end
  // answers handle 0, and an unknown name answers -1.
  ExpectTexts({
      {I("GetPlayerArmiesCountByHandle(" + r + ", False)"), "2"},
      {I("GetPlayerGroupsCountInArmyByHandle(" + r + ", 0, False)"), "2"},
      {I("GetPlayerGRHandleInArmyByHandle(" + r + ", 0, 1, False)"), G(near1)},
      {I("GetPlayerGRHandleInArmyByHandle(" + r + ", 1, 0, False)"), G(far)},
      {I("GetPlayerGRHandleInArmyByHandle(" + r + ", 1, 1, False)"), "0"},
      {"GetPlayerArmyNameOfIndex(" + r + ", 0, False)", "Army1"},  // the name the list's AddArmy gives
      {I("GetPlayerArmyIndexOfNameByHandle(" + r + ", 'ARMY2', False)"), "1"},
      {I("GetPlayerArmyIndexOfNameByHandle(" + r + ", 'Army3', False)"), "-1"},
  });
  // The excluded group is in this list as well: it gets the mark -2 though it joins no army, so
  // the mark does not tell membership.
  for (TXGroup* g : {near0, near1, far, out}) EXPECT_EQ(g->Tag, -2) << "taking part overwrites the mark";
  EXPECT_EQ(near1->ArmyIndex, 0);
  EXPECT_EQ(far->ArmyIndex, 1);
  EXPECT_EQ(out->ArmyIndex, -1) << "TagControl 8 joins no army";

  // Builds the other set of the same player from blue's two groups, which stand 3 apart and make
  // one army.
  Run("PlayerCalcGroupsInArmiesByHandle(" + r + ", True);");
  EXPECT_EQ(Line(I("GetPlayerArmiesCountByHandle(" + r + ", True)")), "1");
  EXPECT_EQ(Line(I("GetPlayerGroupsCountInArmyByHandle(" + r + ", 0, True)")), "2");
  for (TXGroup* g : {foe0, foe1}) {
    EXPECT_EQ(g->Tag, -2);
    EXPECT_EQ(g->ArmyIndex, 9) << "the enemy set writes no ArmyIndex";
  }
  // Being an enemy is not mutual here, so blue's enemy set stays empty even though red counts blue
  // as an enemy.
  EXPECT_EQ(Line(I("GetPlayerArmiesCountByHandle(" + H(blue) + ", True)")), "0") << "blue has no enemies";

  // Removing an army renumbers the groups of the later ones.
  Run("PlayerRemoveArmyByHandle(" + r + ", 0, False); PlayerRemoveArmyByHandle(" + r + ", 5, False);");
  // Of the two removals only the first takes effect; index 5 names no army and changes nothing.
  EXPECT_EQ(Line(I("GetPlayerArmiesCountByHandle(" + r + ", False)")), "1");
  // Was 1, and moved down with its army when army 0 went away.
  EXPECT_EQ(far->ArmyIndex, 0);
  // Now near0 and far both carry 0 though only far is in an army. A group's ArmyIndex alone
  // therefore does not prove that it belongs to that army.
  EXPECT_EQ(near0->ArmyIndex, 0) << "a removed army's groups keep theirs";

  // Rectangles, growth and the saved rectangles: a rebuild leaves the
  // rectangles to be worked out.
  Run("PlayerCalcGroupsInArmiesByHandle(" + r + ", False);");
  // Asks for the own set just after it was rebuilt, when the armies have groups but nothing to
  // compare.
  EXPECT_EQ(Line(B("GetPlayerArmiesCalcNeededByHandle(" + r + ", False)")), "True") << "no rectangles yet";
  // The order matters: the rectangles are worked out first and then saved as the measure for later
  // growth.
  Run("PlayerCalcRectanglesInArmiesByHandle(" + r + ", False); PlayerSaveCurrentArmiesRectanglesByHandle(" + r +
      ", False);");
  EXPECT_EQ(Line(B("GetPlayerArmiesCalcNeededByHandle(" + r + ", False)")), "False");
  // Width and height are added so that the check does not depend on which side is the long one: 0
  // and 3 make 3. Army 7 does not exist and answers 0.
  ExpectTexts({
      {Milli("GetPlayerArmyWidthByHandle(" + r + ", 0, False) + GetPlayerArmyHeightByHandle(" + r + ", 0, False)"),
       "3000"},  // two groups 3 apart: a rectangle of no width
      {Milli("GetPlayerArmyWidthByHandle(" + r + ", 7, False)"), "0"},
  });
  // Moves near1 from (5, 2) to (2, -6). It was 3 away from near0 at (2, 2) and is now 8 away, well
  // past 1.5 times 3, which is 4.5.
  near1->GetGameObject(0)->SetPositionWithoutPlacement({2, 0, -6});
  worldHost.now += 1;  // the next frame: central positions are refreshed once a frame
  // Works out the new rectangles but does not save them, so the check still compares with the ones
  // saved before the move.
  Run("PlayerCalcRectanglesInArmiesByHandle(" + r + ", False);");
  EXPECT_EQ(Line(B("GetPlayerArmiesCalcNeededByHandle(" + r + ", False)")), "True") << "grown past 1.5 times";
}

// ---------------------------------------------------------------------------
// Armies by hand

TEST_F(ScriptArmies, ArmiesMadeByHandTakeGroupsOnceAndLoseThemByIndex) {
  // No rebuild runs in this test, so the armies and the indices change only through the calls
  // shown.
  TXFormationGroup* g0 = Placed(red, 2, 2);
  TXFormationGroup* g1 = Placed(red, 6, 2);
  TXFormationGroup* foe = Placed(blue, 6, 8);
  const std::string r = H(red);
  // The rows change the armies and depend on their order. Adding an army answers its index, and
  // adding a group answers the group's place in the army. Adding g0 again answers its old place,
  // 0, while a missing army or a group handle of 0 answers -1.
  ExpectTexts({
      {I("PlayerAddArmyByHandle(" + r + ", False)"), "0"},
      {I("PlayerAddArmyByHandle(" + r + ", False)"), "1"},
      {I("PlayerAddGroupToArmyByHandle(" + r + ", 1, False, " + G(g0) + ")"), "0"},
      {I("PlayerAddGroupToArmyByHandle(" + r + ", 1, False, " + G(g1) + ")"), "1"},
      {I("PlayerAddGroupToArmyByHandle(" + r + ", 1, False, " + G(g0) + ")"), "0"},  // once
      {I("PlayerAddGroupToArmyByHandle(" + r + ", 2, False, " + G(g0) + ")"), "-1"},
      {I("PlayerAddGroupToArmyByHandle(" + r + ", 0, False, 0)"), "-1"},
      {I("PlayerAddArmyByHandle(" + r + ", True)"), "0"},
      {I("PlayerAddGroupToArmyByHandle(" + r + ", 0, True, " + G(foe) + ")"), "0"},
      {"GetPlayerArmyNameOfIndex(" + r + ", 1, False)", "Army2"},
  });
  // Still 2 after three calls that named army 1, as the repeated group was not added again.
  EXPECT_EQ(red->Armies().GetGroupCountInArmy(1), 2);
  EXPECT_EQ(g0->ArmyIndex, 1);
  EXPECT_EQ(foe->ArmyIndex, -1) << "an enemy army marks nothing";
  // A wrong value put in by hand, to see whether adding a group that is already a member writes
  // the index again.
  g0->ArmyIndex = 7;
  EXPECT_EQ(Line(I("PlayerAddGroupToArmyByHandle(" + r + ", 1, False, " + G(g0) + ")")), "0");
  EXPECT_EQ(g0->ArmyIndex, 1) << "set again though it was in the army";

  // Renames army 1, then removes its group at 0, which is g0. The last call names place 4, which
  // does not exist, and changes nothing.
  Run("PlayerArmySetNameByHandle(" + r + ", 1, False, 'Vanguard'); PlayerRemoveGroupFromArmyByHandle(" + r +
      ", 1, 0, False); PlayerRemoveGroupFromArmyByHandle(" + r + ", 1, 4, False);");
  // With g0 gone, g1 moves up from place 1 to place 0. The new name is also found without regard
  // to case.
  ExpectTexts({
      {I("GetPlayerArmyIndexOfNameByHandle(" + r + ", 'vanguard', False)"), "1"},
      {I("GetPlayerGroupsCountInArmyByHandle(" + r + ", 1, False)"), "1"},
      {I("GetPlayerGRHandleInArmyByHandle(" + r + ", 1, 0, False)"), G(g1)},
  });
  EXPECT_EQ(g0->ArmyIndex, 1) << "leaving an army keeps the index";
  // Takes away the empty army 0, so the army that holds g1 moves from index 1 to 0.
  Run("PlayerRemoveArmyByHandle(" + r + ", 0, False);");
  EXPECT_EQ(g1->ArmyIndex, 0) << "renumbered";
}

// ---------------------------------------------------------------------------
// Directions

TEST_F(ScriptArmies, DirectionsRunFromCentreToCentreWithTheirAngleFromPlusZ) {
  // The starting point of all directions in this test; the loop adds a target group for each case.
  TXFormationGroup* from = Placed(red, 2, 2);
  const std::string r = H(red);
  // The case (5, 6) traced from (2, 2): the step is 3 in x and 4 in z, its length is 5, so the
  // direction is 0.6 and 0.8 and the angle from +z towards +x is 36.870 degrees. Targets towards
  // -x give negative angles. When the centres coincide there is no direction to work out, and the
  // answer is (1, 0) with its angle of 90.
  const struct {
    float x, z;
    const char* expected;  // DirX DirY Angle in thousandths
  } cases[] = {
      {2, 7, "0 1000 0"},        {7, 2, "1000 0 90000"},
      {-3, 2, "-1000 0 -90000"}, {2, 2, "1000 0 90000"},  // centres coincide
      {5, 6, "600 800 36870"},
  };
  // Groups from earlier rounds stay in the world, but the armies are made anew each time and hold
  // only the two groups named.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    TXFormationGroup* to = Placed(red, c.x, c.z);
    TwoArmies(from, to);
    // The same target is asked for as an army and as a group; with one group in the army both must
    // agree.
    for (const std::string& head : {"GetPlayerArmyDirectionToArmyByHandle(" + r + ", 0, " + r + ", 1",
                                    "GetPlayerArmyDirectionToGroupByHandle(" + r + ", 0, " + G(to) + ", False"})
      EXPECT_EQ(Vars3(head), std::string(c.expected) + "\r\n") << head;
    // From the front centre: the rectangle of one group is its point.
    red->Armies().CalcRectangles(false);
    // The front centre comes from the rectangle, so the rectangles are worked out just before; the
    // armies were made new in this round and had none.
    EXPECT_EQ(Vars3("GetPlayerArmyFrontCenterDirToArmyByHandle(" + r + ", 0, " + r + ", 1"),
              std::string(c.expected) + "\r\n");
  }
  // An army without groups centres at (1, 0, 0).
  red->Armies().Clear();
  // Army 0 gets no groups on purpose, and army 1 holds the group at (2, 2).
  red->Armies().AddArmy();
  red->Armies().AddArmy()->Groups = {from};
  // From (2, 2) to (1, 0) the step is -1 and -2 with length 2.236, which gives -0.447 and -0.894
  // and an angle of -153.435 degrees.
  EXPECT_EQ(Vars3("GetPlayerArmyDirectionToArmyByHandle(" + r + ", 1, " + r + ", 0"), "-447 -894 -153435\r\n");
  EXPECT_EQ(Run("var x, z: Float; GetPlayerArmyPositionByHandle(" + r +
                ", 0, False, x, z); ConsoleWriteln(FloatToStr(x) + ' ' + FloatToStr(z));"),
            "1 0\r\n");
}

// ---------------------------------------------------------------------------
// Distances, sides and lines

TEST_F(ScriptArmies, DistancesSidesAndLinesBetweenArmiesGroupsAndPoints) {
  // Army 0 stands in the rectangle x 0.5..6.5, z 0.5..2.5 (a group on each
  // corner), army 1 at (-6, 2), the enemy army at (10.5, 0.5).
  std::vector<TXGroup*> corners;
  // The order goes round the rectangle, and the four groups keep it as their index 0 to 3 in the
  // army.
  for (const auto& [x, z] : {std::pair{0.5f, 0.5f}, {6.5f, 0.5f}, {6.5f, 2.5f}, {0.5f, 2.5f}})
    corners.push_back(Placed(red, x, z));
  TXFormationGroup* side = Placed(red, -6, 2);
  TXFormationGroup* foe = Placed(blue, 10.5f, 0.5f);
  const std::string r = H(red);
  TXArmies& armies = red->Armies();
  armies.Clear();
  armies.AddArmy()->Groups = corners;
  armies.AddArmy()->Groups = {side};
  red->EnemyArmies().Clear();
  red->EnemyArmies().AddArmy()->Groups = {foe};
  // Works out both sets, as the distances below need the rectangle of the own army and that of the
  // enemy army.
  Run("PlayerCalcRectanglesInArmiesByHandle(" + r + ", False); PlayerCalcRectanglesInArmiesByHandle(" + r + ", True);");
  // Kept so that one segment can end exactly on a corner, as the army itself orders and computes
  // it.
  const TXArmyCorners c = armies.GetArmy(0)->Corners;

  // A segment: 0 through an end inside or on a corner, else the nearest edge.
  auto segment = [&](float x1, float z1, float x2, float z2) {
    // The coordinates are written into the script with six decimals, which is enough for the
    // values used here.
    return Milli("PlayerGetArmySegmentDistanceByHandle(" + r + ", 0, False, " + std::to_string(x1) + ", " +
                 std::to_string(z1) + ", " + std::to_string(x2) + ", " + std::to_string(z2) + ")");
  };
  // Some values by hand: the segment at x -3 is 3.5 from the edge at 0.5, the point (-2.5, 2) is 3
  // from it, the enemy at 10.5 is 4 from the edge at 6.5, and army 1 at -6 is 6.5 from the edge at
  // 0.5. Where -1000 stands, the call answered -1. Group index 4 is past the last of the four, so
  // its side is 0.
  ExpectTexts({
      {segment(-5, -5, c[2].x, c[2].z), "0"},
      {segment(2, 1, 9, 9), "0"},
      {segment(-3, -5, -3, 9), "3500"},
      {Milli("PlayerGetArmySegmentDistanceByHandle(" + r + ", 5, False, 0, 0, 1, 1)"), "-1000"},
      {Milli("GetPlayerArmyDistanceToPointByHandle(" + r + ", 0, -2.5, 2)"), "3000"},
      {Milli("GetPlayerArmyDistanceToPointByHandle(" + r + ", 0, 3, 2)"), "0"},
      {Milli("GetPlayerEnemyArmyDistanceToPointByHandle(" + r + ", 0, 10.5, 3.5)"), "3000"},
      {Milli("GetPlayerArmyDistanceToPointByHandle(" + r + ", 2, 0, 0)"), "-1000"},
      {Milli("GetPlayerArmyDistToEnemyArmyByHandle(" + r + ", 0, 0)"), "4000"},
      {Milli("GetPlayerArmyDistToEnemyArmyByHandle(" + r + ", 0, 1)"), "0"},  // a missing army answers 0
      {Milli("GetPlayerArmyDistanceByHandle(" + r + ", 0, " + r + ", 1)"), "6500"},
      {Milli("GetPlayerArmyDistanceByHandle(" + r + ", 0, " + r + ", 2)"), "-1000"},
      {Milli("GetPlayerArmyDistanceByHandle(" + r + ", 0, 0, 1)"), "0"},  // the second player fails
      {Milli("GetPlayerArmyFrontCenterDistToArmyByHandle(" + r + ", 0, " + r + ", 9)"), "-1000"},
      {Milli("GetPlayerArmyFrontCenterDistToEnemyArmyByHandle(" + r + ", 3, 0)"), "-1000"},
      // Quarters: a missing army is 2 to an army, 0 to an enemy army or a group.
      {I("GetPlayerArmyRelativeQuarterByHandle(" + r + ", 0, " + r + ", 5, 45)"), "2"},
      {I("GetPlayerArmyRelativeQuarterToEnemyArmyByHandle(" + r + ", 0, 5, 45)"), "0"},
      {I("GetPlayerArmyRelativeQuarterToGroupByHandle(" + r + ", 5, " + G(side) + ", 45, False)"), "0"},
      {I("GetPlayerArmyRelativeQuarterToGroupByHandle(" + r + ", 0, 0, 45, False)"), "0"},
      // Sides of the army's groups about its facing.
      {I("PlayerArmyGroupSideLeftRight(" + r + ", 0, False, 4)"), "0"},
      // Lines on a free world.
      {B("GetPlayerArmyDirectPathToEnemyArmy(" + r + ", 0, 0)"), "True"},
      {B("GetPlayerArmyDirectPathToArmy(" + r + ", 0, " + r + ", 4)"), "False"},
      {B("PlayerArmyCheckLineToEnemyArmy(" + r + ", 0, 0)"), "True"},
      {B("PlayerArmyCheckLinePointToPoint(" + r + ", 0, True, -10, -10, 10, 10)"), "True"},
  });
  // Each group's side is where it stands across the army's facing.
  const TVec3f d = armies.GetArmy(0)->Direction, centre = armies.GetArmy(0)->CalcCenter();
  for (int32_t i = 0; i < 4; ++i) {
    const TVec3f p = armies.GetGroupInArmy(0, i)->CentralPosition;
    // Positive towards +x when the facing is +z. With a facing of (0, 1) and a centre at x 3.5, a
    // group at 6.5 gives 3 and answers 2, while one at 0.5 gives -3 and answers 1. A value of
    // exactly 0 counts as side 2.
    const float cross = d.z * (p.x - centre.x) - d.x * (p.z - centre.z);
    EXPECT_EQ(Line(I("PlayerArmyGroupSideLeftRight(" + r + ", 0, False, " + std::to_string(i) + ")")),
              cross >= 0 ? "2" : "1")
        << i;
  }
  // A free test line reaches its end.
  EXPECT_EQ(Run("var x, z: Float; ConsoleWriteln(BoolToStr(PlayerArmyTestLineToPoint(" + r +
                ", 1, -6, 10, x, z)) + ' ' + IntToStr(Round(x)) + ' ' + IntToStr(Round(z)));"),
            "True -6 10\r\n");
}

// The three DistAndDir procedures: a missing army keeps Dist and answers
// the direction (1, 0); a player that fails answers 0, 1, 0; the stretch
// variant towards another player's army takes value parameters and gives
// nothing back.
TEST_F(ScriptArmies, DistanceAndDirectionProceduresKeepDistForAMissingArmy) {
  // The enemy stands 8 ahead in z and the second own army 10 to the side in x, so each expected
  // distance and direction can be read off directly.
  TXFormationGroup* own = Placed(red, 2, 2);
  TXFormationGroup* foe = Placed(blue, 2, 10);
  const std::string r = H(red);
  red->Armies().Clear();
  red->Armies().AddArmy()->Groups = {own};
  red->Armies().AddArmy()->Groups = {Placed(red, 12, 2)};
  red->EnemyArmies().Clear();
  red->EnemyArmies().AddArmy()->Groups = {foe};
  // Lies 3 ahead of the group itself, so a distance measured from here is 5 and not 8, which shows
  // which point the call starts from.
  red->Armies().GetArmy(0)->StretchPosition = {2, 0, 5};
  // A first number of 7500 is the start value 7.5 left in place for a missing army. A first number
  // of 0 means the call wrote it, which happens when the player handle is 0.
  const struct {
    std::string call;
    const char* expected;
  } cases[] = {
      {"GetPlayerArmyDistAndDirToEnemyArmyByHandle(" + r + ", 0, 0", "8000 0 1000"},
      {"GetPlayerArmyStretchPosDistAndDirToEnemyArmy(" + r + ", 0, 0", "5000 0 1000"},
      {"GetPlayerArmyDistAndDirToArmyByHandle(" + r + ", 0, " + r + ", 1", "10000 1000 0"},
      {"GetPlayerArmyDistAndDirToEnemyArmyByHandle(" + r + ", 0, 4", "7500 1000 0"},
      {"GetPlayerArmyStretchPosDistAndDirToEnemyArmy(" + r + ", 4, 0", "7500 1000 0"},
      {"GetPlayerArmyDistAndDirToArmyByHandle(" + r + ", 0, " + r + ", 4", "7500 1000 0"},
      {"GetPlayerArmyDistAndDirToArmyByHandle(" + r + ", 0, 0, 1", "0 1000 0"},
      {"GetPlayerArmyDistAndDirToEnemyArmyByHandle(0, 0, 0", "0 1000 0"},
  };
  for (const auto& c : cases) EXPECT_EQ(Vars3(c.call), std::string(c.expected) + "\r\n") << c.call;
  // This call is made apart from the table because it must leave all three variables alone: 7.5
  // three times adds up to 22.5.
  Run("var d, x, y: Float; d := 7.5; x := 7.5; y := 7.5; GetPlayerArmyStretchPosDistAndDirToArmy(" + r + ", 0, " + r +
      ", 1, d, x, y); ConsoleWriteln(FloatToStr(d + x + y));");
  // Reads the console text directly, as it stays there after the script has run.
  EXPECT_EQ(ScriptConsoleText(), "22.5\r\n");
  // The test never asks for the rectangles itself, so a front centre at x 12 shows that the calls
  // above worked them out.
  EXPECT_EQ(red->Armies().GetArmy(1)->FrontCentre.x, 12) << "the rectangles were worked out";
}

// ---------------------------------------------------------------------------
// Values, tag and stretch position

TEST_F(ScriptArmies, ScriptsNoteValuesATagAndAStretchPositionOnAnArmy) {
  // Values are kept in a list in the order they were first set, and can be reached by key or by
  // index. Both ways lead to the same entry.
  const std::string r = H(red);
  // One army in each set, both with index 0, so the loop can run the same checks on either.
  Run("PlayerAddArmyByHandle(" + r + ", False); PlayerAddArmyByHandle(" + r + ", True);");
  for (const char* e : {"False", "True"}) {
    SCOPED_TRACE(e);
    // Ends with a comma and a space so that further arguments can follow; calls without any cut
    // off these two characters.
    const std::string at = r + ", 0, " + e + ", ";
    // Leaves three entries: Goal at 0, Count at 1 and Share at 2. The write at index 0 turns
    // 'hill' into 'ford', and the one at index 5 is past the end and adds nothing.
    Run("SetPlayerArmyValueByHandle(" + at + "'Goal', 'hill'); SetPlayerArmyIntValueByHandle(" + at +
        "'Count', 12); SetPlayerArmyFloatValueByHandle(" + at + "'Share', 0.25); SetPlayerArmyValueIndByHandle(" + at +
        "0, 'ford'); SetPlayerArmyIntValueIndByHandle(" + at + "5, 1); SetPlayerArmyTagByHandle(" + at +
        "'left'); SetPlayerArmyStretchPosByHandle(" + at + "3, -4);");
    // Keys are found without regard to case. The numeric getters convert the stored value: Count
    // reads as 12 by float, Share's 0.25 reads as integer 0, and the word 'ford' reads as 0.
    ExpectTexts({
        {"GetPlayerArmyValueByHandle(" + at + "'GOAL')", "ford"},
        {I("GetPlayerArmyIntValueByHandle(" + at + "'Count')"), "12"},
        {I("GetPlayerArmyIntValueByHandle(" + at + "'Goal')"), "0"},
        {Milli("GetPlayerArmyFloatValueByHandle(" + at + "'Share')"), "250"},
        {Milli("GetPlayerArmyFloatValueIndByHandle(" + at + "1)"), "12000"},
        {I("GetPlayerArmyIntValueIndByHandle(" + at + "2)"), "0"},
        {"GetPlayerArmyValueIndByHandle(" + at + "7)", ""},
        {I("GetPlayerArmyStackCountByHandle(" + at.substr(0, at.size() - 2) + ")"), "3"},
        {B("GetPlayerArmyValueIndExistedByHandle(" + at + "2)"), "True"},
        {B("GetPlayerArmyValueIndExistedByHandle(" + at + "3)"), "False"},
        {B("GetPlayerArmyValueKeyExistedByHandle(" + at + "'share')"), "True"},
        {"GetPlayerArmyTagByHandle(" + at.substr(0, at.size() - 2) + ")", "left"},
    });
    // Replaces the 12 of Count through its index; the next check reads it back by key.
    Run("SetPlayerArmyFloatValueIndByHandle(" + at + "1, 1.5);");
    EXPECT_EQ(Line(Milli("GetPlayerArmyFloatValueByHandle(" + at + "'Count')")), "1500");
    // Entry 1 fills k and v with Count and 1.5. Entry 3 does not exist, so the same pair is
    // printed again, and army 4 does not exist, so x and z still hold 3 and -4.
    EXPECT_EQ(
        Run("var k, v: String; var x, z: Float; k := 'k'; v := 'v'; x := 9; z := 9; "
            "GetPlayerArmyStackKeyValueByHandle(" +
            at + "1, k, v); ConsoleWriteln(k + '=' + v); GetPlayerArmyStackKeyValueByHandle(" + at +
            "3, k, v); ConsoleWriteln(k + '=' + v); GetPlayerArmyStretchPosByHandle(" + at.substr(0, at.size() - 2) +
            ", x, z); ConsoleWriteln(FloatToStr(x) + ' ' + FloatToStr(z)); GetPlayerArmyStretchPosByHandle(" + r +
            ", 4, " + e + ", x, z); ConsoleWriteln(FloatToStr(x) + ' ' + FloatToStr(z));"),
        "Count=1.5\r\nCount=1.5\r\n3 -4\r\n3 -4\r\n")
        << "a missing entry or army leaves the vars";
  }
}

// ---------------------------------------------------------------------------
// Answers without a player or an army

TEST_F(ScriptArmies, MissingPlayersAndArmiesAnswerTheirRowsDefaults) {
  // Gives red a group, needed for a valid group handle below, but no army, so index 3 and index 0
  // are both missing.
  Placed(red, 2, 2);
  const std::string r = H(red), noArmy = r + ", 3, ";
  // The zeros are written by the calls, as the variables start at 7.5. Without an army the
  // direction is (0, 1) with angle 0, except for the call towards a group, which answers 0
  // throughout.
  const struct {
    std::string call;
    const char* expected;
  } vars[] = {
      {"GetPlayerArmyDirectionToArmyByHandle(" + noArmy + r + ", 0", "0 1000 0"},
      {"GetPlayerArmyDirectionToArmyByHandle(0, 0, " + r + ", 0", "0 1000 0"},
      {"GetPlayerArmyFrontCenterDirToArmyByHandle(" + noArmy + r + ", 0", "0 1000 0"},
      {"GetPlayerArmyDirectionToEnemyArmyByHandle(" + noArmy + "0", "0 1000 0"},
      {"GetPlayerArmyFrontCenterDirToEnemyArmyByHandle(" + noArmy + "0", "0 1000 0"},
      {"GetPlayerArmyDirectionToGroupByHandle(" + noArmy + G(red->Groups().GetGroup(0)) + ", False", "0 0 0"},
  };
  for (const auto& c : vars) EXPECT_EQ(Vars3(c.call), std::string(c.expected) + "\r\n") << c.call;
  // The line functions' fixed answers keep ResX and ResY.
  const std::string tests = "var x, z: Float; x := 7.5; z := 7.5; ";
  // The defaults differ and scripts may rest on them: a missing player answers True, a missing
  // army False, yet testing a line to a point answers True for a missing army.
  const struct {
    std::string call;
    const char* expected;
  } lines[] = {
      {"PlayerArmyCheckLineToEnemyArmy(0, 0, 0)", "True"},
      {"PlayerArmyCheckLineToEnemyArmy(" + noArmy + "0)", "False"},
      {"PlayerArmyCheckLineToPoint(" + noArmy + "False, 1, 1)", "False"},
      {"PlayerArmyCheckLinePointToPoint(" + noArmy + "False, 1, 1, 2, 2)", "False"},
      {"PlayerArmyTestLineToEnemyArmy(0, 0, 0, x, z)", "True"},
      {"PlayerArmyTestLineToEnemyArmy(" + noArmy + "0, x, z)", "False"},
      {"PlayerArmyTestLineToPoint(" + noArmy + "1, 1, x, z)", "True"},
  };
  // The sum of 15 is twice 7.5, so neither result variable was written.
  for (const auto& c : lines)
    EXPECT_EQ(Run(tests + "ConsoleWriteln(BoolToStr(" + c.call + ") + ' ' + FloatToStr(x + z));"),
              std::string(c.expected) + " 15\r\n")
        << c.call;
  // An army without groups: the lines count as free.
  Run("PlayerAddArmyByHandle(" + r + ", False); PlayerAddArmyByHandle(" + r + ", True);");
  // Differs from the missing army above: here both armies exist at index 0 but have no groups, so
  // check and test answer True, and x and z again keep their values.
  EXPECT_EQ(
      Run(tests + "ConsoleWriteln(BoolToStr(PlayerArmyCheckLineToEnemyArmy(" + r +
          ", 0, 0)) + BoolToStr(PlayerArmyTestLineToEnemyArmy(" + r + ", 0, 0, x, z)) + ' ' + FloatToStr(x + z));"),
      "TrueTrue 15\r\n");
}

TEST_F(ScriptArmies, ThePlayerFamilyIsComplete) {
  // The family is picked out by its register procedure's name, as the list holds the families of
  // the whole script API.
  for (const scriptapi::TApiFamily& family : scriptapi::ScriptApiFamilies())
    if (std::string(family.Procedure) == "RegisterPlayerFunctions") {
      // Adding or removing a player function changes this number, and the family's own Functions
      // figure below has to change with it.
      EXPECT_EQ(scriptapi::FamilyRows(family).size(), 224u);
      EXPECT_EQ(family.Functions, 224);
    }
}

}  // namespace
}  // namespace engine
