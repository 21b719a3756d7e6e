// The players' groups on real players and game objects: defaults, names,
// handles, membership and what follows it, and the derived geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "../group_fixture.h"
#include "content/properties/cmds.h"
#include "content/properties/objectproperties.h"
#include "movement/groups/group.h"
#include "movement/track/trackpoint.h"
#include "objects/world/collisioninterface.h"
#include "script/statemachine.h"

namespace engine {
namespace {

using namespace engine::test;
using enum TXMovementMode;

// These tests run formation groups of the fixture's red and blue players against real game
// objects. The fixture also supplies a clock, host.now, and the records of what the group reported
// to the outside. A test makes a group and its members, changes one thing through a setter, a
// track, a contact or a removal, and then reads the group's counts, stamps, roles and geometry.
// Checks that depend on grid places first set the number of columns and call RebuildIfChanged,
// since a member has no row or column before that. Many later checks build on the state left by
// earlier ones, so the order of steps within a test matters.
class GroupTest : public GroupsTest {};

// Compares each component with an absolute tolerance. A failure is reported at the lines in here,
// not at the caller's, so the label is what tells the checks apart.
void ExpectNear(const TVec3f& a, const TVec3f& b, const char* what) {
  EXPECT_NEAR(a.x, b.x, 1e-5f) << what;
  EXPECT_NEAR(a.y, b.y, 1e-5f) << what;
  EXPECT_NEAR(a.z, b.z, 1e-5f) << what;
}

TEST_F(GroupTest, ANewGroupHasTheTableDefaults) {
  // Set before the group is made, because the group takes its interval at creation. 250 differs
  // from the 100 of a group without a player, so the row proves where the value came from.
  red->SetGroupsStateMachineInterval(250);
  TXFormationGroup* g = NewGroup();
  struct Row {
    // A float promotes to double and picks this constructor. An integer would convert equally well
    // to double or bool and be ambiguous, which is why integer fields and enums are cast in the
    // rows.
    Row(const char* n, double v, double e) : name(n), value(v), expected(e) {}
    // Flags too (a braced bool would narrow into the double).
    Row(const char* n, bool v, double e) : name(n), value(v ? 1 : 0), expected(e) {}
    const char* name;
    double value, expected;
  };
  const Row rows[] = {
      {"Interval (the player's)", double(g->Interval), 250},
      {"Enabled", g->Enabled, 1},
      {"DesignTime", g->DesignTime, 1},
      {"MinX", g->MinX(), 0.5},
      {"MinY", g->MinY(), 0.5},
      {"OffsetX", g->OffsetX(), 0.1f},
      {"OffsetY", g->OffsetY(), 0.1f},
      {"RandomOffset", g->RandomOffset(), 1},
      {"MovementMode", double(g->MovementMode), double(mmDoTrackOnce)},
      {"CollectingIndex", double(g->CollectingIndex()), 0},
      {"CCDirToPos", g->CCDirToPos, 1},
      {"MakeCollectingPoints", g->MakeCollectingPoints, 1},
      {"UseArrowAngle", g->UseArrowAngle, 1},
      {"StretchFactor", g->StretchFactor, 0.8f},
      {"RQFOV", g->RQFOV, 45},
      {"PositionChanged", g->PositionChanged, 1},
      {"ArmyIndex", double(g->ArmyIndex), -1},
      {"FormationChanged", g->FormationChanged, 1},
      {"StretchMatIndex", double(g->StretchMatIndex), -1},
      {"IntersectionKoef", g->IntersectionKoef, 0.8f},
      {"ExtPointsMinDist", g->ExtPointsMinDist, 0.025f},
      {"ExtPointsAngle", g->ExtPointsAngle, 1.5707963f},
      {"Visible", g->Visible(), 1},
      {"DirectDelayExecuteTime", g->DirectDelayExecuteTime, -1},
      {"DirectDelayExecuteState", double(g->DirectDelayExecuteState), -1},
      {"FormationDirection.x", g->FormationDirection.x, 1},
      {"grid format", double(g->GameObjectsGrid().GridFormat()), double(TXGridFormat::gfLine)},
      {"grid MaxCols", double(g->GameObjectsGrid().MaxCols), 100},
      {"grid UsePriorities", g->GameObjectsGrid().UsePriorities(), 1},
  };
  // Both sides are brought to float, so a double such as 0.5 and a float such as 0.1f are compared
  // at the same precision.
  for (const Row& row : rows) EXPECT_FLOAT_EQ(float(row.value), float(row.expected)) << row.name;
  EXPECT_EQ(g->GetPlayer(), red);

  const TXCollisionInterface& ci = g->CollisionInterface();
  // Fatal on failure, since the next checks read through the pointer.
  ASSERT_NE(ci.Mask, nullptr);
  EXPECT_EQ(ci.Mask->Height(), 1);
  EXPECT_EQ(ci.Mask->Width(), 1);
  EXPECT_EQ(ci.Mask->Get(0, 0), 1);
  EXPECT_TRUE(ci.Options.Contains(TXCollisionOption::coTest));
  EXPECT_FALSE(ci.Options.Contains(TXCollisionOption::coWrite)) << "never entered into the cells";
  // With the two options below, a cell state above the priority blocks: at 90 a state of 60 passes
  // and one of 100 does not.
  EXPECT_EQ(ci.Priority, 90);
  EXPECT_EQ(ci.TestTypeOption, TXCollisionTestTypeOption::cttoPriority);
  EXPECT_EQ(ci.TestPriorityOption, TXCollisionTestPriorityOption::ctpoGreater);

  TXGroups orphans(nullptr);
  auto* lone = static_cast<TXFormationGroup*>(orphans.Add());
  ASSERT_NE(lone, nullptr);
  // With no player to take the interval from, the group keeps its own 100.
  EXPECT_EQ(lone->Interval, 100);
  EXPECT_EQ(lone->GetStateMachine()->GetStateCount(), 0) << "no player: no machine to copy";
  EXPECT_EQ(lone->GetPlayerName(), "");
}

// A name is "Group" plus the size of the collection after the addition. Two groups less one
// deleted leaves one, so the next is again number 2. A name therefore cannot serve as a unique
// key.
TEST_F(GroupTest, NamesCountTheCollectionAndMaySoonRepeat) {
  TXFormationGroup* first = NewGroup();
  TXFormationGroup* second = NewGroup();
  EXPECT_EQ(first->Name, "Group1");
  EXPECT_EQ(second->Name, "Group2");
  red->Groups().Delete(0);
  EXPECT_EQ(second->Name, "Group2") << "a deletion renames nobody";
  EXPECT_EQ(NewGroup()->Name, "Group2");
  EXPECT_EQ(red->Groups().GetGroup(0)->Name, red->Groups().GetGroup(1)->Name);
}

TEST_F(GroupTest, SettersKeepTheirRules) {
  TXFormationGroup* g = NewGroup();
  // A new group starts with the flag raised, so it is lowered first to see which setters raise it.
  // The next two calls pass the default values.
  g->FormationChanged = false;
  g->SetMinX(0.5f);
  g->SetRandomOffset(true);
  EXPECT_FALSE(g->FormationChanged) << "the same values";
  g->SetOffsetY(0.3f);
  EXPECT_TRUE(g->FormationChanged);
  // Spacings far beyond any formation's (from a file, a recording or a
  // script) are bounded: moves step across them in half cells. One that is
  // no number leaves the spacing before it.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The order of the rows matters: 3.5 is stored just before the two values that are no number, so
  // it is what they must leave in place. The bound keeps the sign, so -1e30 becomes -1024. The
  // first pair names the type that the other braces take.
  for (const auto& [value, kept] :
       {std::pair{1e6f, 1024.0f}, {-1e30f, -1024.0f}, {1024.0f, 1024.0f}, {3.5f, 3.5f}, {nan, 3.5f}, {-nan, 3.5f}}) {
    g->SetMinX(value);
    g->SetMinY(value);
    EXPECT_EQ(g->MinX(), kept) << value;
    EXPECT_EQ(g->MinY(), kept) << value;
  }

  TXGameObject* member = Member();
  TXGameObject* stranger = Member();
  g->AddGameObject(member);
  // Only a member can be flagman. A refusal leaves the role as it was, while null is accepted and
  // clears it.
  EXPECT_FALSE(g->SetFlagman(stranger));
  EXPECT_EQ(g->Flagman(), nullptr);
  EXPECT_TRUE(g->SetFlagman(member));
  EXPECT_EQ(g->Flagman(), member);
  EXPECT_TRUE(g->SetFlagman(nullptr));
  EXPECT_EQ(g->Flagman(), nullptr);

  // The setter raises anything below 1 to 1, although a new group reads 0 until it is first set.
  for (int32_t value : {0, -4}) {
    g->SetCollectingIndex(value);
    EXPECT_EQ(g->CollectingIndex(), 1) << value;
  }
  // The two align units belong to the current align index, so a real change of index drops both
  // and setting the same index keeps them.
  g->UnitMinAlign = g->UnitMaxAlign = member;
  g->SetAlignIndex(0);
  EXPECT_EQ(g->UnitMinAlign, member) << "the same index";
  g->SetAlignIndex(2);
  EXPECT_EQ(g->UnitMinAlign, nullptr);
  EXPECT_EQ(g->UnitMaxAlign, nullptr);
}

// The low 16 bits hold the player's index and the high 16 bits the group's, each with bit 15 set
// as a mark. Red's first group (0, 0) gives 0x80008000, which is -2147450880 as a signed number;
// blue, player 1, gives 0x80008001. The marks keep a real handle apart from the 0 of a null group.
TEST_F(GroupTest, HandlesPackPlayerAndGroupIndices) {
  EXPECT_EQ(GroupHandleEncode(nullptr), 0);
  EXPECT_EQ(GroupHandleEncode(NewGroup()), -2147450880);
  EXPECT_EQ(GroupHandleEncode(NewGroup(blue)), int32_t(0x80008001u));
  TXGroups many(red);
  TXGroup* last = nullptr;
  // The bound is inclusive, so 40001 groups are made and the last one has index 40000.
  for (int i = 0; i <= 40000; ++i) last = many.Add();
  // 40000 = 0x9C40 keeps its low 16 bits; bit 15 is set already.
  EXPECT_EQ(uint32_t(GroupHandleEncode(last)) >> 16, 0x9C40u);
}

TEST_F(GroupTest, MembershipKeepsCountsSumsAndCommands) {
  TXFormationGroup* g = NewGroup();
  TXGameObject* walker = Member();
  TXGameObject* stander = Member();
  auto* track = new TXMovingTrackPoint(walker);
  walker->SetOwnTrackPoint(track);
  // Written straight to the field while the walker is in no group. The group counts it as moving
  // from the mode it finds on addition; later changes go through SetMovementMode, which tells the
  // group.
  track->MovementMode = mmDoTrackOnce;
  walker->BVRayCastCount = 3;
  stander->BVRayCastCount = 4;
  auto addCmd = [](TXGameObject* o, std::initializer_list<const char*> names, int32_t defaultIndex) {
    TXCmdsProperty* cmds = o->Properties()->CmdsProperty();
    cmds->Enabled = true;
    for (const char* name : names) cmds->Cmds.AddCmd()->Name = name;
    cmds->Cmds.SetDefaultCmdIndex(defaultIndex);
  };
  addCmd(walker, {"Attack", "Move"}, 1);
  // Names merge without regard to case and the first spelling stays. With the stander first the
  // list is move, Guard, Attack, and the walker's Move adds nothing. The default is that of the
  // stander, the first member.
  addCmd(stander, {"move", "Guard"}, 1);

  g->AddGameObject(walker);
  g->AddGameObject(stander);
  // Adding a member again takes it out and appends it, so its ray-cast count is not summed twice:
  // 3 + 4 stays 7.
  g->AddGameObject(walker);
  EXPECT_EQ(g->CountGameObjects(), 2) << "counted once";
  EXPECT_EQ(g->IndexOfGameObject(walker), 1) << "moved to the end";
  EXPECT_EQ(walker->Group, g);
  EXPECT_EQ(g->MovementGameObjects, 1);
  EXPECT_EQ(g->BVRayCastIntersected, 7);
  EXPECT_EQ(g->CollectingCount, 3) << "one per addition";
  ASSERT_EQ(g->Cmds().Count(), 3);
  EXPECT_EQ(g->Cmds().GetCmd(0)->Name, "move") << "member order: the stander is first now";
  EXPECT_EQ(g->Cmds().GetCmd(1)->Name, "Guard");
  EXPECT_EQ(g->Cmds().GetCmd(2)->Name, "Attack");
  EXPECT_EQ(g->Cmds().DefaultCmd()->Name, "Guard");

  host.now = 7.5;
  track->SetMovementMode(mmNone);
  EXPECT_EQ(g->MovementGameObjects, 0);
  EXPECT_FLOAT_EQ(g->LastMovementTime, 7.5f);
  EXPECT_EQ(records.tracks, std::vector<TXGameObject*>{walker}) << "the group forwards the track to the records";
  track->SetMovementMode(mmDoTrackListLoop);
  EXPECT_EQ(g->MovementGameObjects, 1);

  // Another group takes the walker: out of this one first.
  TXFormationGroup* other = NewGroup();
  // A new time, so that a stamp written on leaving can be told from the 7.5 before it.
  host.now = 9;
  other->AddGameObject(walker);
  EXPECT_EQ(g->CountGameObjects(), 1);
  EXPECT_EQ(g->MovementGameObjects, 0);
  EXPECT_FLOAT_EQ(g->LastMovementTime, 9.f) << "the last moving member left";
  EXPECT_EQ(g->BVRayCastIntersected, 4);
  EXPECT_EQ(g->Cmds().Count(), 2);
  EXPECT_EQ(other->MovementGameObjects, 1);
  // The clock moves on again to show that the stamp stays at 9 when the member that leaves was not
  // moving.
  host.now = 11;
  g->RemoveGameObject(stander);
  EXPECT_FLOAT_EQ(g->LastMovementTime, 9.f) << "a standing member leaves it";
}

// A member's contact with an object that the bounding-volume ray test meets
// counts for the group too when that object routes by track nodes (the
// group's ray-cast correction runs while the count is 1 or more); the
// separation takes it back, never below 0.
TEST_F(GroupTest, ContactsWithObjectsThatRouteByTrackNodesCountForTheGroup) {
  struct Case {
    const char* what;
    bool wallRayTest, wallRoutesByNodes, memberRayTest;
    int32_t memberCount, groupCount;
  };
  const Case cases[] = {
      {"a wall that routes by nodes", true, true, false, 1, 1},
      {"a wall that does not", true, false, false, 1, 0},
      {"both met by the ray test: neither counts", true, true, true, 0, 0},
  };
  auto mesh = [](TXGameObject* o) {
    TXCollisionMeshProperty* m = o->Properties()->CollisionMeshProperty();
    m->Enabled = true;
    return m;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh group for each case, so its count starts at 0.
    TXFormationGroup* g = NewGroup();
    TXGameObject* member = Member();
    g->AddGameObject(member);
    TXGameObject* wall = Member(1, 0);
    mesh(wall)->BVRayCastIntersect = c.wallRayTest;
    mesh(wall)->BVUseTrackNode = c.wallRoutesByNodes;
    mesh(member)->BVRayCastIntersect = c.memberRayTest;
    member->OnCollide(wall);
    EXPECT_EQ(member->BVRayCastCount, c.memberCount);
    EXPECT_EQ(g->BVRayCastIntersected, c.groupCount);
    member->OnSeparate(wall);
    // The second separation has no contact left to match, which is what tests the lower limit.
    member->OnSeparate(wall);
    EXPECT_EQ(g->BVRayCastIntersected, 0) << "taken back, and not below 0";
  }
}

TEST_F(GroupTest, RemovalClearsRolesTellsTheRegionsAndEmptiesTheSlot) {
  TXFormationGroup* g = NewGroup();
  std::vector<TXGameObject*> m = Members(g, 3);
  g->GameObjectsGrid().SetColumns(3);
  g->GameObjectsGrid().RebuildIfChanged();
  g->SetFlagman(m[1]);
  g->UnitMinAlign = m[1];
  g->UnitMaxAlign = m[2];
  // Read before the removal, while the member still has a place. Row and column are packed into
  // one number, which SlotRow and SlotCol take apart.
  const int32_t slot = g->GameObjectsGrid().GetObjectPosition(m[1]);
  g->RemoveGameObject(m[1]);
  EXPECT_EQ(g->Flagman(), nullptr);
  EXPECT_EQ(g->UnitMinAlign, nullptr);
  EXPECT_EQ(g->UnitMaxAlign, m[2]);
  EXPECT_EQ(host.leaving, std::vector<TXGameObject*>{m[1]});
  // The place is left empty and the others are not moved up; only the count of placed members
  // falls, from 3 to 2.
  EXPECT_EQ(g->GameObjectsGrid().GetObject(SlotRow(slot), SlotCol(slot)), nullptr);
  EXPECT_EQ(g->GameObjectsGrid().BuildedGameObjectsCount, 2);
  EXPECT_EQ(m[1]->Group, nullptr);
  g->RemoveGameObject(m[1]);
  EXPECT_EQ(host.leaving.size(), 1u) << "not a member: nothing";

  g->SetPicked(true);
  EXPECT_TRUE(m[0]->Picked && m[2]->Picked);
  EXPECT_FALSE(m[1]->Picked);
  g->SetVisible(false);
  EXPECT_FALSE(m[0]->Visible() || m[2]->Visible());

  // The group is gone after this line, so only the members may be read.
  red->Groups().Delete(red->Groups().IndexOf(g));
  EXPECT_EQ(m[0]->Group, nullptr) << "a freed group lets its members go";
  EXPECT_EQ(m[2]->Group, nullptr);
}

TEST_F(GroupTest, TheCentreComesFromTheGridCornersOncePerFrame) {
  TXFormationGroup* g = NewGroup();
  TXGameObject* a = Member(0, 0);
  TXGameObject* b = Member(4, 0);
  TXGameObject* c = Member(0, 3);
  for (TXGameObject* o : {a, b, c}) g->AddGameObject(o);
  // A position that no calculation here would give, so an untouched value can be recognised.
  g->CentralPosition = {-1, 0, -1};
  g->FastCalcCentralPosition();
  ExpectNear(g->CentralPosition, {-1, 0, -1}, "no grid built: left alone");
  g->CalcCentralPositionAndDirection();
  ExpectNear(g->CentralPosition, {4.f / 3, 0, 1}, "the plain mean");

  // Two columns: row 0 holds b, a; row 1 holds c. The corners are a, c
  // and b; the longest side b-c has its middle at (2, 0, 1.5).
  g->GameObjectsGrid().SetColumns(2);
  g->GameObjectsGrid().RebuildIfChanged();
  host.now = 2;
  g->FastCalcCentralPosition();
  ExpectNear(g->CentralPosition, {2, 0, 1.5f}, "middle of the longest side, not the centroid");
  ExpectNear(g->Direction, {1, 0, 0}, "their common heading");

  a->Position().SetPoint(10, 0, 10);
  g->FastCalcCentralPosition();
  ExpectNear(g->CentralPosition, {2, 0, 1.5f}, "once per frame");
  // Forgets that this frame was already computed. Without it the moved member would go unnoticed
  // until the clock changes.
  g->ResetCentralStamp();
  g->FastCalcCentralPosition();
  ExpectNear(g->CentralPosition, {5, 0, 6.5f}, "computed again: c-a is the longest now");
  b->Position().SetPoint(20, 0, 0);
  host.now = 3;
  g->FastCalcCentralPosition();
  ExpectNear(g->CentralPosition, {10, 0, 1.5f}, "a new frame: b-c is the longest again");

  // Headings that cancel give the formation's direction.
  g->FormationDirection = {0, 0, 1};
  // Three unit vectors 120 degrees apart: x gives 1 - 0.5 - 0.5 = 0 and the z parts cancel, so the
  // sum has no direction of its own.
  Face(a, {1, 0, 0});
  Face(b, {-0.5f, 0, 0.8660254f});
  Face(c, {-0.5f, 0, -0.8660254f});
  g->CalcCentralDirection();
  ExpectNear(g->Direction, {0, 0, 1}, "cancelling headings");
}

TEST_F(GroupTest, CornersCentresAndSizesOfAThreeByFourGrid) {
  TXFormationGroup* g = NewGroup();
  Members(g, 12);
  g->GameObjectsGrid().SetColumns(4);
  g->GameObjectsGrid().RebuildIfChanged();
  ASSERT_EQ(g->GameObjectsGrid().GridRows(), 3);
  g->SetMinX(2);
  g->SetMinY(1);
  g->CentralPosition = {10, 0, 20};
  // Length 2 on purpose: the direction must be normalised, or the corners would lie too far out.
  g->FormationDirection = {0, 0, 2};
  g->Direction = {0, 0, 1};
  // From the centre, the outer columns are (4 - 1) / 2 x 2 = 3 away and the outer rows (3 - 1) / 2
  // x 1 = 1. Facing +z, left is +x, which gives 10 + 3 and 20 + 1.
  ExpectNear(g->GetTopLeftCorner(), {13, 0, 21}, "top left");
  ExpectNear(g->GetTopRightCorner(), {7, 0, 21}, "top right");
  ExpectNear(g->GetBottomLeftCorner(), {13, 0, 19}, "bottom left");
  ExpectNear(g->GetBottomRightCorner(), {7, 0, 19}, "bottom right");
  ExpectNear(g->GetFirstRowCenter(), {10, 0, 21}, "first row");
  ExpectNear(g->GetLastRowCenter(), {10, 0, 19}, "last row");
  // The first column is on the right of the facing direction, at the x of the right corners.
  ExpectNear(g->GetFirstColCenter(), {7, 0, 20}, "first column");
  ExpectNear(g->GetLastColCenter(), {13, 0, 20}, "last column");
  // Sizes count whole places, not the gaps between them: 4 x 2 = 8 wide and 3 x 1 = 3 deep. The
  // radius runs from the centre to a corner place, the root of 3 x 3 + 1 x 1.
  EXPECT_FLOAT_EQ(g->GetAbsoluteWidth(), 8);
  EXPECT_FLOAT_EQ(g->GetAbsoluteHeight(), 3);
  EXPECT_FLOAT_EQ(g->GetRadius(), std::sqrt(10.f));
  // Moving members turn the corners to the central direction.
  g->MovementGameObjects = 1;
  // FormationDirection still points along z, so the result shows which vector is used. Facing +x,
  // left is -z: 10 + 1 and 20 - 3.
  g->Direction = {1, 0, 0};
  ExpectNear(g->GetTopLeftCorner(), {11, 0, 17}, "turned with the movement");
}

}  // namespace
}  // namespace engine
