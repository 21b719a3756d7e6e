// The formation logics' common part on a real world grid of 64 x 64 units
// (128 x 128 cells, x and z in [-32, 32)): the base run, the facing, the
// ordering of a priority's groups and the placement operations, the last
// through a small logic that lays one row the way the concrete logics do.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "../group_fixture.h"
#include "movement/groups/group.h"
#include "movement/stretch/formationlogic.h"
#include "movement/stretch/stretchgroups.h"
#include "objects/world/world.h"

namespace engine {
namespace {

using namespace engine::test;

// The base run, then (when the target is usable) the placements given.
class RowLogic : public TXFormationLogicBase {
 public:
  std::function<void(RowLogic&)> rows;
  void Process(TXStretchGroupCollection& collection) override {
    TXFormationLogicBase::Process(collection);
    if (IsTargetInvalid()) return;
    collection.Completed = true;
    if (rows)
      rows(*this);
    else
      PlaceRowCentred(TargetPosition, Side(), 0, MaxWidth);
    FinishAngles();
  }
};

struct StretchRegistered : ::testing::Test {
  void SetUp() override { RegisterStretchGroups(); }
};

class FormationLogic : public GroupsOn<StretchRegistered> {
 protected:
  void SetUp() override {
    GroupsOn<StretchRegistered>::SetUp();
    host.world = &world;
  }
  // A group of n members standing at (x, z) facing `facing`, cols columns
  // of spacing 1 x 1: cols wide, rows deep.
  TXFormationGroup* Group(float x, float z, int32_t n = 4, int32_t cols = 4, int32_t priority = 0,
                          TVec3f facing = {0, 0, 1}) {
    TXFormationGroup* g = NewGroup();
    Members(g, n);
    g->GameObjectsGrid().SetColumns(cols);
    g->GameObjectsGrid().RebuildIfChanged();
    g->SetMinX(1);
    g->SetMinY(1);
    g->Priority = priority;
    g->CentralPosition = {x, 0, z};
    g->Direction = facing;
    g->FormationPosition = {x, 0, z};
    g->FormationDirection = facing;
    collection.AddGroup(g);
    return g;
  }
  // Cells of the ground rectangle [x0, x1) x [z0, z1) get state 100.
  void Block(float x0, float z0, float x1, float z1) {
    for (int32_t row = int32_t(std::floor(2 * z0)) + 64; row < int32_t(std::floor(2 * z1)) + 64; ++row)
      for (int32_t col = int32_t(std::floor(2 * x0)) + 64; col < int32_t(std::floor(2 * x1)) + 64; ++col)
        world.SetCellState(row, col, 100);
    world.PathResetPending = true;
  }
  // The groups' x coordinates where z is z, sorted.
  std::vector<float> XsAt(float z) const {
    std::vector<float> xs;
    for (int32_t i = 0; i < collection.GetCount(); ++i) {
      const TVec3f p = collection.GetGroup(i)->StretchPosition;
      if (std::fabs(p.z - z) < 1e-4f) xs.push_back(p.x);
    }
    std::sort(xs.begin(), xs.end());
    return xs;
  }
  // Faces +Z (the side axis R is +X) with the given target.
  void Facing(TVec3f direction, TVec3f target = {0, 0, 0}) {
    logic.UseDirection = true;
    logic.Direction = direction;
    logic.TargetPosition = target;
  }

  TXWorld world{128, 128};
  TXStretchGroupCollection collection{nullptr};
  RowLogic logic;

  void Bind() { collection.SetPlayer(red); }
};

void ExpectXs(const std::vector<float>& got, const std::vector<float>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-4f) << i;
}

TEST_F(FormationLogic, OneGroupStandsAtTheTargetFacingTheDirection) {
  Bind();
  TXFormationGroup* g = Group(-10, 0);
  Facing({0, 0, 1}, {3.1f, 0, 4.2f});
  logic.Process(collection);
  EXPECT_TRUE(collection.Completed);
  EXPECT_NEAR(g->StretchPosition.x, 3.1f, 1e-6f);
  EXPECT_NEAR(g->StretchPosition.z, 4.2f, 1e-6f);
  EXPECT_NEAR(g->StretchArrowAngle, -180, 1e-4f);
  // Along the front: Direction turned by +90 degrees.
  EXPECT_NEAR(g->StretchDirection.x, -1, 1e-6f);
  EXPECT_NEAR(g->StretchDirection.z, 0, 1e-6f);
  EXPECT_EQ(g->StretchCols, 4);
  EXPECT_EQ(logic.Collection, &collection);

  // Without a given direction it faces the way from the group to the
  // target; a target in a blocked cell snaps to the nearest free one.
  Block(3, 4, 3.5f, 4.5f);
  logic.UseDirection = false;
  logic.TargetPosition = {3.1f, 0, 4.2f};
  logic.Process(collection);
  EXPECT_TRUE(collection.Completed);
  EXPECT_TRUE(logic.CellFree(g->StretchPosition));
  EXPECT_LT(std::hypot(g->StretchPosition.x - 3.25f, g->StretchPosition.z - 4.25f), 0.8f);
  const float len = std::hypot(13.1f, 4.2f);
  EXPECT_NEAR(logic.Direction.x, 13.1f / len, 0.05f);
  EXPECT_NEAR(logic.Direction.z, 4.2f / len, 0.05f);
}

TEST_F(FormationLogic, RowCentredSplitsThePriorityIntoTwoHalves) {
  struct Case {
    const char* what;
    float maxWidth;
    std::vector<float> front, second;  // x of the groups at z 0 and z -1.5
  };
  const Case cases[] = {
      {"no limit: two towards -R, one towards +R", 0, {-6.75f, -2.25f, 2.25f}, {}},
      // Each half 3 wide: the second group of the first half starts a row
      // set back by the first group's depth (1) plus 0.5.
      {"6 wide", 6, {-2.25f, 2.25f}, {-2.25f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    collection.Clear();
    Bind();
    for (int i = 0; i < 3; ++i) Group(float(i), 10);
    Facing({0, 0, 1});
    logic.MaxWidth = c.maxWidth;
    logic.Process(collection);
    EXPECT_TRUE(collection.Completed);
    ExpectXs(XsAt(0), c.front);
    ExpectXs(XsAt(-1.5f), c.second);
  }
}

TEST_F(FormationLogic, BaseRunResetsSortsAndCleansTheGroups) {
  Bind();
  TXFormationGroup* seven = Group(0, 0, 4, 4, 7);
  TXFormationGroup* two = Group(5, 0, 4, 4, 2);
  TXFormationGroup* one = Group(-5, 0, 4, 4, 1);
  TXFormationGroup* empty = NewGroup();
  collection.AddGroup(empty);
  collection.AdditiveMode = true;
  two->StretchWallMode = true;
  two->PositionChanged = false;
  Facing({0, 0, 1}, {0, 0, 5});
  TXFormationLogicBase base;
  base.UseDirection = true;
  base.Direction = {0, 0, 1};
  base.TargetPosition = {0, 0, 5};
  base.Process(collection);
  EXPECT_EQ(seven->Priority, 0) << "a priority outside 0 to 3 is written back as 0";
  ASSERT_EQ(collection.GetCount(), 3) << "the group without members leaves";
  EXPECT_EQ(collection.IndexOfGroup(empty), -1);
  EXPECT_EQ(collection.GetGroup(0), seven);
  EXPECT_EQ(collection.GetGroup(1), one);
  EXPECT_EQ(collection.GetGroup(2), two);
  EXPECT_FALSE(collection.Completed);
  EXPECT_TRUE(two->StretchAdditive);
  EXPECT_FALSE(two->StretchWallMode);
  EXPECT_TRUE(two->PositionChanged);
  // The given direction stays; each group starts where it stands (the
  // formation position with the additive mode and no queued positions).
  EXPECT_EQ(base.Direction.z, 1);
  EXPECT_EQ(two->StretchPosition.x, 5);
  EXPECT_EQ(two->StretchArrowAngle, -180);

  collection.AdditiveMode = false;
  two->CentralPosition = {6, 0, 1};
  base.Process(collection);
  EXPECT_EQ(two->StretchPosition.x, 6) << "the first row's centre without the additive mode";
  EXPECT_EQ(two->StretchPosition.z, 1);
}

TEST_F(FormationLogic, BlockedTargetPlacesNothing) {
  Bind();
  TXFormationGroup* g = Group(-20, 0);
  Block(-10, -10, 10, 10);  // no free cell within 7 units of the origin
  Facing({0, 0, 1});
  logic.Process(collection);
  EXPECT_FALSE(collection.Completed);
  EXPECT_TRUE(logic.IsTargetInvalid());
  EXPECT_EQ(g->StretchPosition.x, -20) << "the group keeps its start position";

  // Off the map and an empty collection are no targets either.
  logic.TargetPosition = {40, 0, 0};
  EXPECT_TRUE(logic.IsTargetInvalid());
  collection.Clear();
  logic.TargetPosition = {-20, 0, 0};
  EXPECT_TRUE(logic.IsTargetInvalid());
}

TEST_F(FormationLogic, DirectionFollowsTheTargetTheSpreadAndTheWay) {
  struct Case {
    const char* what;
    TVec3f facing;
    TVec3f target;
  };
  // Two groups at x -6 and 6: the target (2, 0, 1) lies inside their
  // spread, so the facing leans from the way to it towards +Z, whichever
  // way the groups look (their mean facing is reversed when it looks away).
  const Case inside[] = {{"groups look +Z", {0, 0, 1}, {2, 0, 1}}, {"groups look -Z", {0, 0, -1}, {2, 0, 1}}};
  const float len = std::hypot(2.0f, 1.0f);
  for (const Case& c : inside) {
    SCOPED_TRACE(c.what);
    collection.Clear();
    Bind();
    Group(-6, 0, 4, 4, 0, c.facing);
    Group(6, 0, 4, 4, 0, c.facing);
    logic.UseDirection = false;
    logic.TargetPosition = c.target;
    logic.Process(collection);
    EXPECT_NEAR(std::hypot(logic.Direction.x, logic.Direction.z), 1, 1e-5f);
    EXPECT_GT(logic.Direction.x, 0.05f);
    EXPECT_GT(logic.Direction.z, 1 / len + 0.05f);
  }

  // Far away: straight towards it.
  collection.Clear();
  Bind();
  Group(-6, 0);
  Group(6, 0);
  logic.TargetPosition = {0, 0, -25};
  logic.Process(collection);
  EXPECT_NEAR(logic.Direction.x, 0, 1e-5f);
  EXPECT_NEAR(logic.Direction.z, -1, 1e-5f);

  // A wall across the straight way, open east of x 3: the facing is the
  // way from the last free point of the path round it, from the east.
  collection.Clear();
  Bind();
  Block(-20, 5, 3, 6);
  Group(0, 0, 1, 1);
  logic.TargetPosition = {0, 0, 12};
  logic.Process(collection);
  EXPECT_LT(logic.Direction.x, -0.05f);
  EXPECT_GT(logic.Direction.z, 0);
}

TEST_F(FormationLogic, OrderRangeSortsHalvesLinesAndSides) {
  struct Placed {
    float x, z;
    int32_t line;
  };
  struct Case {
    const char* what;
    TVec3f facing;  // of every group; the formation faces +Z
    std::vector<Placed> want;
  };
  const Case cases[] = {
      // Across the formation from -X; the first half front to back (the
      // one at z 2 first, then a line of two side by side), the second
      // half one line of three.
      {"groups face +Z", {0, 0, 1}, {{-3, 2, 0}, {-5, 0, 1}, {-1, 0, 1}, {1, 0, 0}, {3, 0, 0}, {5, 0, 0}}},
      // Groups facing away put the order's across axis along R: mirrored.
      {"groups face -Z", {0, 0, -1}, {{-5, 0, 0}, {-1, 0, 0}, {-3, 2, 1}, {1, 0, 0}, {3, 0, 0}, {5, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    collection.Clear();
    Bind();
    for (const Placed& p : std::vector<Placed>{{3, 0, 0}, {-1, 0, 0}, {5, 0, 0}, {-3, 2, 0}, {1, 0, 0}, {-5, 0, 0}})
      Group(p.x, p.z, 4, 4, 0, c.facing);
    TXFormationLogicBase base;
    base.UseDirection = true;
    base.Direction = {0, 0, 1};
    base.TargetPosition = {0, 0, -10};
    base.Process(collection);
    ASSERT_EQ(collection.GetCount(), 6);
    for (int32_t i = 0; i < 6; ++i) {
      const TXFormationGroup* g = collection.GetGroup(i);
      EXPECT_EQ(g->FormationPosition.x, c.want[size_t(i)].x) << i;
      EXPECT_EQ(g->FormationPosition.z, c.want[size_t(i)].z) << i;
      EXPECT_EQ(g->StretchLine, c.want[size_t(i)].line) << i;
      EXPECT_EQ(g->TagFloat, g->FormationPosition.x) << "the last key: the place along R";
    }
    // ReverseRuns turns each run of one line round.
    base.ReverseRuns(0, 5);
    if (c.facing.z > 0) {
      EXPECT_EQ(collection.GetGroup(1)->FormationPosition.x, -1);
      EXPECT_EQ(collection.GetGroup(3)->FormationPosition.x, 5);
    }
  }
}

TEST_F(FormationLogic, WidthSharesRearLinesAndExtents) {
  Bind();
  TXFormationGroup* flank = Group(0, 0, 4, 2, 1);  // 2 x 2: area 4
  TXFormationGroup* main = Group(0, 0, 8, 4, 0);   // 4 x 2: area 8
  Facing({0, 0, 1});
  logic.rows = [](RowLogic&) {};
  logic.MaxWidth = 12;
  logic.Process(collection);
  EXPECT_FLOAT_EQ(logic.FlankWidth, 4);
  EXPECT_FLOAT_EQ(logic.NonFlankWidth, 8);
  logic.MaxWidth = 0;
  logic.Process(collection);
  EXPECT_EQ(logic.FlankWidth, 0);
  EXPECT_EQ(logic.NonFlankWidth, 0);

  // Rear line: the farthest rear (front at z 0.5, 2 deep) one spacing back.
  main->StretchPosition = {-3, 0, 0.5f};
  flank->StretchPosition = {1, 0, 0};
  const TVec3f rear = logic.RearLineOfPriority({0, 0, 0}, 0);
  EXPECT_NEAR(rear.x, 0, 1e-6f);
  EXPECT_NEAR(rear.z, -2, 1e-6f);
  EXPECT_EQ(logic.RearLineOfPriority({1, 0, 1}, 3).z, 1) << "no group: the point itself";

  // Extents along R: the main group's front spans x -5 to -1.
  TVec3f lo, hi;
  logic.PriorityExtents({0, 0, 0}, {1, 0, 0}, 0, lo, hi);
  EXPECT_NEAR(lo.x, -5, 1e-6f);
  EXPECT_NEAR(hi.x, -1, 1e-6f);
  EXPECT_EQ(lo.z, 0);
}

TEST_F(FormationLogic, FlanksLeaveTheMainLineOnEitherSide) {
  struct Case {
    const char* what;
    std::function<void(RowLogic&)> place;
    std::vector<float> xs;
  };
  const TVec3f minEnd{-5, 0, 0}, maxEnd{2, 0, 0}, r{1, 0, 0};
  const Case cases[] = {
      {"both flanks", [&](RowLogic& l) { l.PlaceFlanks(minEnd, maxEnd, r); }, {-8.75f, -6.25f, 3.25f}},
      {"right flank", [&](RowLogic& l) { l.PlaceRightFlank(minEnd, r); }, {-11.25f, -8.75f, -6.25f}},
      {"left flank", [&](RowLogic& l) { l.PlaceLeftFlank(maxEnd, r); }, {3.25f, 5.75f, 8.25f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    collection.Clear();
    Bind();
    for (int i = 0; i < 3; ++i) Group(float(i), 10, 2, 2, 1);
    Facing({0, 0, 1});
    logic.rows = c.place;
    logic.Process(collection);
    EXPECT_TRUE(collection.Completed);
    ExpectXs(XsAt(0), c.xs);
  }
}

TEST_F(FormationLogic, PlaceRowGoesRoundObstaclesAndGivesUpFarRows) {
  // A 3 x 3 cell obstacle ahead of the first place: the group stands
  // beyond it, moved on by half its width.
  Bind();
  TXFormationGroup* g = Group(0, 10, 2, 2);
  Block(1, -0.5f, 2.5f, 1);
  Facing({0, 0, 1});
  logic.rows = [](RowLogic& l) { l.PlaceRow({0, 0, 0.25f}, {1, 0, 0}, 0, 0, 0); };
  logic.Process(collection);
  EXPECT_NEAR(g->StretchPosition.x, 3.505f, 1e-3f);
  EXPECT_NEAR(g->StretchPosition.z, 0.25f, 1e-6f);

  // Two groups 4 wide in rows limited to 3: the second starts a new row
  // at once, set back by the first one's depth and the spacing.
  struct Case {
    const char* what;
    bool blockBehind;  // ground behind the first row blocked up to x 12
    TVec3f second;
  };
  const Case cases[] = {
      {"the next row", false, {7.25f, 0, 3.5f}},
      // Blocked rows follow each other until the second group has been
      // pushed back more than MaxRowShift: it goes to the target.
      {"given up to the target", true, {-9, 0, -9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    collection.Clear();
    Bind();
    if (c.blockBehind) Block(5, -30, 12, 4.5f);
    TXFormationGroup* a = Group(0, 10);
    TXFormationGroup* b = Group(1, 10);
    Facing({0, 0, 1}, {-9, 0, -9});
    logic.MaxRowShift = 5;
    logic.rows = [](RowLogic& l) { l.PlaceRow({5, 0, 5}, {1, 0, 0}, 0, 1, 3); };
    logic.Process(collection);
    EXPECT_NEAR(a->StretchPosition.x, 7.25f, 1e-5f);
    EXPECT_NEAR(a->StretchPosition.z, 5, 1e-5f);
    EXPECT_NEAR(b->StretchPosition.x, c.second.x, 1e-5f);
    EXPECT_NEAR(b->StretchPosition.z, c.second.z, 1e-5f);
  }
}

TEST_F(FormationLogic, PlaceSingleTakesTheNearerFreeRun) {
  Bind();
  TXFormationGroup* g = Group(0, 10, 2, 2);
  Facing({0, 0, 1});
  logic.rows = [](RowLogic&) {};
  logic.Process(collection);
  // The point's cell blocked (three cells by three), free ground on both
  // sides: the run along r starts right behind the obstacle.
  Block(-0.5f, -0.5f, 1, 1);
  EXPECT_TRUE(logic.PlaceSingle(*g, {0.25f, 0, 0.25f}, {1, 0, 0}));
  EXPECT_NEAR(g->StretchPosition.x, 1.005f, 1e-3f);
  // Free: the point itself.
  EXPECT_TRUE(logic.PlaceSingle(*g, {-5, 0, 3}, {1, 0, 0}));
  EXPECT_EQ(g->StretchPosition.x, -5);
  // Boxed in along both ways to the world's edge: not placed.
  Block(-32, 20, 32, 20.5f);
  g->StretchPosition = {9, 9, 9};
  EXPECT_FALSE(logic.PlaceSingle(*g, {0.25f, 0, 20.25f}, {1, 0, 0}));
  EXPECT_EQ(g->StretchPosition.x, 9);
}

}  // namespace
}  // namespace engine
