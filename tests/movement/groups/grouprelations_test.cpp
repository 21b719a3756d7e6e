// Groups placed by hand on a free world weigh each other up: outline
// distances, quarters, angles, retreats, who stands in front of whom and
// between, planned overlaps, and the enemy and friendly tables.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "../group_fixture.h"
#include "movement/groups/group.h"
#include "objects/world/world.h"

namespace engine {
namespace {

using namespace engine::test;

// Exercises the geometry queries of hand-placed groups and the enemy and friend tables built from
// them. The fixture makes red hostile to blue and friendly to green, and Placed puts a group's
// members on one spot so that its centre and outline are known exactly. Distances, quarters and
// angles are asked directly of two groups, while the nearest, between and retreat queries work on
// the table that CalcEnemyGroupData fills, so that call has to come first. The clock moves only
// through NextFrame, which a test needs before a table can be computed again with another range.
class GroupRelations : public GroupsTest {
 protected:
  void SetUp() override {
    GroupsTest::SetUp();
    host.world = &world;
    green = players.AddPlayer();
    red->AddEnemy(blue);
    red->AddFriend(green);
  }
  // cols x rows members standing on centre c facing d, with slots of one
  // unit: the outline is cols - 1 wide and rows - 1 deep.
  TXFormationGroup* Placed(TXPlayer* owner, TVec3f c, TVec3f d = {0, 0, 1}, int32_t cols = 2, int32_t rows = 2) {
    TXFormationGroup* g = NewGroup(owner);
    // The members share one spot, so their mean is c itself and the centre does not depend on the
    // grid.
    for (int32_t i = 0; i < cols * rows; ++i) g->AddGameObject(Member(c.x, c.z, 0, d));
    g->SetMinX(1);
    g->SetMinY(1);
    g->FormationDirection = d;
    g->GameObjectsGrid().SetColumns(cols);
    // The rebuild comes after the slot sizes, the direction and the column count, because it lays
    // out the outline from them. With the default 2 x 2 members the outline reaches 0.5 to each
    // side of c.
    g->GameObjectsGrid().RebuildIfChanged();
    g->FastCalcCentralPosition();
    return g;
  }
  // The tables remember the frame by the clock's value, so any change of it lets the next
  // calculation run.
  void NextFrame() { host.now += 1; }

  TXWorld world{64, 64};
  TXPlayer* green = nullptr;
};

TEST_F(GroupRelations, OutlineDistancesQuartersAndAngles) {
  TXFormationGroup* wide = Placed(red, {0, 0, 0}, {0, 0, 1}, 4, 2);   // 3 x 1
  TXFormationGroup* deep = Placed(blue, {0, 0, 0}, {0, 0, 1}, 2, 4);  // 1 x 3
  TXFormationGroup* apart = Placed(blue, {5, 0, 0});
  TXFormationGroup* west = Placed(blue, {-5, 0, 0});
  EXPECT_FLOAT_EQ(wide->GetDistanceToGroup(deep), 0) << "crossing outlines, neither top left inside";
  // Measured between outlines: the centres are 5 apart, wide reaches 1.5 and apart 0.5 towards
  // each other, which leaves 3. The fast distance below is the plain 5 between the centres.
  EXPECT_FLOAT_EQ(wide->GetDistanceToGroup(apart), 3);
  EXPECT_FLOAT_EQ(wide->GetFastDistanceToGroup(apart), 5);
  // 3.4e38 stands for "no distance", so a missing group loses every comparison for the nearest.
  EXPECT_FLOAT_EQ(wide->GetDistanceToGroup(nullptr), 3.4e38f);

  // Quarters of a group facing +z: +90 degrees is +x.
  struct Case {
    const char* what;
    float x, z;
    int32_t point, group;
  };
  // The two queries number the flanks the opposite way round: +x is 1 for a point but 3 for a
  // group. Ahead is 2 and behind is 0 in both, and a target on the centre counts as ahead.
  const Case cases[] = {
      {"ahead", 0, 5, 2, 2},     {"behind", 0, -5, 0, 0},       {"+90 side", 5, 0, 1, 3},
      {"-90 side", -5, 0, 3, 1}, {"on the centre", 0, 0, 2, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wide->GetRelativeQuarterOfPoint(c.x, c.z, 45), c.point) << c.what;
    // The probe has no owner and no members; its centre is enough for the quarter.
    TXFormationGroup probe;
    probe.CentralPosition = {c.x, 0, c.z};
    EXPECT_EQ(wide->GetRelativeQuarter(&probe, 45), c.group) << c.what;
  }
  EXPECT_EQ(wide->GetRelativeQuarter(nullptr, 45), 2);
  EXPECT_EQ(wide->GetRelativeQuarter(west, 45), 1);

  // Angles here count from -z: -x is 90, +z is 180 and +x is 270. The inverted angle of +z is
  // therefore 0.
  EXPECT_FLOAT_EQ(apart->GetAngleToGroup(wide), 90) << "towards -x";
  EXPECT_FLOAT_EQ(west->GetAngleToGroup(wide), 270) << "towards +x";
  EXPECT_FLOAT_EQ(wide->GetAngleViaDirection(), 180) << "+z";
  EXPECT_FLOAT_EQ(wide->GetInvertAngleViaDirection(), 0);
  // Twin and deep share a centre, so there is no direction to take an angle from; the answer has
  // to be 0 and not a NaN.
  TXFormationGroup* twin = Placed(red, {0, 0, 0});
  const float angle = twin->GetAngleToGroup(deep);
  EXPECT_TRUE(std::isfinite(angle));
  EXPECT_FLOAT_EQ(angle, 0) << "two groups on one spot";
}

TEST_F(GroupRelations, CircleRadiusEndsForEveryRing) {
  struct Case {
    int32_t members;
    float minX, minY, radius;
  };
  // With slots of 1 x 1, ten members need radius 2 and forty radius 4. The last two rows are the
  // extremes: depth 0 gives radius 0, and a width of 1e30 still gives 2 instead of adding rings
  // without end.
  const Case cases[] = {{1, 1, 1, 1}, {2, 1, 2, 2}, {10, 1, 1, 2}, {40, 1, 1, 4}, {10, 1, 0, 0}, {10, 1e30f, 1, 2}};
  for (const Case& c : cases) {
    TXFormationGroup* g = NewGroup();
    for (int32_t i = 0; i < c.members; ++i) g->AddGameObject(Member());
    g->SetMinX(c.minX);
    g->SetMinY(c.minY);
    EXPECT_FLOAT_EQ(g->GetCircleRadius(), c.radius) << c.members << " members, " << c.minX << " x " << c.minY;
  }
}

TEST_F(GroupRelations, ProposalsComeEvadeAndRetreat) {
  TXFormationGroup* self = Placed(red, {0, 0, 0});
  TXFormationGroup* foe = Placed(blue, {6, 0, 0});
  TVec3f pos;
  // The distance is kept from the foe's centre, not its outline: 6 - 2 = 4.
  self->GetComeToGroupPointNoTest(foe, 2, pos);
  EXPECT_NEAR(pos.x, 4, 1e-5f);
  self->GetEvadePoint(foe, 3, pos);
  EXPECT_LT(pos.x, -2.5f) << "away from the foe, as far as the way is free";
  // A wall between them (x in [2, 4)) stops the approach at the last
  // sample before it.
  for (int32_t row = 0; row < 64; ++row)
    for (int32_t col = 36; col < 40; ++col) world.SetCellState(row, col, 100);
  // Without the test the point would be 6 - 4 = 2, in the first column of the wall.
  self->GetComeToGroupPoint(foe, 4, pos);
  EXPECT_NEAR(pos.x, 4.9f, 1e-5f) << "the probe from the foe stops before the wall";

  // Retreats: no enemy in range goes straight back; the foe on the +x side
  // pushes to -x, unless it has TagControl 8.
  self->CalcEnemyGroupData(100);
  // The outlines are 6 - 0.5 - 0.5 = 5 apart, so range 1 misses the foe and range 10 takes it in.
  self->GetRetreatVector(1, 4, pos);
  EXPECT_NEAR(pos.z, -4, 1e-5f) << "nobody in range: straight back";
  EXPECT_NEAR(pos.x, 0, 1e-5f);
  self->GetRetreatVector(10, 4, pos);
  EXPECT_NEAR(pos.x, -4, 1e-5f) << "pushed away from the foe";
  // The tag is set after the table was computed and in the same frame, yet the next retreat obeys
  // it: it is read at the query, not kept in the table.
  foe->TagControl = GroupTagControlExcluded;
  self->GetRetreatVector(10, 4, pos);
  EXPECT_NEAR(pos.z, -4, 1e-5f) << "TagControl 8 pushes nothing";

  // Two groups on one spot give no direction to come from or flee to, and both queries fall back
  // to the own centre.
  TXFormationGroup* twin = Placed(blue, {0, 0, 0});
  self->GetComeToGroupPointNoTest(twin, 2, pos);
  EXPECT_FLOAT_EQ(pos.x, 0) << "one spot: the start centre";
  self->GetEvadePoint(twin, 2, pos);
  EXPECT_FLOAT_EQ(pos.x, 0);
  EXPECT_FLOAT_EQ(pos.z, 0);
}

TEST_F(GroupRelations, WhoStandsInFrontAndBetween) {
  TXFormationGroup* self = Placed(red, {0, 0, 0});
  // Far and near look back at self along -z, while aside keeps the default +z. The order of
  // placing fixes the table indexes used below: far 0, near 1, aside 2.
  TXFormationGroup* far = Placed(blue, {0, 0, 10}, {0, 0, -1});
  TXFormationGroup* near = Placed(blue, {0, 0, 5}, {0, 0, -1});
  TXFormationGroup* aside = Placed(blue, {6, 0, 5});
  EXPECT_TRUE(self->IsInFrontOf(far)) << "ahead of the facing group's front";
  EXPECT_FALSE(aside->IsInFrontOf(far)) << "beside its front";
  EXPECT_FALSE(Placed(red, {0, 0, 14})->IsInFrontOf(far)) << "behind it";

  self->CalcEnemyGroupData(100);
  EXPECT_EQ(self->FindEnemyGroupBetween(far), near);
  EXPECT_EQ(self->FindEnemyGroupBetweenOnLine(far), near);
  EXPECT_EQ(self->FindEnemyGroupBetweenInFOV(far, 10), near);
  // Near is the target itself and does not count as standing in its own way.
  EXPECT_EQ(self->FindEnemyGroupBetween(near), nullptr) << "nobody nearer";
  EXPECT_EQ(self->FindGroupOnSegment({6, 0, 0}, {6, 0, 10}), aside);
  EXPECT_EQ(self->FindGroupOnSegment({-6, 0, 0}, {-6, 0, 10}), nullptr);
  // Near's outline is 4 away and far's 9, so index 1 wins although far comes first in the table.
  EXPECT_EQ(self->GetNearestEnemyIndexInMyFront(100), 1) << "far and near face self: the nearer";
  EXPECT_EQ(self->GetNearestEnemyIndexInFront(100), 1) << "self stands before far and near, not aside";
  EXPECT_EQ(self->GetNearestEnemyIndexInFront(2), -1) << "none within 2";
}

TEST_F(GroupRelations, PlannedFormationsOverlap) {
  TXFormationGroup* a = Placed(red, {0, 0, 0});
  // The groups really stand 20 apart; WouldOverlap judges the positions passed to it, so this
  // place has no influence on the cases.
  TXFormationGroup* b = Placed(blue, {20, 0, 0});
  const TVec3f d{0, 0, 1};
  struct Case {
    const char* what;
    bool circleA, circleB;
    TVec3f posB;
    bool overlap;
  };
  // Rectangles 2 x 2 shrunk to 1.6, the front at the position; circles of
  // radius 2 shrunk to 1.6.
  const Case cases[] = {
      {"rectangles apart", false, false, {2, 0, 0}, false},
      {"rectangles overlapping", false, false, {1.5f, 0, 0}, true},
      {"circles apart", true, true, {3.5f, 0, 0}, false},
      {"circles overlapping", true, true, {3, 0, 0}, true},
      {"circle and rectangle apart", true, false, {3, 0, 1}, false},
      {"circle and rectangle overlapping", true, false, {2, 0, 1}, true},
      {"circle inside the rectangle", false, true, {0, 0, -1}, true},
  };
  for (const Case& c : cases) {
    a->CircularBuilded = c.circleA;
    b->CircularBuilded = c.circleB;
    // Rectangles reach 0.8 to each side, so they part at 1.6: 2 is apart, 1.5 overlaps. Two
    // circles part at 3.2, between 3.5 and 3. A circle and a rectangle part at 1.6 + 0.8 = 2.4,
    // between 3 and 2.
    EXPECT_EQ(a->WouldOverlap({0, 0, 0}, c.posB, d, d, b), c.overlap) << c.what;
  }
}

TEST_F(GroupRelations, TablesOncePerFrameInTheirPlayersOrder) {
  TXFormationGroup* self = Placed(red, {0, 0, 0});
  TXFormationGroup* own = Placed(red, {0, 0, 4});
  TXFormationGroup* ally = Placed(green, {0, 0, -4});
  TXFormationGroup* foeNear = Placed(blue, {4, 0, 0});
  TXFormationGroup* foeFar = Placed(blue, {-10, 0, 0});
  TXFormationGroup* foeTwin = Placed(blue, {-4, 0, 0});
  // Its outline is 5 away, but it stays out even at range 100 below, so being disabled is what
  // excludes it.
  Placed(blue, {0, 0, 6})->Enabled = false;
  NewGroup(blue);  // no members

  // Foe outlines lie at 3, 9 and 3, so range 5 drops foeFar and the two others close up to indexes
  // 0 and 1.
  self->CalcEnemyGroupData(5);
  // This refers to the group's own table, so later calculations show through it without asking
  // again.
  const TXGroupTable& enemies = self->EnemyGroupData();
  ASSERT_EQ(enemies.Count(), 2) << "the disabled and the empty group are left out";
  EXPECT_EQ(enemies.Group(0), foeNear);
  EXPECT_EQ(enemies.Group(1), foeTwin);
  EXPECT_FLOAT_EQ(enemies.Dist(0), 3);
  EXPECT_EQ(enemies.MyRQ(0), 3) << "+x is the +90 degree flank";
  // Seen from foeNear, which also faces +z, self lies towards -x, hence 1 where self's own view
  // gives 3.
  EXPECT_EQ(enemies.HisRQ(0), 1);
  EXPECT_EQ(enemies.MinDistIndex, 0) << "equal distances: the earlier";
  EXPECT_EQ(enemies.NearestIndex(5), 0);
  EXPECT_EQ(self->GetNearestEnemyIndexInQuarter(5, 1), 1) << "the -x side";
  EXPECT_EQ(self->GetNearestEnemyIndexInQuarter(5, -1), -1) << "no quarter -1";
  EXPECT_EQ(self->GetEnemyCountInQuarter(5, 3), 1);
  EXPECT_FALSE(self->GetExistEnemyInQuarter(5, 0));
  EXPECT_FALSE(self->GetExistEnemyInDist(2));
  // The range includes its limit: an outline distance of exactly 3 counts.
  EXPECT_TRUE(self->GetExistEnemyInDist(3));
  self->CalcEnemyGroupData(100);
  EXPECT_EQ(enemies.Count(), 2) << "the same frame keeps the first range";
  NextFrame();
  self->CalcEnemyGroupData(100);
  ASSERT_EQ(enemies.Count(), 3);
  // FoeFar now takes the index foeTwin had. An index holds only until the next calculation.
  EXPECT_EQ(enemies.Group(1), foeFar);

  self->CalcFriendGroupData(100);
  const TXGroupTable& friends = self->FriendGroupData();
  ASSERT_EQ(friends.Count(), 2);
  EXPECT_EQ(friends.Group(0), own) << "the own groups first";
  EXPECT_EQ(friends.Group(1), ally);
  EXPECT_EQ(self->GetFriendNeighbour(1), ally) << "the role's view of the table";

  // Nothing found: the queries check the kept index.
  NextFrame();
  // The nearest foe is 3 away, so 0.5 empties the enemy table; the friend table is not recomputed
  // and keeps its two entries.
  self->CalcEnemyGroupData(0.5f);
  EXPECT_EQ(enemies.Count(), 0);
  EXPECT_FLOAT_EQ(self->GetMinDistToEnemyGroup(), 3.4e38f);
  EXPECT_EQ(self->GetMinDistGroupToEnemy(), nullptr);
  for (int32_t index : {-1, 0, 7}) {
    // Adding 2 steps past those two friends, so -1, 2 and 9 are asked there, while -1, 0 and 7
    // already miss in the empty enemy table.
    EXPECT_EQ(friends.Group(index < 0 ? index : index + 2), nullptr);
    EXPECT_FLOAT_EQ(enemies.Dist(index), 3.4e38f);
    EXPECT_EQ(enemies.MyRQ(index), 0);
    EXPECT_EQ(enemies.HisRQ(index), 0);
  }
  EXPECT_EQ(enemies.NearestIndex(100), -1);
}

// The tables hold their groups by identity: a group freed after the
// computation reads as missing at its place, and the filters pass over it.
TEST_F(GroupRelations, AFreedGroupReadsAsMissingInTheTable) {
  TXFormationGroup* self = Placed(red, {0, 0, 0});
  Placed(blue, {3, 0, 0});
  TXFormationGroup* far = Placed(blue, {-6, 0, 0});
  self->CalcEnemyGroupData(10);
  const TXGroupTable& enemies = self->EnemyGroupData();
  ASSERT_EQ(enemies.Count(), 2);
  EXPECT_EQ(enemies.MinDistIndex, 0);
  // Blue's group 0 is the one placed first at x = 3, which is also table index 0 and the nearest.
  blue->Groups().Delete(0);
  EXPECT_EQ(enemies.Count(), 2) << "the places stay";
  EXPECT_EQ(enemies.Group(0), nullptr);
  EXPECT_FLOAT_EQ(enemies.Dist(0), 3.4e38f);
  EXPECT_EQ(enemies.MyRQ(0), 0);
  EXPECT_EQ(enemies.HisRQ(0), 0);
  // The kept minimum still names the freed place and does not move on to far, whereas NearestIndex
  // below searches again and finds 1.
  EXPECT_EQ(self->GetMinDistGroupToEnemy(), nullptr);
  EXPECT_EQ(enemies.Group(1), far);
  EXPECT_EQ(enemies.NearestIndex(10), 1);
  EXPECT_EQ(enemies.CountInQuarter(10, 3), 0) << "the freed one stood on the +90 degree flank";
  EXPECT_EQ(enemies.CountInQuarter(10, 1), 1);
  TVec3f retreat;
  // Far stands at -6 and pushes to +x. Had the nearer freed group at +3 still counted, it would
  // have pushed the other way.
  self->GetRetreatVector(10, 2, retreat);
  EXPECT_GT(retreat.x, 0) << "only the group left pushes";
}

}  // namespace
}  // namespace engine
